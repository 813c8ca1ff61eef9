#pragma once
// The sound engine's busy lock: a flag that serialises its workers and control operations, and
// that a waiter takes over once it has been held longer than the staleness limit, so one stuck
// holder cannot freeze playback and recording for good.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vqtts {

class TBusyLock {
 public:
  explicit TBusyLock(std::chrono::milliseconds staleAfter = std::chrono::milliseconds(5000))
      : m_staleAfter(staleAfter) {}
  TBusyLock(const TBusyLock&) = delete;
  TBusyLock& operator=(const TBusyLock&) = delete;

  // Waits while the flag is set and younger than the staleness limit, then sets it.
  void Take();
  // Clears the flag (also when another thread took it over).
  void Release();

 private:
  using Clock = std::chrono::steady_clock;

  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_busy = false;
  Clock::time_point m_takenAt;
  std::chrono::milliseconds m_staleAfter;
};

// Holds the busy lock for a scope.
class TBusyGuard {
 public:
  explicit TBusyGuard(TBusyLock& lock) : m_lock(lock) { m_lock.Take(); }
  ~TBusyGuard() { m_lock.Release(); }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;

 private:
  TBusyLock& m_lock;
};

}  // namespace vqtts
