/*
 * Tests for the log class. A hand-moved clock fixes each time stamp and day file, and the tests
 * cover the view's line limit, appending, flushing after midnight, failed flushes and adds from
 * several threads. They also cover the choice of log folder.
 */
#include "support/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

// Dereferences the encoded result, so only valid dates may be passed.
TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  return *EncodeDateTime({year, month, day, hour, minute, second, 0});
}

// A clock the test moves by hand.
struct TManualClock {
  // 2009-08-21 13:05:09 gives the stamp "13:05:09 09-08-21" and the file name Ravotine090821.log.
  TDateTime now = At(2009, 8, 21, 13, 5, 9);
  std::function<TDateTime()> Fn() {
    // Captures this, so the clock must outlive any log that uses it.
    return [this] { return now; };
  }
};

// "<missing>" stands for a file that could not be read.
std::string Read(const std::string& path) {
  std::string text;
  return ReadWholeFile(path, text) ? text : "<missing>";
}

TEST(Log, LineCarriesTimeStampAndGoesToTheDayFile) {
  test::TTempFolder temp;
  TManualClock clock;
  TLogMsgClass log("Ravotine", temp.Path("Logs"), clock.Fn());
  log.Add("started");
  EXPECT_TRUE(log.ShowTick());
  EXPECT_EQ(log.MemoLines(), std::vector<std::string>{"started 13:05:09 09-08-21"});
  log.FlushTick();
  EXPECT_EQ(Read(temp.Path("Logs/Ravotine090821.log")), "started 13:05:09 09-08-21\n");
  // Appended, never rewritten.
  log.Add("again");
  log.FlushTick();
  EXPECT_EQ(Read(temp.Path("Logs/Ravotine090821.log")),
            "started 13:05:09 09-08-21\nagain 13:05:09 09-08-21\n");
}

TEST(Log, ViewKeepsTheLast3000Lines) {
  test::TTempFolder temp;
  TManualClock clock;
  TLogMsgClass log("Ravotine", temp.Path("Logs"), clock.Fn());
  for (int i = 0; i < 3500; ++i) log.Add("line " + std::to_string(i));
  EXPECT_TRUE(log.ShowTick());
  auto lines = log.MemoLines();
  ASSERT_EQ(lines.size(), 3000u);
  EXPECT_EQ(lines.front().substr(0, 9), "line 500 ");
  EXPECT_EQ(lines.back().substr(0, 10), "line 3499 ");
  // Older shown lines give way to new ones.
  for (int i = 0; i < 10; ++i) log.Add("more " + std::to_string(i));
  log.ShowTick();
  lines = log.MemoLines();
  ASSERT_EQ(lines.size(), 3000u);
  EXPECT_EQ(lines.front().substr(0, 9), "line 510 ");
  EXPECT_EQ(lines.back().substr(0, 7), "more 9 ");
  EXPECT_FALSE(log.ShowTick());  // nothing new
  // The file gets every line, not only those shown.
  log.FlushTick();
  std::string text = Read(log.DayFilePath(clock.now));
  // 3500 + 10 lines, since the file text is never capped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3510);
}

TEST(Log, EmptyFlushCreatesTheFolderButNoFile) {
  test::TTempFolder temp;
  TManualClock clock;
  TLogMsgClass log("Ravotine", temp.Path("Logs"), clock.Fn());
  log.FlushTick();
  EXPECT_TRUE(FolderExists(temp.Path("Logs")));
  std::vector<std::string> files;
  // The folder exists but holds no files.
  EXPECT_EQ(FindFiles(temp.Path("Logs/*"), files, false), 0);
}

TEST(Log, LinesFlushedAfterMidnightGoToTheNewDay) {
  test::TTempFolder temp;
  TManualClock clock;
  clock.now = At(2009, 8, 21, 23, 59, 50);
  TLogMsgClass log("Ravotine", temp.Path("Logs"), clock.Fn());
  log.Add("late");
  // The flush happens on the 22nd, so the line goes into that day's file while keeping its 21st
  // stamp.
  clock.now = At(2009, 8, 22, 0, 0, 20);
  log.FlushTick();
  EXPECT_FALSE(FileExists(temp.Path("Logs/Ravotine090821.log")));
  EXPECT_EQ(Read(temp.Path("Logs/Ravotine090822.log")), "late 23:59:50 09-08-21\n");
}

TEST(Log, UnwritableFolderKeepsLinesAndReportsEachFailedFlush) {
  test::TTempFolder temp;
  TManualClock clock;
  // A file where the folder should be: the log cannot be opened, even for root.
  ASSERT_TRUE(WriteWholeFile("x", temp.Path("Logs")));
  {
    TLogMsgClass log("Ravotine", temp.Path("Logs"), clock.Fn());
    log.Add("kept");
    log.FlushTick();
    log.FlushTick();
    log.ShowTick();
    const auto lines = log.MemoLines();
    // The kept line plus one failure line for each of the two flushes.
    ASSERT_EQ(lines.size(), 3u);
    const std::string failure = std::string(kLogSaveError) + log.DayFilePath(clock.now);
    EXPECT_EQ(lines[1].substr(0, failure.size()), failure);
    EXPECT_EQ(lines[2].substr(0, failure.size()), failure);
    // Once the folder can be made, everything waiting is written in order.
    ASSERT_EQ(std::remove(temp.Path("Logs").c_str()), 0);
    log.FlushTick();
    const std::string text = Read(log.DayFilePath(clock.now));
    EXPECT_EQ(text.substr(0, 5), "kept ");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  }
}

TEST(Log, DestructionFlushes) {
  test::TTempFolder temp;
  TManualClock clock;
  std::string path;
  {
    TLogMsgClass log("Ravotine", temp.Path("Logs"), clock.Fn());
    log.Add("bye");
    path = log.DayFilePath(clock.now);
  }
  EXPECT_EQ(Read(path), "bye 13:05:09 09-08-21\n");
}

TEST(Log, AddFromManyThreadsLosesNothing) {
  test::TTempFolder temp;
  // Uses the real clock; the file name is found by search.
  TLogMsgClass log("Ravotine", temp.Path("Logs"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 500; ++i) log.Add("t" + std::to_string(t) + " " + std::to_string(i));
    });
  }
  // Ticks run while the threads add. The 2000 lines stay under the limit, so none is dropped.
  for (int i = 0; i < 20; ++i) log.ShowTick();
  for (auto& thread : threads) thread.join();
  log.ShowTick();
  EXPECT_EQ(log.MemoLines().size(), 2000u);
  log.FlushTick();
  std::vector<std::string> files;
  ASSERT_EQ(FindFiles(temp.Path("Logs/*.log"), files, false), 1);
  const std::string text = Read(files[0]);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2000);
}

TEST(Log, FolderIsTheProgramFoldersWhenWritable) {
  test::TTempFolder temp;
  ASSERT_TRUE(ForceFolders(temp.Path("program")));
  EXPECT_EQ(ChooseLogFolder(temp.Path("program"), temp.Path("data")), temp.Path("program/Logs/"));
  // A program folder that cannot be written (here: one that does not exist) falls back.
  EXPECT_EQ(ChooseLogFolder(temp.Path("gone"), temp.Path("data/")), temp.Path("data/Logs/"));
}

}  // namespace
}  // namespace vqtts
