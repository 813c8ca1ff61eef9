#pragma once
// A codec driver module loaded from its file: the shared object and its function table.
// Unloaded when destroyed; everything made through the table must be freed before that.

#include <memory>
#include <string>

#include "audio/driver/codec_driver.h"

namespace vqtts {

class TCodecDriverModule {
 public:
  // Null when the file cannot be loaded, lacks the entry function or speaks neither interface
  // version; error then says why.
  static std::unique_ptr<TCodecDriverModule> Load(const std::string& path, std::string& error);
  ~TCodecDriverModule();
  TCodecDriverModule(const TCodecDriverModule&) = delete;
  TCodecDriverModule& operator=(const TCodecDriverModule&) = delete;

  // Interface version 2 or 1; StreamConvertPiece only when CanConvertPieces().
  const VqttsCodecDriver& Driver() const { return *m_driver; }
  bool CanConvertPieces() const;
  const std::string& Path() const { return m_path; }
  // The driver's details; false when it will not give them.
  bool Details(VqttsCodecDetails& details) const;

 private:
  TCodecDriverModule(void* handle, const VqttsCodecDriver* driver, std::string path)
      : m_handle(handle), m_driver(driver), m_path(std::move(path)) {}

  void* m_handle;
  const VqttsCodecDriver* m_driver;
  std::string m_path;
};

}  // namespace vqtts
