/*
 * Exercises the log window: its captions and timers, lines added from several threads, the
 * 3000-line cap of the live sheet, clearing, opening a saved day file through the hooked file
 * dialog, and which sheet is in front after the focus comes back. It also checks the flush when
 * the window is destroyed. Each test gets a fresh form over new temporary program and data
 * folders. The file dialog hook is reset after each test so that one test's stub does not answer
 * another's dialog.
 */
#include "support/ui/log_form.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "Common/date_time.h"
#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "support/ui/message_box.h"
#include "support/ui/tests/ui_test_support.h"

namespace vqtts {
namespace {

class LogFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TLogfrm>(nullptr, QString::fromStdString(program.Path()),
                                     QString::fromStdString(data.Path()));
  }
  void TearDown() override {
    form.reset();
    SetFileDialogHook(nullptr);
  }
  QStringList MemoLines() const {
    // SkipEmptyParts drops empty pieces, so a trailing newline is not counted as a line.
    return form->ActiveMemo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  test::TTempFolder program;
  test::TTempFolder data;
  std::unique_ptr<TLogfrm> form;
};

TEST_F(LogFormTest, CaptionsSheetsAndFolder) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("日志"));
  EXPECT_FALSE(form->isVisible());  // made at start, shown by no command
  const QList<QAction*> menus = form->menuBar()->actions();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("文件(&F)"));
  EXPECT_EQ(form->OpenItem->text(), QStringLiteral("打开(&O)"));
  EXPECT_EQ(form->ClearItem->text(), QStringLiteral("清空(&C)"));
  EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("活动日志"));
  EXPECT_EQ(form->PageControl->tabText(1), QStringLiteral("文件日志"));
  EXPECT_EQ(form->ActiveMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form->FileMemo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The logs folder is expected under the program folder, not the data folder.
  EXPECT_EQ(form->LogFolder(), QString::fromStdString(program.Path("Logs/")));
  EXPECT_EQ(form->ShowTimer.interval(), 500);
  EXPECT_EQ(form->FlushTimer.interval(), 60000);
  EXPECT_TRUE(form->ShowTimer.isActive());
  EXPECT_TRUE(form->FlushTimer.isActive());
}

TEST_F(LogFormTest, LinesFromThreadsReachTheMemoKeepingTheLast3000) {
  std::vector<std::thread> writers;
  // Five writers of 700 lines each make 3500 lines, 500 over the cap, so the memo must have
  // dropped the oldest ones.
  for (int t = 0; t < 5; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 700; ++i) form->Add("line " + std::to_string(t * 700 + i));
    });
  }
  for (std::thread& writer : writers) writer.join();
  // The memo fills asynchronously, so events are run until text appears, for up to three seconds.
  ASSERT_TRUE(test::WaitFor([&] { return !form->ActiveMemo->toPlainText().isEmpty(); }, 3000));
  const QStringList lines = MemoLines();
  ASSERT_EQ(lines.size(), 3000);
  // Each line carries its time stamp " hh:nn:ss yy-mm-dd".
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^line \\d+ \\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d\\d$"))
          .match(lines.last())
          .hasMatch())
      << lines.last().toStdString();
  // More lines push the oldest out; the end stays in view.
  form->Add("one more");
  // The tick is called directly so the pending line reaches the memo without waiting for the 500
  // ms timer.
  form->ShowTick();
  const QStringList after = MemoLines();
  EXPECT_EQ(after.size(), 3000);
  EXPECT_TRUE(after.last().startsWith(QStringLiteral("one more")));
  // One line added at the cap makes the former second line the first, so exactly one line was
  // pushed out.
  EXPECT_EQ(after.first(), lines[1]);
}

