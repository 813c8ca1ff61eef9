/*
 * Loads a codec driver's shared object, asks its entry function for a function table of the newest
 * interface version and then of version 1, and keeps the handle, table and path together in one
 * object. The library is closed on every failed load and when the object is destroyed. Details
 * fills a caller's details record from the driver and makes its texts safe to read.
 */
#include "audio/codec_driver_module.h"

#include <cstdint>
#include <cstring>

#include <dlfcn.h>

namespace vqtts {

std::unique_ptr<TCodecDriverModule> TCodecDriverModule::Load(const std::string& path,
                                                             std::string& error) {
  // RTLD_LOCAL: two drivers may carry symbols of the same name.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : "cannot load " + path;
    return nullptr;
  }
  auto entry = reinterpret_cast<VqttsCodecDriverEntryFunction>(
      ::dlsym(handle, VQTTS_CODEC_DRIVER_ENTRY_NAME));
  const VqttsCodecDriver* driver = nullptr;
  // The newest interface first; a driver of the first one serves without pieces.
  for (const std::uint32_t version :
       {VQTTS_CODEC_INTERFACE_VERSION, VQTTS_CODEC_INTERFACE_VERSION_1}) {
    // A null entry leaves driver null for both versions. The first version that yields a table
    // ends the loop, so a table whose InterfaceVersion does not match is rejected without trying
    // the older version.
    driver = entry != nullptr ? entry(version) : nullptr;
    if (driver != nullptr) {
      if (driver->InterfaceVersion != version) driver = nullptr;
      break;
    }
  }
  // The message depends on whether the entry function exists. The handle is closed here because no
  // object will own it.
  if (driver == nullptr) {
    error =
        path + (entry == nullptr ? " is not a codec driver" : " speaks another driver interface");
    ::dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<TCodecDriverModule>(new TCodecDriverModule(handle, driver, path));
}

TCodecDriverModule::~TCodecDriverModule() { ::dlclose(m_handle); }

// The version is tested first, so StreamConvertPiece is read only from a table that claims the
// newer interface.
bool TCodecDriverModule::CanConvertPieces() const {
  return m_driver->InterfaceVersion >= VQTTS_CODEC_INTERFACE_VERSION &&
         m_driver->StreamConvertPiece != nullptr;
}

bool TCodecDriverModule::Details(VqttsCodecDetails& details) const {
  // Zeroing, then setting Size, gives the driver a known starting record and the size of the
  // structure the caller holds.
  std::memset(&details, 0, sizeof details);
  details.Size = sizeof details;
  if (m_driver->GetDetails == nullptr || m_driver->GetDetails(&details) != VQTTS_CODEC_OK)
    return false;
  // Texts come from outside this program: make sure each ends inside its field.
  details.ShortName[sizeof details.ShortName - 1] = '\0';
  details.LongName[sizeof details.LongName - 1] = '\0';
  details.Copyright[sizeof details.Copyright - 1] = '\0';
  details.Licensing[sizeof details.Licensing - 1] = '\0';
  details.Features[sizeof details.Features - 1] = '\0';
  return true;
}

}  // namespace vqtts
