#pragma once
// The data folder: where the program keeps options, the sample library, scratch files and its
// system resources, and the layout it must have. Paths are native and end in '/'.

#include <string>
#include <string_view>

namespace vqtts {

inline constexpr std::string_view kLocalDebugFileName = "LocalDebug.i";
inline constexpr std::string_view kOptionsFileName = "Options.ini";
inline constexpr std::string_view kSysResFolderName = "SysRes/";
inline constexpr std::string_view kMusicFolderName = "SysRes/Music/";
inline constexpr std::string_view kTempFolderName = "Temp/";
inline constexpr std::string_view kDemoFolderName = "Demo/";

// The per-user application-data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share; empty when neither can be had. No trailing '/'.
std::string UserDataHome();
// The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config; empty when neither can be had. No trailing '/'.
std::string UserConfigHome();

// programFolder when it holds "LocalDebug.i" or when dataHome is empty, else
// dataHome + "/Quillmere/VQTTS/". The result ends in '/'; nothing is created.
std::string ChooseDataFolder(const std::string& programFolder, const std::string& dataHome);

// Creates the data folder with its parents and the layout under it (SysRes/, SysRes/Music/,
// Temp/, Demo/), then copies in every file of the program folder's SysRes/ seed (subfolders
// included) that the data folder does not have yet. Files already there are never replaced, so
// what the user changed stays. False, with error set, when a folder cannot be created; a seed file
// that cannot be copied is named in error but does not make the result false.
bool PrepareDataFolder(const std::string& dataFolder, const std::string& programFolder,
                       std::string& error);

}  // namespace vqtts
