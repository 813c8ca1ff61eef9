/*
 * Installs the driver bytes and edits the codec registry, an INI-style text file, for either a
 * system-wide or a per-user target. Every file it changes goes through ReplaceFile, which writes a
 * temporary file beside the target and renames it over the old one. Registry edits are line-based.
 * SplitLines drops CRs, SetIniValue and RemoveIniValue walk the lines tracking the current section
 * with ASCII-folded names, and JoinLines writes LF-terminated text back. Each edit starts with
 * ReadRegistry, which creates the registry's folder and turns a missing file into empty text.
 */
#include "micwell/installer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace micwell {
namespace {

// An unset variable and an empty one both give "".
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Only an absolute value is used; an empty or relative one such as "cfg" gives $HOME + fallback,
// e.g. "/home/u/.config", or just "/.config" when HOME is unset too.
std::string XdgFolder(const char* variable, const char* fallback) {
  const std::string value = Environment(variable);
  if (!value.empty() && value.front() == '/') return value;
  return Environment("HOME") + fallback;
}

// Builds each prefix in turn, so "/x//y" runs mkdir on "/x" and then "/x/y". Empty parts from
// doubled slashes are skipped, and an existing prefix is accepted only when stat shows it is a
// directory, so a file in the way fails.
bool MakeFolders(const std::string& folder) {
  std::string path;
  std::stringstream parts(folder);
  std::string part;
  if (!folder.empty() && folder.front() == '/') path = "";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  return true;
}

// "/etc/vqtts/codecs.ini" gives "/etc/vqtts"; a name with no slash gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Writes bytes to path through a temporary file in the same folder and a rename.
bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, std::string& error) {
  // mkstemp replaces the six X's in place, so temporary then holds the real name that rename and
  // unlink use.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  // write may take only part of the buffer, so the loop continues from done. EINTR retries, and a
  // zero-byte write counts as failure so the loop cannot spin.
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with owner-only permissions, so mode is set explicitly; fsync puts
  // the bytes on disk before the name points at them.
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // close runs first so the descriptor is released even after an earlier failure.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  // The temporary file is removed only on failure; after a successful rename it no longer exists
  // under that name.
  if (!ok) {
    error = path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
  }
  return ok;
}

// Only ASCII A-Z change; bytes of UTF-8 sequences pass through unchanged.
std::string Fold(std::string_view text) {
  std::string folded;
  for (char c : text) folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return folded;
}

// Every byte up to ' ', including tabs and CR, is trimmed; the unsigned cast keeps UTF-8 bytes
// (0x80 and above) from counting as blanks.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// A final line without a newline is still returned, and text ending in "\n" yields no trailing
// empty line; "" yields none at all.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::stringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Each line, the last included, ends in "\n", so "a\r\nb" comes back as "a\nb\n".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// line is trimmed.
bool IsSectionLine(std::string_view line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// "[ Drivers32 ]" gives "Drivers32".
std::string_view SectionName(std::string_view line) {
  return Trim(line.substr(1, line.size() - 2));
}

// A trimmed line that sets key; comments never do.
bool IsKeyLine(std::string_view line, std::string_view key) {
  // " K = 2" is trimmed to "K = 2" by the caller; the part before '=' trims to "K" and folds to
  // "k", matching key "k".
  const std::size_t equals = line.find('=');
  if (line.empty() || line.front() == ';' || line.front() == '#' ||
      equals == std::string_view::npos)
    return false;
  return Fold(Trim(line.substr(0, equals))) == Fold(key);
}

// The registry's text, empty when the file does not exist yet; creates its folder.
bool ReadRegistry(const std::string& registry, std::string& text, std::string& error) {
  // Cleared first so a missing file leaves text empty, not stale.
  text.clear();
  // The folder is created even for a read so that the later ReplaceFile can create its temporary
  // file there.
  if (!MakeFolders(FolderOf(registry))) {
    error = FolderOf(registry) + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  // Any stat failure is taken as "no file yet" and gives empty text.
  if (::stat(registry.c_str(), &info) != 0) return true;
  std::ifstream file(registry, std::ios::binary);
  // A directory at the registry's path is rejected here.
  if (!file || !S_ISREG(info.st_mode)) {
    error = registry + ": cannot be read";
    return false;
  }
  std::stringstream bytes;
  bytes << file.rdbuf();
  text = bytes.str();
  return true;
}

}  // namespace

// Trailing slashes are dropped, so "/tmp/root/" gives "/tmp/root/usr/local/lib/vqtts"; unset gives
// "/usr/local/lib/vqtts".
InstallTarget SystemTarget() {
  std::string root = Environment("VQTTS_SYSROOT");
  while (!root.empty() && root.back() == '/') root.pop_back();
  return {root + "/usr/local/lib/vqtts", root + "/etc/vqtts/codecs.ini"};
}

InstallTarget UserTarget() {
  return {XdgFolder("XDG_DATA_HOME", "/.local/share") + "/vqtts/codecs",
          XdgFolder("XDG_CONFIG_HOME", "/.config") + "/vqtts/codecs.ini"};
}

// Creates both folders before testing; access checks the real user id, so a setuid run is judged
// by its caller.
bool CanWrite(const InstallTarget& target) {
  const std::string registryFolder = FolderOf(target.Registry);
  return MakeFolders(target.DriverFolder) && MakeFolders(registryFolder) &&
         ::access(target.DriverFolder.c_str(), W_OK) == 0 &&
         ::access(registryFolder.c_str(), W_OK) == 0;
}

bool WriteDriver(const InstallTarget& target, std::span<const std::uint8_t> driver,
                 std::string& error) {
  if (!MakeFolders(target.DriverFolder)) {
    error = target.DriverFolder + ": " + std::strerror(errno);
    return false;
  }
  // The span's bytes are viewed as chars without copying.
  const std::string_view bytes(reinterpret_cast<const char*>(driver.data()), driver.size());
  return ReplaceFile(target.DriverFolder + "/" + std::string(kDriverFileName), bytes, 0644, error);
}

// Replaces the first key line inside any occurrence of section, writing key with the caller's
// spelling (so "K=old" becomes "k=v"). Otherwise it inserts after the last non-blank line of the
// last such section: "[a]\nk=1\n[s]\nx=2\n\n[b]\n" gets "k=v" after "x=2". Without the section,
// "[S]\nk=v" is appended.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::vector<std::string> lines = SplitLines(text);
  const std::string wantedSection = Fold(section);
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool inSection = false, done = false;
  std::ptrdiff_t lastInSection = -1;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string_view line = Trim(lines[i]);
    if (IsSectionLine(line)) {
      inSection = Fold(SectionName(line)) == wantedSection;
      if (inSection) lastInSection = static_cast<std::ptrdiff_t>(i);
      continue;
    }
    if (!inSection) continue;
    // Blank lines do not move the insertion point, so a blank separator before the next section
    // stays below the new entry.
    if (!line.empty()) lastInSection = static_cast<std::ptrdiff_t>(i);
    if (IsKeyLine(line, key)) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done && lastInSection >= 0) {
    lines.insert(lines.begin() + lastInSection + 1, entry);
  } else if (!done) {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  }
  return JoinLines(lines);
}

