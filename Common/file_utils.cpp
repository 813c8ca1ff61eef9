/*
 * Wraps POSIX folder listing, file search, tree deletion, whole-file reads and writes, existence
 * checks and folder creation in helpers taking string paths. The listing helpers share ReadFolder,
 * which returns sorted entries typed by lstat. As a result, symbolic links are never descended
 * into, while links to files still count as files for FindFiles. Stored paths separate parts with
 * backslashes, which NormalizeFolderPath tidies and ToNativePath turns into slashes.
 * OpenRegularFile is the entry point for opening existing files and refuses anything but regular
 * files.
 */
#include "Common/file_utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqtts {
namespace {

// Lets DirHandle close the directory on every return path of ReadFolder.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class EntryKind { Folder, File, Link, Other };

struct Entry {
  std::string name;
  EntryKind kind;
};

// The entries of a folder without "." and "..", sorted by name; lstat decides the kind so links
// are seen as links. False when the folder cannot be read.
bool ReadFolder(const std::string& folder, std::vector<Entry>& entries) {
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) return false;
  // Folders given with or without a trailing slash produce the same entry paths.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry removed between readdir and lstat is skipped rather than reported.
    if (::lstat((prefix + name).c_str(), &info) != 0) continue;
    EntryKind kind = S_ISDIR(info.st_mode)   ? EntryKind::Folder
                     : S_ISLNK(info.st_mode) ? EntryKind::Link
                     : S_ISREG(info.st_mode) ? EntryKind::File
                                             : EntryKind::Other;
    // Entries are appended; the callers pass an empty vector.
    entries.push_back({name, kind});
  }
  // Sorting puts listing and search results in name order whatever order readdir used.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

// An empty folder stays empty, so names joined to it stay relative to the current folder.
std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

bool IsFileOrLinkToFile(const std::string& path, EntryKind kind) {
  if (kind == EntryKind::File) return true;
  if (kind != EntryKind::Link) return false;
  struct stat target {};
  // A link counts when its target exists and is not a folder; a dangling link fails stat and is
  // left out.
  return ::stat(path.c_str(), &target) == 0 && !S_ISDIR(target.st_mode);
}

// Gives the owner write permission where it lacks it (the read-only attribute cleared).
void MakeWritable(const std::string& path) {
  struct stat info {};
  // Links are skipped because chmod would change their targets; all other mode bits are kept.
  if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR)) {
    ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
  }
}

bool WriteFile(std::string_view bytes, const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) return false;
  // An empty view may carry a null pointer, which fwrite must not see.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose flushes the buffered bytes, so its result decides success as much as fwrite's does.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int ListSubfolders(const std::string& folder, std::vector<std::string>& list) {
  std::vector<Entry> entries;
  // An unreadable folder adds nothing and yields 0.
  if (!ReadFolder(folder, entries)) return 0;
  const std::string prefix = WithSlash(folder);
  int found = 0;
  for (const Entry& entry : entries) {
    // Links to folders have kind Link and are not listed, so recursive searches never follow them.
    if (entry.kind != EntryKind::Folder) continue;
    // Each entry ends in '/', ready to take a file mask.
    list.push_back(prefix + entry.name + "/");
    ++found;
  }
  return found;
}

int FindFiles(const std::string& pattern, std::vector<std::string>& list, bool recursive) {
  // list is replaced here, unlike in ListSubfolders, which appends.
  list.clear();
  const std::size_t slash = pattern.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  // "*.*" becomes "*" so names without a dot match too.
  if (mask == "*.*") mask = "*";

  std::vector<Entry> entries;
  if (ReadFolder(folder.empty() ? "." : folder, entries)) {
    for (const Entry& entry : entries) {
      const std::string path = folder + entry.name;
      // fnmatch without flags lets '*' match a leading dot, so hidden files are found as well.
      if (IsFileOrLinkToFile(path, entry.kind) && ::fnmatch(mask.c_str(), entry.name.c_str(), 0) == 0) {
        list.push_back(path);
      }
    }
  }
  if (recursive) {
    std::vector<std::string> subfolders;
    ListSubfolders(folder.empty() ? "./" : folder, subfolders);
    for (const std::string& sub : subfolders) {
      std::vector<std::string> found;
      FindFiles((folder.empty() ? sub.substr(2) : sub) + mask, found, true);
      list.insert(list.end(), found.begin(), found.end());
    }
  }
  return static_cast<int>(list.size());
}

bool DeleteFolderTree(const std::string& folder, bool removeSelf) {
  std::vector<Entry> entries;
  // An unreadable folder counts as success only when it does not have to be removed itself.
  if (!ReadFolder(folder, entries)) return !removeSelf;
  const std::string prefix = WithSlash(folder);
  // Removing entries needs write permission on the folder that holds them.
  if (!entries.empty()) MakeWritable(folder);
  for (const Entry& entry : entries) {
    // Files, links and other entries go first; links are unlinked, not followed.
    if (entry.kind == EntryKind::Folder) continue;
    const std::string path = prefix + entry.name;
    MakeWritable(path);
    // The first failure stops the deletion and leaves the remaining entries in place.
    if (::unlink(path.c_str()) != 0) return false;
  }
  for (const Entry& entry : entries) {
    if (entry.kind == EntryKind::Folder && !DeleteFolderTree(prefix + entry.name, true)) {
      return false;
    }
  }
  // rmdir can succeed only because every entry has been removed above.
  return !removeSelf || ::rmdir(folder.c_str()) == 0;
}

