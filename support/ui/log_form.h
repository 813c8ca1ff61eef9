#pragma once
// TLogfrm: the log window. It owns the program's one log (TLogMsgClass), shows the live lines in
// the activity sheet (refreshed every 500 ms), writes them to the day's file every 60 s, and lets
// the user open a stored log file in the file sheet. Lines may be added from any thread.

#include <memory>
#include <string_view>

#include <QAction>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include "support/log.h"

namespace vqtts {

class TLogfrm : public QMainWindow {
  Q_OBJECT

 public:
  // The log goes to ChooseLogFolder(programFolder, dataFolder): the program folder's "Logs/"
  // when it can be written there.
  TLogfrm(QWidget* owner, const QString& programFolder, const QString& dataFolder);
  // Flushes the log a last time.
  ~TLogfrm() override;

  TLogMsgClass& Log() { return *m_log; }
  void Add(std::string_view text) { m_log->Add(text); }
  QString LogFolder() const;

  // "打开(&O)": picks a file in the log folder and shows it in the file sheet, which stays in
  // front when the window gets the focus back from the dialog.
  void OpenClick();
  // Shows a stored log file in the file sheet. False when it cannot be read.
  bool ShowLogFile(const QString& path);
  // "清空(&C)": empties the memo of the sheet that is showing.
  void ClearClick();
  // The 500 ms tick: brings the waiting lines into the activity sheet.
  void ShowTick();

  QTabWidget* PageControl;
  QPlainTextEdit* ActiveMemo;
  QPlainTextEdit* FileMemo;
  QAction* OpenItem;
  QAction* ClearItem;
  QTimer ShowTimer;
  QTimer FlushTimer;

 protected:
  bool event(QEvent* event) override;

 private:
  std::unique_ptr<TLogMsgClass> m_log;
  bool m_inDialog = false;        // the open dialog runs
  bool m_backFromDialog = false;  // the focus left for the open dialog
};

}  // namespace vqtts
