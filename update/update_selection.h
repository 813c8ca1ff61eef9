#pragma once
// Turning an offer into the update programme: which offered files are newer than the installed
// ones, where each is downloaded to, and where it is installed. Every path an offer names stays
// inside its folder (program folder, data folder, download folder).

#include <string>

#include "update/messages.h"
#include "update/update_programme.h"

namespace vqtts {

inline constexpr std::string_view kAppDataFolderMark = "[APPDATA]";

// Native folders, each ending in "/".
struct UpdateFolders_Struct {
  std::string DataFolder;
  std::string ProgramFolder;
  std::string DownloadRoot;  // where downloads go: DataFolder + "Downloads/UpdateFiles/"
};

// DataFolder + "Downloads/UpdateFiles/".
std::string DownloadRootOf(const std::string& dataFolder);

// Where an offered file is installed: below the data folder when its RelPath starts with
// "[APPDATA]" (any case), else below the program folder. False when the path would leave it.
bool InstalledPathOf(const UpdateFile_Struct& file, const UpdateFolders_Struct& folders,
                     std::string& path);
// The downloaded file a programme file is installed from: the package for packaged files.
bool DownloadPathOf(const UpdateFile_Struct& file, const std::string& downloadDir,
                    std::string& path);
// Where the file lies once downloaded and, for packages, extracted.
bool SourcePathOf(const UpdateFile_Struct& file, const std::string& downloadDir,
                  std::string& path);

// Resets the programme and fills it from the offer: files not installed and not to be installed
// when missing are skipped, up-to-date files stay in the offer, the rest move into UpdateFiles
// with one download entry each (one per package). Inherited applications follow, with their
// overrides applied. False, naming the file, when an offered path is unsafe; the programme is
// then empty.
bool BuildProgramme(UpdateProgress_Struct& programme, AppUpdate_Struct& offer,
                    const UpdateFolders_Struct& folders, std::string& refusedName);

}  // namespace vqtts
