/*
 * Collects log lines under one mutex. Add stamps each line and stores it twice: once in the text
 * awaiting the day file and once in a queue awaiting the view. ShowTick moves the queued lines
 * into the view, keeping at most kLineLimit of them. FlushTick appends the waiting text to the
 * day's file and clears it only on success, so lines survive failed flushes.
 */
#include "support/log.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace vqtts {
namespace {

// An empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

TLogMsgClass::TLogMsgClass(std::string prefix, std::string folder,
                           std::function<TDateTime()> clock)
    : m_prefix(std::move(prefix)), m_folder(WithSlash(std::move(folder))), m_clock(std::move(clock)) {}

// Writes whatever was added since the last flush.
TLogMsgClass::~TLogMsgClass() { FlushTick(); }

// The time stamp is formatted before the lock is taken, so a call holds the lock only to store the
// line.
void TLogMsgClass::Add(std::string_view text) {
  std::string line(text);
  line += FormatDateTime(" hh:nn:ss yy-mm-dd", m_clock());
  std::lock_guard lock(m_lock);
  m_fileText += line;
  m_fileText += '\n';
  m_pending.push_back(std::move(line));
  while (m_pending.size() > kLineLimit) m_pending.pop_front();
}

bool TLogMsgClass::ShowTick() {
  std::lock_guard lock(m_lock);
  if (m_pending.empty()) return false;
  // Keep as many of the shown lines as fit beside the new ones.
  while (!m_memo.empty() && m_memo.size() + m_pending.size() > kLineLimit) m_memo.pop_front();
  for (std::string& line : m_pending) m_memo.push_back(std::move(line));
  m_pending.clear();
  return true;
}

std::vector<std::string> TLogMsgClass::MemoLines() const {
  std::lock_guard lock(m_lock);
  return {m_memo.begin(), m_memo.end()};
}

std::string TLogMsgClass::MemoText() const {
  std::lock_guard lock(m_lock);
  std::string text;
  for (const std::string& line : m_memo) {
    text += line;
    text += '\n';
  }
  return text;
}

void TLogMsgClass::ClearMemo() {
  std::lock_guard lock(m_lock);
  m_memo.clear();
}

std::string TLogMsgClass::DayFilePath(TDateTime when) const {
  return m_folder + m_prefix + FormatDateTime("yymmdd", when) + ".log";
}

void TLogMsgClass::FlushTick() {
  // The day is taken now, so lines added before midnight and flushed after it go to the new
  // day's file.
  const std::string path = DayFilePath(m_clock());
  // Drops the trailing "/" for mkdir. An existing folder stays as it is, and a folder that cannot
  // be made shows up as fopen failing.
  const std::string folder = m_folder.substr(0, m_folder.size() - 1);
  ::mkdir(folder.c_str(), 0777);
  bool failed = false;
  {
    std::lock_guard lock(m_lock);
    // Nothing waiting means no file is created, though the folder may already have been made.
    if (m_fileText.empty()) return;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
      failed = true;
    } else {
      const bool written = std::fwrite(m_fileText.data(), 1, m_fileText.size(), file) ==
                           m_fileText.size();
      // Text is cleared only when the write and the close both succeed; otherwise all of it waits
      // for the next flush.
      if (std::fclose(file) == 0 && written) {
        m_fileText.clear();
      } else {
        failed = true;
      }
    }
  }
  // Done after the lock is released because Add takes the same non-recursive mutex. The error line
  // also joins the waiting file text.
  if (failed) Add(std::string(kLogSaveError) + path);
}

// An existing Logs folder must allow writing and entering; without one, the program folder itself
// must, so that Logs can be created in it.
std::string ChooseLogFolder(const std::string& programFolder, const std::string& dataFolder) {
  const std::string programLogs = WithSlash(programFolder) + "Logs";
  struct stat info {};
  const bool logsExist = ::stat(programLogs.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  const bool writable = logsExist ? ::access(programLogs.c_str(), W_OK | X_OK) == 0
                                  : ::access(programFolder.c_str(), W_OK | X_OK) == 0;
  return (writable ? programLogs : WithSlash(dataFolder) + "Logs") + "/";
}

}  // namespace vqtts
