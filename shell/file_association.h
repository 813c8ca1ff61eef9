#pragma once
// The document file type, registered the XDG way for the current user: a MIME package that maps
// "*.vqtts" to application/x-vqtts under $XDG_DATA_HOME/mime/packages/, and a desktop entry under
// $XDG_DATA_HOME/applications/ that opens such files with the program. Both are checked at every
// start and rewritten when they differ from what this program would write; the desktops' caches
// are then refreshed with update-mime-database and update-desktop-database when those exist.
// An installed package registers the type for every user; the per-user copies are then left
// unwritten, since they would only shadow it and outlive the package.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqtts {

inline constexpr std::string_view kDocumentMimeType = "application/x-vqtts";
inline constexpr std::string_view kDocumentIconName = "vqtts.ico";
// The application's title as the desktop shows it.
inline constexpr std::string_view kApplicationTitle = "青禾TTS听力生成";

// The type's identifier: the program's file name with its extension replaced by ".vqtts"
// ("VQTTS" gives "VQTTS.vqtts").
std::string FileTypeIdentifier(std::string_view programPath);

// The MIME package text.
std::string MimePackageText();

// The desktop entry for the program at programPath (absolute). The Exec line quotes the path as
// the desktop entry rules demand, so no character of it can add arguments or keys. Empty when the
// path holds control characters, which an entry cannot carry. iconPath may be empty (no icon).
std::string DesktopEntryText(std::string_view programPath, std::string_view iconPath);

// The quoted form of one Exec argument ("..." with ", `, $ and \ escaped, % doubled), before the
// escaping of the key's value; exposed for tests.
std::string QuoteExecArgument(std::string_view argument);

// The system data folders: $XDG_DATA_DIRS when set, else /usr/local/share and /usr/share.
std::vector<std::string> SystemDataFolders();

// True when a system data folder's desktop entry for this program ("applications/VQTTS.desktop"
// for /x/VQTTS) starts this very program: its Exec command, looked up on PATH when it names no
// folder, resolves to the same file as programPath.
bool SystemStartsProgram(const std::string& programPath, std::span<const std::string> dataFolders);

struct FileTypeRegistration_Struct {
  bool System = false;                 // the system registers the type for this program: nothing
                                       // was written
  std::string MimePackagePath;         // written, or found current
  std::string DesktopEntryPath;        // empty when the program file does not exist
  bool Changed = false;                // something was (re)written
  bool MimeCacheRefreshed = false;     // update-mime-database ran and succeeded
  bool DesktopCacheRefreshed = false;  // update-desktop-database ran and succeeded
  std::string Error;                   // the first write that failed; registration is best effort
};

// Registers the type for the program at programPath under dataHome (the user's $XDG_DATA_HOME),
// unless SystemStartsProgram(programPath, SystemDataFolders()).
// The desktop entry is written only when the program file exists, and names the program
// folder's vqtts.ico as its icon only when that file exists. Failures are reported in Error and
// otherwise ignored: start-up goes on without the association. refresh runs the cache tools
// (found on PATH, run without a shell) after a change.
FileTypeRegistration_Struct RegisterFileType(const std::string& programPath,
                                             const std::string& dataHome, bool refresh = true);

}  // namespace vqtts