TEST_F(LogFormTest, ClearEmptiesTheSheetShowing) {
  form->Add("active");
  form->ShowTick();
  // Any existing text file can serve as the file sheet's content, and loading it brings that sheet
  // to the front.
  ASSERT_TRUE(form->ShowLogFile(QStringLiteral(VQTTS_SOURCE_DIR "/README.md")));
  EXPECT_EQ(form->PageControl->currentWidget(), form->FileMemo);
  // Clear acts only on the sheet in front, so the live lines survive this first clear.
  form->ClearClick();
  EXPECT_TRUE(form->FileMemo->toPlainText().isEmpty());
  EXPECT_FALSE(form->ActiveMemo->toPlainText().isEmpty());
  form->PageControl->setCurrentWidget(form->ActiveMemo);
  form->ClearClick();
  EXPECT_TRUE(form->ActiveMemo->toPlainText().isEmpty());
  form->ShowTick();
  EXPECT_TRUE(form->ActiveMemo->toPlainText().isEmpty());  // cleared lines do not come back
}

TEST_F(LogFormTest, OpenStartsInTheLogFolderAndShowsTheFile) {
  form->Add("保存的一行");
  // The flush is called by hand so the day file is written now instead of after the 60-second
  // timer.
  form->Log().FlushTick();
  const QString day = QString::fromStdString(form->Log().DayFilePath(NowDateTime()));
  ASSERT_TRUE(QFileInfo(day).isFile());
  EXPECT_TRUE(QFileInfo(day).fileName().startsWith(QStringLiteral("Ravotine")));
  QString startedIn;
  // The hook replaces the real open dialog. It records the folder the dialog would start in and
  // answers with the day file.
  SetFileDialogHook([&](const FileDialogRequest_Struct& request) {
    startedIn = request.Path;
    return day;
  });
  form->OpenClick();
  EXPECT_EQ(startedIn, form->LogFolder());
  EXPECT_EQ(form->PageControl->currentWidget(), form->FileMemo);
  EXPECT_TRUE(form->FileMemo->toPlainText().startsWith(QStringLiteral("保存的一行 ")));
  // A file that does not exist is refused.
  EXPECT_FALSE(form->ShowLogFile(QString::fromStdString(program.Path("none.log"))));
}

// The day's file opened from the menu stays in front when the window gets the focus back from
// the dialog; coming back from another window brings the live sheet.
TEST_F(LogFormTest, TheOpenedFileStaysInFrontAfterTheDialog) {
  form->Add("今天的一行");
  form->Log().FlushTick();
  const QString day = QString::fromStdString(form->Log().DayFilePath(NowDateTime()));
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  SetFileDialogHook([&](const FileDialogRequest_Struct&) {
    // The dialog takes the focus while the teacher picks the file, and gives it back once the
    // file is shown, as the desktop does.
    auto* dialog = new QDialog(form.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    // The close is queued with a zero-delay timer so that it runs after the hook has returned the
    // file name and the form has shown the file. That is the moment the focus goes back to the
    // form.
    QTimer::singleShot(0, dialog, [&, dialog] {
      dialog->close();
      form->activateWindow();
    });
    return day;
  });
  form->OpenClick();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // A short pause lets any focus handling settle before the sheet is checked.
  QTest::qWait(50);
  EXPECT_EQ(form->PageControl->currentWidget(), form->FileMemo);
  EXPECT_TRUE(form->FileMemo->toPlainText().startsWith(QStringLiteral("今天的一行 ")));

  // A separate top-level window takes the focus. When the form gets the focus back from it, the
  // live sheet must come to the front.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(form->PageControl->currentWidget(), form->ActiveMemo);
}

TEST_F(LogFormTest, ClosingTheWindowFlushesTheLog) {
  form->Add("last words");
  const std::string day = form->Log().DayFilePath(NowDateTime());
  // Destroying the form must write the pending line out. The day file path is taken first because
  // the form is gone afterwards.
  form.reset();
  std::string text;
  ASSERT_TRUE(ReadWholeFile(day, text));
  // rfind from position 0 checks that the file starts with the line followed by a space, after
  // which the time stamp comes.
  EXPECT_EQ(text.rfind("last words ", 0), 0u) << text;
}

}  // namespace
}  // namespace vqtts
