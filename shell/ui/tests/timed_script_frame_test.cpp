// The timed listening script and the durations in the window: the export dialog's check box,
// the script written beside the recording, and "时长" in the Tools menu and the status bar.

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTimer>

#include "Common/file_utils.h"
#include "audio/wav_file.h"
#include "shell/ui/audio_export_dialog.h"
#include "shell/ui/durations_dialog.h"
#include "shell/ui/tests/frame_fixture.h"

namespace vqtts {
namespace {

using test::FrameTest;
using test::Q;

QString Text(const QString& path) {
  std::string bytes;
  ReadWholeFile(path.toStdString(), bytes);
  return QString::fromStdString(bytes);
}

// The frame's saved choice of WebVTT alone decides the script here, because the hooked file dialog
// never shows the export dialog's check box. The script is expected beside the recording, with the
// same name and a .vtt suffix.
TEST_F(FrameTest, TheExportWritesTheTimedScriptChosenBesideTheRecording) {
  frame->SetExportTimedScript(TimedScriptFormat::WebVtt);
  EXPECT_EQ(frame->ExportTimedScript(), TimedScriptFormat::WebVtt);  // kept in Options.ini
  SetHtml(QStringLiteral("<p>Good morning.</p>&lt;停顿:1秒&gt;<p>Now listen.</p>"));
  const QString target = Q(documents.Path("test.wav"));
  // The queued path answers the save dialog that SpeakToWavBtnClick opens, so the export goes to
  // the test folder without any window being shown.
  dialogs.files = {target};
  frame->SpeakToWavBtnClick();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("导出成功！")});

  const QString vtt = Text(Q(documents.Path("test.vtt")));
  ASSERT_TRUE(vtt.startsWith(QStringLiteral("WEBVTT\n\n00:00:00.000 --> "))) << vtt.toStdString();
  QStringList texts;
  // Splitting on blank lines puts the WEBVTT header first, and mid(1) drops it. In each cue block
  // the first line is the timing, and section(..., 1) keeps everything after it. For example,
  // "00:00:00.000 --> 00:00:01.500\nGood morning." leaves "Good morning.".
  for (const QString& block : vtt.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts).mid(1)) {
    texts << block.section(QLatin1Char('\n'), 1);
  }
  // The pause mark between the paragraphs gives no cue of its own, only a gap in the timings.
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Good morning."), QStringLiteral("Now listen.")}));
  // The second passage starts a second (the pause) after the first ends.
  const QRegularExpression timing(
      QStringLiteral(R"(00:00:(\d\d)\.(\d\d\d) --> 00:00:(\d\d)\.(\d\d\d))"));
  // The pattern fixes hours and minutes at zero, so it only matches cues within the first minute.
  // That is enough for two short sentences.
  auto it = timing.globalMatch(vtt);
  ASSERT_TRUE(it.hasNext());
  const QRegularExpressionMatch first = it.next();
  ASSERT_TRUE(it.hasNext());
  const QRegularExpressionMatch second = it.next();
  // Seconds and milliseconds are turned into whole milliseconds. For example, a first cue ending
  // at 00:00:01.480 gives 1480 and a second starting at 00:00:02.480 gives 2480, a gap of 1000.
  // The tolerance of 1 allows for rounding.
  const int firstEnd = first.captured(3).toInt() * 1000 + first.captured(4).toInt();
  const int secondStart = second.captured(1).toInt() * 1000 + second.captured(2).toInt();
  EXPECT_NEAR(secondStart - firstEnd, 1000, 1);
}

