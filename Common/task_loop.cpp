/*
 * Holds posted tasks in a first-in first-out deque and timed tasks in a multimap ordered by due
 * time, both under one mutex, and every change wakes the condition variable. RunPending and
 * RunUntil take one ready task at a time under the lock, plain tasks before due timers. They run
 * it unlocked, so a task may post, cancel or pump again.
 */
#include "Common/task_loop.h"

namespace vqtts {

void TTaskLoop::Post(Task task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_changed.notify_all();
}

std::uint64_t TTaskLoop::PostDelayed(int delayMs, Task task) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(m_mutex);
    id = m_nextId++;
    // Negative delays count as 0, and timers due at the same moment run in the order posted, since
    // the multimap inserts after equal keys.
    m_timers.emplace(Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs),
                     std::make_pair(id, std::move(task)));
  }
  m_changed.notify_all();
  return id;
}

void TTaskLoop::Cancel(std::uint64_t id) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it->second.first == id) {
      m_timers.erase(it);
      return;
    }
  }
}

bool TTaskLoop::TakeReady(Task& task) {
  if (!m_tasks.empty()) {
    task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return true;
  }
  if (!m_timers.empty() && m_timers.begin()->first <= Clock::now()) {
    task = std::move(m_timers.begin()->second.second);
    m_timers.erase(m_timers.begin());
    return true;
  }
  return false;
}

void TTaskLoop::RunPending() {
  // Counts the work ready now, so tasks posted while these run wait for the next call instead of
  // keeping this one going forever.
  std::size_t count = 0;
  {
    std::lock_guard lock(m_mutex);
    count = m_tasks.size();
    const Clock::time_point now = Clock::now();
    for (auto it = m_timers.begin(); it != m_timers.end() && it->first <= now; ++it) ++count;
  }
  for (; count > 0; --count) {
    Task task;
    {
      std::lock_guard lock(m_mutex);
      if (!TakeReady(task)) return;
    }
    if (task) task();
  }
}

bool TTaskLoop::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done && done()) return true;
    Task task;
    {
      std::unique_lock lock(m_mutex);
      for (;;) {
        if (m_quit) {
          // Quit is consumed, so a later Run starts fresh; a Quit sent before RunUntil is called
          // ends it at once.
          m_quit = false;
          return done && done();
        }
        if (TakeReady(task)) break;
        Clock::time_point wake = Clock::time_point::max();
        if (!m_timers.empty()) wake = m_timers.begin()->first;
        if (timeoutMs >= 0) {
          if (Clock::now() >= limit) return done && done();
          wake = std::min(wake, limit);
        }
        if (wake == Clock::time_point::max()) {
          m_changed.wait(lock);
        } else {
          m_changed.wait_until(lock, wake);
        }
      }
    }
    if (task) task();
  }
}

void TTaskLoop::Run() { RunUntil({}, -1); }

void TTaskLoop::Quit() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_changed.notify_all();
}

}  // namespace vqtts
