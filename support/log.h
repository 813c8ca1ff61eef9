#pragma once
// The program log: lines come in from any thread, feed a live view of at most 3000 lines, and
// are appended once a minute to a daily file folder + prefix + "yymmdd" + ".log". The owner
// drives the two ticks (every 500 ms and every 60 s); the view shows MemoText().

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Common/date_time.h"

namespace vqtts {

inline constexpr std::string_view kLogPrefix = "Ravotine";
inline constexpr std::string_view kLogSaveError = "[FATAL]Log File Save Error:";

class TLogMsgClass {
 public:
  static constexpr std::size_t kLineLimit = 3000;
  static constexpr int kShowIntervalMs = 500;
  static constexpr int kFlushIntervalMs = 60000;

  // folder: where the daily files go (created, one level, at the first flush). clock gives the
  // time stamps and the day of the file; tests pass their own.
  TLogMsgClass(std::string prefix, std::string folder,
               std::function<TDateTime()> clock = NowDateTime);
  // Flushes once more.
  ~TLogMsgClass();
  TLogMsgClass(const TLogMsgClass&) = delete;
  TLogMsgClass& operator=(const TLogMsgClass&) = delete;

  // Any thread: text + " hh:nn:ss yy-mm-dd" becomes a line of the file and of the view.
  void Add(std::string_view text);

  // The 500 ms tick: moves the waiting lines into the view, dropping the oldest so at most
  // 3000 remain. True when the view changed.
  bool ShowTick();
  // The view's lines, each without its line end.
  std::vector<std::string> MemoLines() const;
  std::string MemoText() const;
  void ClearMemo();

  // The 60 s tick: appends the lines not yet written to the day's file. When the file cannot
  // be opened they stay for the next flush and a "[FATAL]Log File Save Error:" line is added.
  void FlushTick();

  std::string DayFilePath(TDateTime when) const;
  const std::string& Folder() const { return m_folder; }

 private:
  mutable std::mutex m_lock;
  std::string m_fileText;              // lines not yet in the file, each ended by LF
  std::deque<std::string> m_pending;   // lines not yet in the view
  std::deque<std::string> m_memo;      // the view
  std::string m_prefix;
  std::string m_folder;                // ends in "/"
  std::function<TDateTime()> m_clock;
};

// The program folder's "Logs/" when the program folder (or an existing Logs folder in it) can be
// written, else the data folder's "Logs/". Both end in "/".
std::string ChooseLogFolder(const std::string& programFolder, const std::string& dataFolder);

}  // namespace vqtts
