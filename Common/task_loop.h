#pragma once
// A thread's queue of tasks with timers, for programs without a window system (the command line,
// tests): what the desktop program's event loop does for its asynchronous parts. Workers post
// tasks; the loop's thread runs them in the order posted, and timed tasks when they are due.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace vqtts {

class TTaskLoop {
 public:
  using Task = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // Any thread.
  void Post(Task task);
  // Runs task on the loop's thread once delayMs have passed; the id is for Cancel. Any thread.
  std::uint64_t PostDelayed(int delayMs, Task task);
  // A timed task that has not run yet never will. Any thread.
  void Cancel(std::uint64_t id);

  // --- the loop's thread ---
  // Runs the tasks posted before the call and the timed tasks due now, without waiting. A task
  // may call it again (as a handler pumping messages does).
  void RunPending();
  // Runs tasks as they come until done() holds (checked after each task) or timeoutMs have
  // passed (< 0: no limit); returns done().
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = -1);
  // Runs until Quit.
  void Run();
  // Any thread: ends Run (and RunUntil, which then answers done()).
  void Quit();

 private:
  // Takes the next task that may run now; false when there is none.
  bool TakeReady(Task& task);

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Task> m_tasks;
  std::multimap<Clock::time_point, std::pair<std::uint64_t, Task>> m_timers;
  std::uint64_t m_nextId = 1;
  bool m_quit = false;
};

}  // namespace vqtts
