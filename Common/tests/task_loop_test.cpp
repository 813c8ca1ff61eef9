/*
 * Tests a task loop that runs immediate tasks in post order and delayed ones when due, can cancel
 * a delayed task by the id it returned, and takes posts from other threads. RunUntil pumps tasks
 * until a predicate holds or a time limit passes. RunPending runs a snapshot and may be called
 * from inside a task.
 */
#include "Common/task_loop.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vqtts {
namespace {

using namespace std::chrono_literals;

TEST(TaskLoop, RunsPostedTasksInOrderAndTimedOnesWhenDue) {
  TTaskLoop loop;
  std::vector<int> ran;
  const auto start = TTaskLoop::Clock::now();
  loop.PostDelayed(60, [&] { ran.push_back(3); });
  loop.PostDelayed(20, [&] { ran.push_back(2); });
  // Cancel takes the id that PostDelayed returns; the cancelled task never adds 99.
  const std::uint64_t cancelled = loop.PostDelayed(40, [&] { ran.push_back(99); });
  loop.Post([&] { ran.push_back(1); });
  loop.Cancel(cancelled);
  EXPECT_TRUE(loop.RunUntil([&] { return ran.size() == 3; }, 5000));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  // The last task is due after 60 ms, so RunUntil cannot have finished sooner.
  EXPECT_GE(TTaskLoop::Clock::now() - start, 60ms);
}

TEST(TaskLoop, RunPendingRunsOnlyWhatWasThereAndMayNest) {
  TTaskLoop loop;
  std::vector<int> ran;
  loop.Post([&] {
    ran.push_back(1);
    loop.Post([&] { ran.push_back(3); });
  });
  loop.Post([&] {
    ran.push_back(2);
    loop.RunPending();  // a handler pumping messages: runs what was posted meanwhile
  });
  // Task 1 posts task 3. The nested call inside task 2 runs it, and this outer call does not run
  // it again.
  loop.RunPending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  loop.Post([&] { ran.push_back(4); });
  // After a nested call, the loop still runs new posts normally.
  loop.RunPending();
  EXPECT_EQ(ran.back(), 4);
}

TEST(TaskLoop, TakesTasksFromOtherThreadsAndQuits) {
  TTaskLoop loop;
  int count = 0;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) loop.Post([&] { ++count; });
    // Quit, posted after the 100 increments, ends Run once they have run.
    loop.Post([&] { loop.Quit(); });
  });
  loop.Run();
  worker.join();
  EXPECT_EQ(count, 100);
  // A time limit ends a wait for something that never comes.
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 30));
}

}  // namespace
}  // namespace vqtts