TEST_F(FrameTest, DurationsInTheToolsMenuAndTheStatusBar) {
  auto* tools = qobject_cast<QMenu*>(frame->DurationItem->parent());
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->title(), QStringLiteral("工具(&O)"));
  EXPECT_EQ(frame->DurationBtn->text(), QStringLiteral("时长"));
  SetHtml(
      QStringLiteral("<h2>Part One</h2>&lt;停顿:1秒&gt;<p>Good morning.</p>"
                     "&lt;停顿:5秒&gt;<p>Part two begins here.</p>"));
  // Triggering the menu item shows the durations form and also writes the total onto the status
  // bar button.
  frame->DurationItem->trigger();
  TDurationsfrm* form = frame->Durationsfrm();
  ASSERT_TRUE(form->isVisible());
  // Only the leading digits are compared. The spoken length depends on the voice, while the 1- and
  // 5-second pauses fix part of it.
  EXPECT_TRUE(frame->DurationBtn->text().startsWith(QStringLiteral("时长 00:1")))
      << frame->DurationBtn->text().toStdString();
  EXPECT_TRUE(form->TotalLabel->text().startsWith(QStringLiteral("总时长：00:1")));
  // Column 3 labels a section by its heading, or by its first passage when there is none. Column 1
  // holds its start, and the first section starts at zero.
  ASSERT_EQ(form->SectionTable->rowCount(), 2);
  EXPECT_EQ(form->SectionTable->item(0, 3)->text(), QStringLiteral("Part One"));
  EXPECT_EQ(form->SectionTable->item(1, 3)->text(), QStringLiteral("Part two begins here."));
  EXPECT_EQ(form->SectionTable->item(0, 1)->text(), QStringLiteral("00:00.0"));
  EXPECT_TRUE(form->Text().contains(QStringLiteral("2\t")));
  EXPECT_FALSE(frame->Busy());
  // Nothing was written, nothing was said.
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The real dialog (no hook): the check box and the format list decide the timed script.
TEST(AudioExportDialog, TheCheckBoxChoosesTheTimedScript) {
  // With the hook cleared, AskAudioExportTarget shows a real QFileDialog.
  SetFileDialogHook(nullptr);
  struct Case {
    TimedScriptFormat Given;
    bool Check;
    int Choice;
    TimedScriptFormat Chosen;
  };
  // Checking the box with index 2 picks LRC even when nothing was chosen before. Unchecking gives
  // None whatever the list shows.
  const Case cases[] = {
      {TimedScriptFormat::None, true, 2, TimedScriptFormat::Lrc},
      {TimedScriptFormat::Srt, false, 0, TimedScriptFormat::None},
      {TimedScriptFormat::WebVtt, true, 1, TimedScriptFormat::WebVtt},
  };
  for (const Case& c : cases) {
    bool shownChecked = false;
    int shownChoice = -1;
    // AskAudioExportTarget blocks in the dialog's own event loop, so this zero-delay timer runs
    // while the dialog is up. The lambda captures c and the locals by reference, and it ends
    // before the call below returns.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("TimedScriptCheck"));
      auto* formats = dialog->findChild<QComboBox*>(QStringLiteral("TimedScriptFormat"));
      ASSERT_TRUE(check && formats);
      shownChecked = check->isChecked();
      shownChoice = formats->currentIndex();
      check->setChecked(c.Check);
      formats->setCurrentIndex(c.Choice);
      // Accepting with a selected file makes the dialog return that path. Nothing is written
      // there.
      dialog->selectFile(QStringLiteral("/tmp/vqtts-dialog-test.wav"));
      QMetaObject::invokeMethod(dialog, "accept");
    });
    TimedScriptFormat format = c.Given;
    const QString path = AskAudioExportTarget(nullptr, QString(), format);
    EXPECT_EQ(path, QStringLiteral("/tmp/vqtts-dialog-test.wav"));
    EXPECT_EQ(format, c.Chosen);
    EXPECT_EQ(shownChecked, c.Given != TimedScriptFormat::None);
    // The list shows SRT, WebVTT, LRC.
    const int shown[] = {-1, 2, 0, 1};  // None, Lrc, Srt, WebVtt
    if (c.Given != TimedScriptFormat::None) {
      EXPECT_EQ(shownChoice, shown[static_cast<int>(c.Given)]);
    }
  }
}

}  // namespace
}  // namespace vqtts
