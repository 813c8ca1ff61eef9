#include "Common/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqtts {
namespace {

constexpr std::string_view kSavingInfix = ".saving-";
constexpr std::size_t kSuffixLength = 6;
// A named file this long untouched and unlocked belongs to no save under way.
constexpr std::time_t kStaleSeconds = 10;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process umask without changing it (umask() itself is a set-and-get and races with
// other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

// A name beside target that nothing has: target + ".saving-" + six random letters.
std::string SavingName(const std::string& target) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::string name = target + std::string(kSavingInfix);
  for (std::size_t i = 0; i < kSuffixLength; ++i)
    name += kLetters[device() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

int RemoveStaleSavingFiles(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = NameOf(target) + std::string(kSavingInfix);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() == prefix.size() + kSuffixLength && name.starts_with(prefix)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // A save under way holds its lock; a file touched a moment ago may be one that is just
    // being made and not locked yet.
    const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                       info.st_mtime + kStaleSeconds < std::time(nullptr) &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale && ::unlink(path.c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

TReplacingFile::~TReplacingFile() { Abandon(); }

bool TReplacingFile::Fail(const std::string& what) {
  m_errorNumber = errno;
  m_error = what + ": " + std::strerror(m_errorNumber);
  return false;
}

bool TReplacingFile::Open(const std::string& target) {
  Abandon();
  m_error.clear();
  m_errorNumber = 0;
  m_target = target;
  struct stat existing {};
  const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : (0666 & ~CurrentUmask());

  RemoveStaleSavingFiles(target);
  int fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // No unnamed files here (some file systems have none): a named one, locked while in use.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      m_temporary = SavingName(target);
      fd = ::open(m_temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      m_temporary.clear();
      return Fail("cannot create a file in " + FolderOf(target));
    }
  }
  // Also an unnamed file: it gets a name for a moment in Commit.
  ::flock(fd, LOCK_EX | LOCK_NB);
  ::fchmod(fd, mode);

  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    Fail("cannot open " + target);
    ::close(fd);
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
    return false;
  }
  m_stream = TStdioFile(file, true);
  m_open = true;
  return true;
}

bool TReplacingFile::Commit() {
  if (!m_open) {
    m_error = "nothing to save";
    return false;
  }
  if (!m_stream.Sync()) {
    Fail("cannot write " + m_target);
    Abandon();
    return false;
  }
  if (m_temporary.empty()) {
    // The unnamed file gets a name beside the target, then the target's name.
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(m_stream.Handle()));
    bool linked = false;
    for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
      m_temporary = SavingName(m_target);
      linked =
          ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
      if (!linked && errno != EEXIST) break;
    }
    if (!linked) {
      m_temporary.clear();
      Fail("cannot write " + m_target);
      Abandon();
      return false;
    }
  }
  if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    Fail("cannot replace " + m_target);
    Abandon();
    return false;
  }
  m_temporary.clear();
  const bool closed = m_stream.Close();
  m_open = false;
  if (!closed) return Fail("cannot write " + m_target);
  // The rename itself is durable only once the folder is synced.
  const int folder = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void TReplacingFile::Abandon() {
  m_stream.Close();
  m_open = false;
  if (!m_temporary.empty()) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}

}  // namespace vqtts
