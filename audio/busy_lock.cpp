/*
 * Implements the busy flag's bounded wait and takeover, and its release, with one mutex and
 * condition variable.
 */
#include "audio/busy_lock.h"

namespace vqtts {

void TBusyLock::Take() {
  std::unique_lock lock(m_mutex);
  while (m_busy) {
    // Recomputed on each pass, because another taker may have renewed m_takenAt while this one
    // slept.
    const Clock::time_point staleAt = m_takenAt + m_staleAfter;
    if (Clock::now() >= staleAt) break;
    m_released.wait_until(lock, staleAt);
  }
  m_busy = true;
  m_takenAt = Clock::now();
}

void TBusyLock::Release() {
  {
    std::lock_guard lock(m_mutex);
    m_busy = false;
  }
  m_released.notify_one();
}

}  // namespace vqtts
