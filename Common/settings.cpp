/*
 * Reads the program folder's vqtts.ini through TIniFile. It loads the four pass phrases, each
 * checked for its fixed length and printable characters, and the export hour limit, which falls
 * back to the default on any problem. The Program functions read their setting once into a
 * function-local static and reuse it for the rest of the process.
 */
#include "Common/settings.h"

#include <cstdio>
#include <cstdlib>

#include "Common/file_utils.h"
#include "Common/ini_file.h"

namespace vqtts {

std::string DefaultSettingsPath() { return ProgramFolder() + "/" + kSettingsFileName; }

bool LoadPassPhrases(const std::string& path, PassPhrases_Struct& phrases, std::string& error) {
  TIniFile ini;
  if (!ini.Load(path)) {
    error = "settings file " + path + " cannot be read";
    return false;
  }
  // Each setting's name, required length and the member it fills, so one loop checks all four.
  struct Wanted {
    const char* key;
    std::size_t length;
    std::string PassPhrases_Struct::*field;
  };
  static constexpr Wanted kWanted[] = {
      {"DocumentPassPhrase", 8, &PassPhrases_Struct::Document},
      {"DocumentStreamPassPhrase", 5, &PassPhrases_Struct::DocumentStream},
      {"PackagePassPhrase", 8, &PassPhrases_Struct::Package},
      {"UpdatePassPhrase", 8, &PassPhrases_Struct::Update},
  };
  // Filled apart and moved into phrases only when all four pass, so a failure leaves phrases as it
  // was.
  PassPhrases_Struct loaded;
  for (const Wanted& wanted : kWanted) {
    const auto value = ini.Value("Keys", wanted.key);
    const std::string where = path + ": [Keys] " + wanted.key;
    if (!value) {
      error = where + " is missing";
      return false;
    }
    bool printable = true;
    // Space, control characters, DEL and bytes of 0x80 and up all fail, whether char is signed or
    // not.
    for (const char c : *value) printable = printable && c > ' ' && c < 0x7F;
    if (value->size() != wanted.length || !printable) {
      error = where + " must be " + std::to_string(wanted.length) +
              " printable ASCII characters without spaces";
      return false;
    }
    loaded.*wanted.field = *value;
  }
  phrases = std::move(loaded);
  return true;
}

const PassPhrases_Struct& ProgramPassPhrases() {
  static const PassPhrases_Struct phrases = [] {
    PassPhrases_Struct loaded;
    std::string error;
    if (!LoadPassPhrases(DefaultSettingsPath(), loaded, error)) {
      // Programs check at start-up; reaching this means one did not, and going on would
      // write files nobody can read back.
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return loaded;
  }();
  return phrases;
}

double LoadExportMaxHours(const std::string& path) {
  TIniFile ini;
  if (!ini.Load(path)) return kDefaultExportMaxHours;
  const auto value = ini.Value("Export", "MaxHours");
  if (!value) return kDefaultExportMaxHours;
  char* end = nullptr;
  const double hours = std::strtod(value->c_str(), &end);
  // The whole text must be a number: "12abc" stops at 'a', and an empty value leaves end at the
  // start, so both give the default of 12.
  const bool number = end != value->c_str() && *end == '\0';
  return number && hours > 0 && hours < 1e6 ? hours : kDefaultExportMaxHours;
}

double ProgramExportMaxHours() {
  static const double hours = LoadExportMaxHours(DefaultSettingsPath());
  return hours;
}

}  // namespace vqtts
