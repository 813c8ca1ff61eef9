#include "Common/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqtts {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The process umask without changing it (umask() itself is a set-and-get and races with
// other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

}  // namespace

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
  std::vector<char> pattern(target.begin(), target.end());
  const std::string suffix = ".saving-XXXXXX";
  pattern.insert(pattern.end(), suffix.begin(), suffix.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return Fail("cannot create a file in " + FolderOf(target));
  m_temporary = pattern.data();

  struct stat existing {};
  const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : (0666 & ~CurrentUmask());
  ::fchmod(fd, mode);

  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
    return Fail("cannot open " + target);
  }
  m_stream = TStdioFile(file, true);
  return true;
}

bool TReplacingFile::Commit() {
  if (m_temporary.empty()) {
    m_error = "nothing to save";
    return false;
  }
  const bool written = m_stream.Sync() && m_stream.Close();
  if (!written || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    Fail((written ? "cannot replace " : "cannot write ") + m_target);
    Abandon();
    return false;
  }
  m_temporary.clear();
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
  if (!m_temporary.empty()) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}

}  // namespace vqtts
