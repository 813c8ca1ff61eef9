#pragma once
// A release folder as the update server serves it: manifest.json describes the offered files
// (see README.md); every file is hashed and the offer is built once at start-up.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "update/messages.h"

namespace vqtts {

inline constexpr std::string_view kManifestName = "manifest.json";

// A file the server hands out, by the path clients ask for.
struct ServedFile_Struct {
  std::string Source;      // native path of the file
  std::int32_t Size = 0;
  std::int32_t FileTag = 0;  // from the file's SHA-256: changes when the file does
};

struct Release_Struct {
  std::string Application;  // the application id clients name in their request
  float Version = 0;        // clients that report at least this get "NoUpdateFiles"
  AppUpdate_Struct Offer;   // not yet signed
  std::map<std::string, ServedFile_Struct> Served;  // keyed by ServedKey
};

// Reads root/manifest.json and everything it names. False with a message naming the entry at
// fault when anything is missing, outside root or malformed (release is then unusable).
bool LoadRelease(const std::string& root, Release_Struct& release, std::string& error);

// A wire path in the one form the server files it under: its parts joined by "\", without
// empty or "." parts. Empty for a path that climbs ("..") or is absolute.
std::string ServedKey(std::string_view wirePath);

}  // namespace vqtts
