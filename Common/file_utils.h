#pragma once
// Small stateless helpers for files and folders. Paths given to and returned by these functions
// are native ('/'-separated) unless a function says otherwise.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqtts {

// Appends every subfolder of folder (hidden ones included; links are not followed) as
// folder + name + "/", sorted by name; returns how many were added.
int ListSubfolders(const std::string& folder, std::vector<std::string>& list);

// pattern = folder + "/" + file mask, matched as the shell matches names ("*.*" means every
// file, as it always has for our callers), hidden files included, folders excluded. Empties list,
// adds the full paths sorted by name, then those of every subfolder when recursive. Returns the
// count.
int FindFiles(const std::string& pattern, std::vector<std::string>& list, bool recursive);

// Deletes everything inside folder, files first, then subfolders; write permission is restored
// where it is missing so read-only files and folders go too. Links are removed, never followed.
// removeSelf also removes folder itself. False at the first thing that cannot be deleted.
bool DeleteFolderTree(const std::string& folder, bool removeSelf);

// For backslash-separated paths as stored in files and sent on the wire: runs of backslashes
// count as one, parts are trimmed, empty parts dropped, ".." removes the part before it (false
// when there is none). The result is every part followed by "\", with a leading "\" unless
// noLeadingBackslash.
bool NormalizeFolderPath(std::string_view path, bool noLeadingBackslash, std::string& result);

// A stored backslash path made native: every '\' becomes '/'.
std::string ToNativePath(std::string_view storedPath);

// Opens an existing file for reading (or reading and writing) only when it is a regular file:
// a device, a named pipe or a socket could block the opening or never end. The descriptor
// blocks as usual once open. -1 when it cannot be had; why then says so in a few words ("is not
// a regular file", "no such file", ...), for a message "PATH " + why.
int OpenRegularFile(const std::string& path, bool write, std::string* why = nullptr);

// The bytes of a regular file (see OpenRegularFile). False when the file cannot be opened or
// read, or holds more than maxBytes; why then says so as above ("is larger than 8 MiB"). An
// empty file gives empty bytes.
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   std::size_t maxBytes = static_cast<std::size_t>(-1), std::string* why = nullptr);
// Creates the file anew (or empties it) and writes the bytes.
bool WriteWholeFile(std::string_view bytes, const std::string& path);
// Appends, creating the file when it does not exist.
bool AppendToFile(std::string_view bytes, const std::string& path);

// A random (version 4) GUID in upper-case registry form without braces,
// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX"; empty when no random bytes can be had.
std::string NewGuidText();

bool FileExists(const std::string& path);    // a file, not a folder
bool FolderExists(const std::string& path);
// Whether an existing file could be written and then replaced by a new one written beside it,
// found out without changing the file (it is opened for writing, never truncated).
bool CanReplaceFile(const std::string& path);
// Creates folder and its missing parents.
bool ForceFolders(const std::string& folder);

// The running program's own file and the folder that holds it (no trailing '/').
std::string ProgramPath();
std::string ProgramFolder();

}  // namespace vqtts