// Drops every matching key line in every occurrence of section. Section headers, comments and
// blank lines stay, so a section can be left empty.
std::string RemoveIniValue(std::string_view text, std::string_view section, std::string_view key) {
  const std::string wantedSection = Fold(section);
  std::vector<std::string> kept;
  bool inSection = false;
  for (const std::string& line : SplitLines(text)) {
    const std::string_view trimmed = Trim(line);
    if (IsSectionLine(trimmed)) inSection = Fold(SectionName(trimmed)) == wantedSection;
    if (!(inSection && IsKeyLine(trimmed, key))) kept.push_back(line);
  }
  return JoinLines(kept);
}

// Headers and ';' or '#' comments do not count, so "; only a comment\n[s]\n" gives false.
bool HasIniValues(std::string_view text) {
  for (const std::string& line : SplitLines(text)) {
    const std::string_view trimmed = Trim(line);
    if (!trimmed.empty() && !IsSectionLine(trimmed) && trimmed.front() != ';' &&
        trimmed.front() != '#' && trimmed.find('=') != std::string_view::npos)
      return true;
  }
  return false;
}

bool WriteRegistry(const InstallTarget& target, std::string& error) {
  std::string text;
  // Both SetIniValue calls find their own earlier lines and replace them, so writing twice gives
  // the same text.
  if (!ReadRegistry(target.Registry, text, error)) return false;
  text = SetIniValue(text, "Drivers32", kDriverAlias, kDriverFileName);
  text = SetIniValue(text, "drivers.desc", kDriverFileName, kDriverDescription);
  return ReplaceFile(target.Registry, text, 0644, error);
}

bool RegisterDriverFile(const std::string& registry, const std::string& driverPath,
                        std::string& error) {
  // An empty or relative path is refused before the registry is touched.
  if (driverPath.empty() || driverPath.front() != '/') {
    error = driverPath + ": not an absolute path";
    return false;
  }
  std::string text;
  if (!ReadRegistry(registry, text, error)) return false;
  text = SetIniValue(text, "Drivers32", kPackageDriverAlias, driverPath);
  // The description's key is the full path, which RemoveIniValue later matches.
  text = SetIniValue(text, "drivers.desc", driverPath, kDriverDescription);
  return ReplaceFile(registry, text, 0644, error);
}

bool UnregisterDriverFile(const std::string& registry, const std::string& driverPath,
                          std::string& error) {
  struct stat info;
  // A missing registry means nothing to remove; returning here also keeps ReadRegistry from
  // creating its folder.
  if (::lstat(registry.c_str(), &info) != 0 && errno == ENOENT) return true;
  std::string text;
  if (!ReadRegistry(registry, text, error)) return false;
  text = RemoveIniValue(text, "Drivers32", kPackageDriverAlias);
  text = RemoveIniValue(text, "drivers.desc", driverPath);
  // Other entries remain, so only the edited text is written back.
  if (HasIniValues(text)) return ReplaceFile(registry, text, 0644, error);
  if (::unlink(registry.c_str()) != 0) {
    error = registry + ": " + std::strerror(errno);
    return false;
  }
  // Only an empty folder goes; anything an administrator put there stays.
  ::rmdir(FolderOf(registry).c_str());
  return true;
}

}  // namespace micwell
