/*
 * Tests the message-box helpers in three parts. Pipe-separated filters must convert into Qt filter
 * strings. The reporter must ask and tell through the message box hook, including calls made from
 * a worker thread. The file dialog helpers must pass their kind, path and default suffix to the
 * file dialog hook. The fixture removes both hooks after each test.
 */
#include "support/ui/message_box.h"

#include <gtest/gtest.h>

#include <thread>

#include <QThread>

#include "support/ui/qt_reporter.h"
#include "support/ui/tests/ui_test_support.h"

namespace vqtts {
namespace {

TEST(QtFileFilter, ConvertsPipeFilters) {
  // Each pair of description and pattern becomes "description (patterns)", the pairs are joined by
  // ";;", and the pattern *.* becomes *.
  EXPECT_EQ(QtFileFilter(QStringLiteral("*.vqtts|*.vqtts|*.txt|*.txt|*.*|*.*")),
            QStringLiteral("*.vqtts (*.vqtts);;*.txt (*.txt);;*.* (*)"));
  // Semicolon-separated patterns become space-separated inside the added parentheses, even when
  // the description already holds parentheses.
  EXPECT_EQ(QtFileFilter(QStringLiteral("All (*.gif;*.jpg)|*.gif;*.jpg|Bitmaps (*.bmp)|*.bmp")),
            QStringLiteral("All (*.gif;*.jpg) (*.gif *.jpg);;Bitmaps (*.bmp) (*.bmp)"));
  EXPECT_EQ(QtFileFilter(QString()), QString());
  // Empty text, or text that does not form a pair, gives an empty filter.
  EXPECT_EQ(QtFileFilter(QStringLiteral("odd")), QString());
}

class HookTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    SetFileDialogHook(nullptr);
  }
};

TEST_F(HookTest, ReporterAsksAndTellsThroughTheBoxes) {
  std::vector<MessageRequest_Struct> seen;
  SetMessageBoxHook([&](const MessageRequest_Struct& r) {
    seen.push_back(r);
    // YesNo boxes are answered Yes, so Ask returns true. Every other box is answered Ok.
    return r.Buttons == TMessageButtons::YesNo ? TMessageAnswer::Yes : TMessageAnswer::Ok;
  });
  TQtReporter reporter;
  EXPECT_TRUE(reporter.Ask("是否继续？", "提示"));
  reporter.ShowMessage("保存文件失败！", "提示", MessageKind::Error);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Text, QStringLiteral("是否继续？"));
  EXPECT_EQ(seen[0].Caption, QStringLiteral("提示"));
  EXPECT_EQ(seen[0].Buttons, TMessageButtons::YesNo);
  // An error message maps to the critical icon with only an Ok button.
  EXPECT_EQ(seen[1].Icon, QMessageBox::Critical);
  EXPECT_EQ(seen[1].Buttons, TMessageButtons::Ok);
}

TEST_F(HookTest, ReporterTakesWorkerThreadsToTheUserInterfaceThread) {
  QThread* boxThread = nullptr;
  QStringList texts;
  SetMessageBoxHook([&](const MessageRequest_Struct& r) {
    boxThread = QThread::currentThread();
    texts << r.Text;
    return r.Buttons == TMessageButtons::YesNo ? TMessageAnswer::Yes : TMessageAnswer::Ok;
  });
  TQtReporter reporter;
  bool answer = false;
  // The worker's calls must reach the hook on the test's own thread, which runs events inside
  // WaitFor.
  std::thread worker([&] {
    reporter.ShowMessage("录音设备初始化失败！", "提示", MessageKind::Error);
    answer = reporter.Ask("继续？", "提示");  // waits for the user-interface thread
  });
  // The join waits until both boxes have been answered, because the worker stays blocked in Ask
  // until the test's thread runs the box.
  ASSERT_TRUE(test::WaitFor([&] { return texts.size() == 2; }));
  worker.join();
  EXPECT_TRUE(answer);
  EXPECT_EQ(boxThread, QThread::currentThread());
  EXPECT_EQ(texts, (QStringList{QStringLiteral("录音设备初始化失败！"), QStringLiteral("继续？")}));
}

TEST_F(HookTest, FileDialogsReportTheirKind) {
  std::vector<FileDialogRequest_Struct> seen;
  SetFileDialogHook([&](const FileDialogRequest_Struct& r) {
    seen.push_back(r);
    // Folder requests are answered empty, as a cancelled dialog would answer. The other kinds are
    // answered with a fixed path.
    return r.Kind == FileDialogRequest_Struct::TKind::Folder ? QString() : QStringLiteral("/x");
  });
  EXPECT_EQ(AskOpenFileName(nullptr, "o", "/start", "A (*)"), QStringLiteral("/x"));
  EXPECT_EQ(AskSaveFileName(nullptr, "s", "/preset.vqtts", "A (*)", "vqtts"), QStringLiteral("/x"));
  EXPECT_EQ(AskFolder(nullptr, "f", "/"), QString());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].Kind, FileDialogRequest_Struct::TKind::Save);
  EXPECT_EQ(seen[1].Path, QStringLiteral("/preset.vqtts"));
  EXPECT_EQ(seen[1].DefaultSuffix, QStringLiteral("vqtts"));
}

}  // namespace
}  // namespace vqtts
