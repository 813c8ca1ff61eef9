/*
 * Works out from environment variables where the system and per-user codec registries and their
 * driver folders lie, and lists the drivers those registries name. AddRegistry reads one INI file,
 * keeps only "msacm." aliases and turns each value into a driver path against that registry's own
 * folder. ListCodecDrivers takes the system registry, then the user registry, then the local
 * driver when its file exists.
 */
#include "audio/codec_registry.h"

#include <cstdlib>

#include "Common/file_utils.h"
#include "Common/ini_file.h"

namespace vqtts {
namespace {

// An unset variable and an empty one both give "".
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
  const std::string value = Environment(variable);
  // A relative value is ignored. For example, with XDG_CONFIG_HOME unset and HOME=/home/u the
  // result is "/home/u/.config". Without HOME it is just the fallback, "/.config".
  if (!value.empty() && value.front() == '/') return value;
  return Environment("HOME") + fallback;
}

std::string ResolveDriver(std::string_view value, const std::string& folder) {
  if (value.empty()) return {};
  if (value.front() == '/') return std::string(value);
  // Returning empty makes the caller skip the entry. "x.acm" in folder "/usr/local/lib/vqtts"
  // gives "/usr/local/lib/vqtts/x.acm", while "sub/x.acm" and ".." give "".
  if (value.find('/') != std::string_view::npos || value == "." || value == "..") return {};
  return folder + "/" + std::string(value);
}

void AddRegistry(const std::string& registry, const std::string& folder,
                 std::vector<RegisteredCodec_Struct>& drivers) {
  TIniFile ini;
  // A missing or unreadable registry contributes nothing.
  if (!ini.Load(registry)) return;
  for (const std::string& alias : ini.Keys(kCodecRegistryDriversSection)) {
    if (!alias.starts_with("msacm.")) continue;
    const std::string value = ini.Value(kCodecRegistryDriversSection, alias).value_or("");
    const std::string path = ResolveDriver(value, folder);
    if (path.empty()) continue;
    // The description is looked up by the value as written, not by the resolved path.
    drivers.push_back(
        {alias, path, ini.Value(kCodecRegistryDescriptionSection, value).value_or("")});
  }
}

}  // namespace

CodecLocations_Struct CodecLocationsFromEnvironment() {
  CodecLocations_Struct locations;
  std::string root = Environment("VQTTS_SYSROOT");
  while (!root.empty() && root.back() == '/') root.pop_back();
  locations.SystemRegistry = root + "/etc/vqtts/codecs.ini";
  locations.SystemDriverFolder = root + "/usr/local/lib/vqtts";
  locations.UserRegistry = XdgFolder("XDG_CONFIG_HOME", "/.config") + "/vqtts/codecs.ini";
  locations.UserDriverFolder = XdgFolder("XDG_DATA_HOME", "/.local/share") + "/vqtts/codecs";
  // Only the exact text "1" turns the local driver off.
  if (Environment("VQTTS_NO_LOCAL_CODEC") != "1") {
    locations.LocalDriver = ProgramFolder() + "/" + std::string(kCodecDriverFileName);
  }
  return locations;
}

std::vector<RegisteredCodec_Struct> ListCodecDrivers(const CodecLocations_Struct& locations) {
  std::vector<RegisteredCodec_Struct> drivers;
  AddRegistry(locations.SystemRegistry, locations.SystemDriverFolder, drivers);
  AddRegistry(locations.UserRegistry, locations.UserDriverFolder, drivers);
  // Entries are not deduplicated, so one driver can appear more than once.
  if (!locations.LocalDriver.empty() && FileExists(locations.LocalDriver)) {
    drivers.push_back({"local", locations.LocalDriver, {}});
  }
  return drivers;
}

}  // namespace vqtts