bool NormalizeFolderPath(std::string_view path, bool noLeadingBackslash, std::string& result) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    // Parts are split at backslashes; the last part runs to the end of the path.
    const std::size_t end = std::min(path.find('\\', at), path.size());
    std::string_view part = path.substr(at, end - at);
    while (!part.empty() && static_cast<unsigned char>(part.front()) <= ' ') part.remove_prefix(1);
    while (!part.empty() && static_cast<unsigned char>(part.back()) <= ' ') part.remove_suffix(1);
    // ".." drops the previous part and fails when there is none; "." is kept as an ordinary part.
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty()) {
      // Empty parts, from doubled or edge backslashes or from whitespace-only parts, are dropped.
      parts.push_back(part);
    }
    at = end + 1;
  }
  // Example: " a \b\..\c" gives "\a\c\"; an empty path gives "\" alone, or an empty string with
  // noLeadingBackslash.
  result = noLeadingBackslash ? "" : "\\";
  for (const std::string_view part : parts) {
    result += part;
    result += '\\';
  }
  return true;
}

std::string ToNativePath(std::string_view storedPath) {
  std::string native(storedPath);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

int OpenRegularFile(const std::string& path, bool write, std::string* why) {
  auto fail = [&](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return -1;
  };
  // Without O_NONBLOCK, opening a named pipe waits until someone writes to it.
  const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return fail("does not exist");
    if (error == EISDIR) return fail("is a folder, not a file");
    return fail(std::string("cannot be opened: ") + std::strerror(error));
  }
  struct stat info {};
  // A failed fstat leaves info zeroed, so the message then says the file is not a regular file.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(info.st_mode) ? "is a folder, not a file"
                                      : "is not a regular file (a device, pipe or socket)");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK was needed only for the open; clearing it makes later reads wait for data as usual.
  // The caller owns the returned descriptor.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes,
                   std::string* why) {
  const int fd = OpenRegularFile(path, false, why);
  if (fd < 0) return false;
  auto fail = [&](std::string text) {
    ::close(fd);
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  auto tooLarge = [&] {
    // The MiB figure is rounded down: a limit of 1572864 bytes reads as 1 MiB.
    return fail("is larger than " + std::to_string(maxBytes >> 20) + " MiB (" +
                std::to_string(maxBytes) + " bytes)");
  };
  struct stat info {};
  // Refuses a file that is already too large before reading any of it; the loop still enforces the
  // limit.
  if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    return tooLarge();
  }
  std::string content;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(std::string("cannot be read: ") + std::strerror(errno));
    if (got == 0) break;
    // The file may have grown since it was measured.
    if (static_cast<std::size_t>(got) > maxBytes - content.size()) return tooLarge();
    content.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // bytes is changed only on success.
  bytes = std::move(content);
  return true;
}

bool WriteWholeFile(std::string_view bytes, const std::string& path) {
  return WriteFile(bytes, path, "wb");
}

bool AppendToFile(std::string_view bytes, const std::string& path) {
  return WriteFile(bytes, path, "ab");
}

std::string NewGuidText() {
  unsigned char b[16];
  // Returns empty text when the kernel cannot supply 16 random bytes.
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return {};
  b[6] = static_cast<unsigned char>(0x40 | (b[6] & 0x0F));  // version 4
  b[8] = static_cast<unsigned char>(0x80 | (b[8] & 0x3F));  // RFC 4122 variant
  char text[37];
  // 32 uppercase hex digits and four dashes, plus the terminating null, fill the 37-byte buffer.
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // Follows links, and counts anything that is not a folder, devices included.
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CanReplaceFile(const std::string& path) {
  // The file must open for writing and its folder must be writable: "/x" checks "/", and a bare
  // name checks ".".
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  const std::size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  return ::access(folder.c_str(), W_OK) == 0;
}

bool ForceFolders(const std::string& folder) {
  // An empty path gives false and an existing folder gives true.
  if (folder.empty() || FolderExists(folder)) return !folder.empty();
  // Searching from size - 2 skips a trailing slash: "a/b/" finds the slash after "a" and creates
  // "a" first.
  const std::size_t slash = folder.find_last_of('/', folder.size() - 2);
  // A slash at index 0 means the parent is the root, which is not created.
  if (slash != std::string::npos && slash > 0 && !ForceFolders(folder.substr(0, slash))) {
    return false;
  }
  // EEXIST counts as success, covering a folder that appeared after the existence check.
  return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string ProgramPath() {
  std::string path(4096, '\0');
  // readlink adds no null terminator, so the string is cut to the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

std::string ProgramFolder() {
  const std::string path = ProgramPath();
  const std::size_t slash = path.find_last_of('/');
  // The result has no trailing slash, and is "." when the program path is unknown.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace vqtts
