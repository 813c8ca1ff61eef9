#pragma once
// UpdateOptions.ini in the data folder, section [UpdateOptions]: AutoConnect and AutoUpdate.

#include <string>

namespace vqtts {

inline constexpr std::string_view kUpdateOptionsName = "UpdateOptions.ini";

struct UpdateOptions_Struct {
  bool AutoConnect = true;  // reconnect after errors and stalled downloads
  bool AutoUpdate = true;   // look for updates at start-up and after an installation
};

// Missing file or keys keep the defaults. A value reads as false when it is "0" or "false".
UpdateOptions_Struct LoadUpdateOptions(const std::string& dataFolder);
// Writes both keys ("1"/"0"), keeping the file's other lines.
bool SaveUpdateOptions(const std::string& dataFolder, const UpdateOptions_Struct& options);

}  // namespace vqtts
