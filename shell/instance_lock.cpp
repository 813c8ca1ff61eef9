/*
 * Tells whether another copy of the program runs for the same user, using flock on two files in a
 * private per-user folder. Acquire takes start.lock exclusively as a gate. Under that gate it
 * tries to lock instances.lock exclusively without waiting, then holds it shared, recording in
 * m_first whether it was alone. The shared descriptor stays in m_fd until Release or destruction
 * closes it.
 */
#include "shell/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Common/file_utils.h"

namespace vqtts {

namespace {

// A folder only this user can enter, created when missing.
bool PrivateFolder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  // lstat rather than stat, so a symlink put in the folder's place fails the S_ISDIR test. mkdir's
  // result is ignored because this check decides.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

int LockNoEintr(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

std::string InstanceLockFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/' && FolderExists(runtime)) {
    const std::string folder = std::string(runtime) + "/vqtts";
    if (PrivateFolder(folder)) return folder + "/";
  }
  // The fallback folder is named after the effective uid, so each user gets a separate one.
  const std::string folder = "/tmp/vqtts-" + std::to_string(::geteuid());
  if (PrivateFolder(folder)) return folder + "/";
  return {};
}

TInstanceLock::~TInstanceLock() { Release(); }

void TInstanceLock::Release() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool TInstanceLock::Acquire(const std::string& folder) {
  Release();
  // Every failure path leaves m_first true.
  m_first = true;
  if (folder.empty() || !ForceFolders(folder)) return false;
  std::string base = folder;
  if (base.back() != '/') base += '/';
  // Close-on-exec: programs this copy starts must not keep its registration alive.
  const int gate = ::open((base + "start.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (gate < 0) return false;
  const int fd = ::open((base + "instances.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The exclusive gate lock is held across both the test and the taking of the shared lock.
  if (fd < 0 || LockNoEintr(gate, LOCK_EX) != 0) {
    if (fd >= 0) ::close(fd);
    ::close(gate);
    return false;
  }
  bool ok = true;
  if (LockNoEintr(fd, LOCK_EX | LOCK_NB) == 0) {
    m_first = true;
    // Nobody else can be between these two steps: they all wait at the gate.
    ok = LockNoEintr(fd, LOCK_SH) == 0;
  } else {
    // Only EWOULDBLOCK means another copy holds the lock; any other error counts as first and
    // makes Acquire fail.
    m_first = errno != EWOULDBLOCK;
    ok = !m_first && LockNoEintr(fd, LOCK_SH | LOCK_NB) == 0;
  }
  // Releasing the gate lets the next starting copy run its own test.
  LockNoEintr(gate, LOCK_UN);
  ::close(gate);
  if (!ok) {
    ::close(fd);
    m_first = true;
    return false;
  }
  m_fd = fd;
  return true;
}

}  // namespace vqtts
