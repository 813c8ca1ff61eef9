/*
 * Reads and writes the two update flags in the options INI file of a data folder. Loading starts
 * from the struct's defaults and changes a flag only when its key holds a non-empty value. Saving
 * rewrites the file text line by line, so other sections and keys survive, and then replaces the
 * file through TReplacingFile.
 */
#include "update/update_options.h"

#include <sstream>
#include <vector>

#include "Common/file_utils.h"
#include "Common/ini_file.h"
#include "Common/object_list.h"
#include "Common/replacing_file.h"
#include "update/safe_path.h"

namespace vqtts {
namespace {

constexpr std::string_view kSection = "UpdateOptions";

std::string PathOf(const std::string& dataFolder) {
  return WithSlash(dataFolder) + std::string(kUpdateOptionsName);
}

bool ReadFlag(const TIniFile& ini, std::string_view key, bool fallback) {
  const auto value = ini.Value(kSection, key);
  // A missing or empty value keeps the fallback. Any value other than "0" or "false" (as matched
  // by SameKey) reads as true, so a value such as "off" counts as true.
  if (!value || value->empty()) return fallback;
  return !(*value == "0" || SameKey(*value, "false"));
}

// Strips every byte up to and including the space character, control bytes among them, from both
// ends. The unsigned cast keeps bytes above 127.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

UpdateOptions_Struct LoadUpdateOptions(const std::string& dataFolder) {
  UpdateOptions_Struct options;
  TIniFile ini;
  // When the file cannot be loaded, both flags keep their defaults.
  if (!ini.Load(PathOf(dataFolder))) return options;
  options.AutoConnect = ReadFlag(ini, "AutoConnect", true);
  options.AutoUpdate = ReadFlag(ini, "AutoUpdate", true);
  return options;
}

bool SaveUpdateOptions(const std::string& dataFolder, const UpdateOptions_Struct& options) {
  const std::string path = PathOf(dataFolder);
  std::string text;
  ReadWholeFile(path, text);  // a missing file starts empty
  const std::string values = std::string("AutoConnect=") + (options.AutoConnect ? "1" : "0") +
                             "\nAutoUpdate=" + (options.AutoUpdate ? "1" : "0") + "\n";
  // Copy every line but our section's two keys; put the keys at the start of our section.
  std::istringstream in(text);
  std::string line, out;
  bool inSection = false, written = false;
  while (std::getline(in, line)) {
    const std::string_view trimmed = Trim(line);
    // A header line sets inSection. The new values go right after the first matching header only,
    // so when the section appears twice the keys are written once and the old keys are dropped
    // from both copies.
    if (trimmed.starts_with('[')) {
      inSection = SameKey(trimmed, "[" + std::string(kSection) + "]");
      out += line + "\n";
      if (inSection && !written) {
        out += values;
        written = true;
      }
      continue;
    }
    if (inSection) {
      // For a line without '=', find returns npos and the whole trimmed line is taken as the key.
      const std::string_view key = Trim(trimmed.substr(0, trimmed.find('=')));
      if (SameKey(key, "AutoConnect") || SameKey(key, "AutoUpdate")) continue;
    }
    out += line + "\n";
  }
  // When the section is not found, it is appended at the end. For example, an empty file with both
  // flags on becomes "[UpdateOptions]\nAutoConnect=1\nAutoUpdate=1\n".
  if (!written) out += "[" + std::string(kSection) + "]\n" + values;
  TReplacingFile file;
  // The checks short-circuit, so a failed open or write returns false before Commit is reached.
  return file.Open(path) && file.Stream().WriteAll(out) && file.Commit();
}

}  // namespace vqtts
