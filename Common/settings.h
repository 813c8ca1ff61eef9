#pragma once
// The program folder's settings file, vqtts.ini. It holds the fixed pass phrases that the file
// formats need; every reader and writer takes them from here, never from a literal. It also
// holds the limits an administrator may move ([Export] MaxHours).

#include <string>

namespace vqtts {

inline constexpr const char* kSettingsFileName = "vqtts.ini";

struct PassPhrases_Struct {
  std::string Document;        // 8 characters: head texts and compression record of documents
  std::string DocumentStream;  // 5 characters: the compressed script of a document
  std::string Package;         // 8 characters: packages
  std::string Update;          // 8 characters: the update programme file
};

// The program folder's vqtts.ini.
std::string DefaultSettingsPath();

// Reads [Keys] DocumentPassPhrase, DocumentStreamPassPhrase, PackagePassPhrase and
// UpdatePassPhrase. Each must be printable ASCII of its fixed length. False, with a message
// naming the file and the setting, when the file or a setting is missing or malformed.
bool LoadPassPhrases(const std::string& path, PassPhrases_Struct& phrases, std::string& error);

// The pass phrases of the program folder's settings, loaded once. Programs call
// LoadPassPhrases at start-up and stop with its message when it fails; after that this is
// always valid.
const PassPhrases_Struct& ProgramPassPhrases();

// The longest audio export, in hours, when the settings say nothing else.
inline constexpr double kDefaultExportMaxHours = 12;

// [Export] MaxHours of the settings file at path: a positive number of hours; the default when
// the file, the section or the value is missing or not such a number.
double LoadExportMaxHours(const std::string& path);

// The same from the program folder's settings, read once.
double ProgramExportMaxHours();

}  // namespace vqtts
