#pragma once
// Whether another copy of the program runs for the same user. Every running copy holds a shared
// lock on one file in the user's runtime folder for its whole life; a new copy that can briefly
// take the lock exclusively is the only one running. A second lock file makes the test and the
// taking of the shared lock one step, so two copies started together cannot both be first. The
// locks go with the process, however it ends.

#include <string>

namespace vqtts {

// $XDG_RUNTIME_DIR/vqtts/ when XDG_RUNTIME_DIR is an absolute folder, else /tmp/vqtts-<uid>/
// (created private; refused when it exists but is not a private folder of this user). Empty
// when neither can be used.
std::string InstanceLockFolder();

class TInstanceLock {
 public:
  TInstanceLock() = default;
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Registers this copy in folder (created when missing). False when the lock files cannot be
  // used; the copy then counts as the first, since it cannot know better.
  bool Acquire(const std::string& folder);
  // True when no other copy held the lock at Acquire.
  bool First() const { return m_first; }
  void Release();

 private:
  int m_fd = -1;
  bool m_first = true;
};

}  // namespace vqtts
