// Reading aloud in the editor frame with the real parts: espeak-ng speaking to the null device
// (fast clock), the editor page in Qt WebEngine answering the position and find calls, the
// countdown toast and the play panel on the sound engine. What is checked is what a teacher sees:
// which words the page selects while the script is read.

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <QFile>
#include <QGroupBox>
#include <QTest>

#include "audio/ui/sound_play_panel_frame.h"
#include "editor/html_text.h"
#include "editor/ui/ie_common.h"
#include "shell/ui/main_window.h"
#include "shell/ui/tests/frame_fixture.h"
#include "shell/ui/tests/shell_test_support.h"
#include "speech/read_aloud.h"
#include "speech/text_editor_model.h"
#include "support/ui/qt_text.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {
namespace {

using test::Q;
using test::WaitFor;

QString Mark(const QString& keyword) {
  return QStringLiteral("&lt;<span class=\"LM\">%1</span>&gt;").arg(keyword);
}
QString Block(const QString& keyword, const QString& inner) {
  return Mark(keyword) + inner + Mark(QLatin1Char('/') + keyword.section(QLatin1Char(':'), 0, 0));
}

struct Chunk_Struct {
  int index;
  int kind;
  QString text;
};

// A word the reading looked for, and what the page then had selected.
struct Word_Struct {
  QString word;
  bool selected = false;
  int left = 0;  // the selection, in page positions
  int right = 0;
  QString selectedText;
  int chunk = -1;  // the chunk being read
};

// The editor's text as the page counts positions, one character per unit ('\n' for a line break
// or paragraph boundary, U+FFFC for a picture), from the core's model of the same counting; and
// which units the reading must never select: the marks' own text and the blocks that are not
// spoken.
struct PageText_Struct {
  QString units;
  std::vector<bool> forbidden;

  explicit PageText_Struct(const QString& html) {
    TTextEditorModel model(html.toStdU16String());
    for (int i = 0; i < model.Length(); ++i) {
      const QString unit = Q16(model.Text(i, i + 1));
      units += unit.isEmpty()                   ? QChar(0xFFFC)
               : unit == QStringLiteral("\r\n") ? QChar(u'\n')
                                                : unit.at(0);
    }
    forbidden.assign(static_cast<std::size_t>(units.size()), false);
    for (int open = units.indexOf(QLatin1Char('<')); open >= 0;
         open = units.indexOf(QLatin1Char('<'), open + 1)) {
      const int close = units.indexOf(QLatin1Char('>'), open);
      if (close < 0) break;
      int end = close + 1;
      const QString keyword = units.mid(open + 1, close - open - 1);
      if (keyword == QStringLiteral("试题") || keyword == QStringLiteral("答案") ||
          keyword == QStringLiteral("注释")) {
        const int closing = units.indexOf(QStringLiteral("</") + keyword + QLatin1Char('>'), close);
        if (closing >= 0) end = closing + keyword.size() + 3;
      }
      for (int i = open; i < end; ++i) forbidden[static_cast<std::size_t>(i)] = true;
    }
  }
  bool Allowed(int left, int right) const {
    if (left < 0 || right > units.size() || left >= right) return false;
    for (int i = left; i < right; ++i)
      if (forbidden[static_cast<std::size_t>(i)]) return false;
    return true;
  }
  // Letters and digits of the spoken text, as runs (a Chinese character is a run of its own).
  std::vector<std::pair<int, int>> Words() const {
    std::vector<std::pair<int, int>> words;
    for (int i = 0; i < units.size(); ++i) {
      if (forbidden[static_cast<std::size_t>(i)] || !units.at(i).isLetterOrNumber()) continue;
      int j = i + 1;
      if (units.at(i).unicode() < 0x2E80) {
        while (j < units.size() && !forbidden[static_cast<std::size_t>(j)] &&
               units.at(j).isLetterOrNumber() && units.at(j).unicode() < 0x2E80)
          ++j;
      }
      words.emplace_back(i, j);
      i = j - 1;
    }
    return words;
  }
};

QString Folded(const QString& text) { return text.simplified().toCaseFolded(); }

class ReadAloudFrameTest : public test::FrameTest {
 protected:
  ReadAloudFrameTest() {
    speechSpeed = 40;
    soundSpeed = 40;
  }

  void SetUp() override {
    test::FrameTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(frame->Speech().CheckSpeechReady());
    QObject::connect(frame.get(), &TTTSFrame::ChunkStarted,
                     [this](int index, int kind, const QString& text) {
                       chunks.push_back({index, kind, text});
                       if (kind == kPauseChunk && closePauses) {
                         // The teacher closes the countdown: the reading goes on at once.
                         QTimer::singleShot(30, [] { FadeShowfrm()->CloseBtn->click(); });
                       }
                     });
    QObject::connect(frame.get(), &TTTSFrame::WordFollowed,
                     [this](const QString& word, bool selected) { Followed(word, selected); });
    QObject::connect(frame.get(), &TTTSFrame::ReadingEnded, [this] { ++endings; });
  }

  void TearDown() override {
    FadeShowfrm()->HideCountDown();
    test::FrameTest::TearDown();
  }

  void Followed(const QString& word, bool selected) {
    Word_Struct w;
    w.word = word;
    w.selected = selected;
    w.chunk = chunks.empty() ? -1 : chunks.back().index;
    if (selected) {
      // The page's selection as it is now; the reading's saved range must survive the look.
      const int savedLeft = frame->IE->SavedLeft();
      const int savedRight = frame->IE->SavedRight();
      EXPECT_TRUE(frame->IE->GetCurRangePos());
      w.left = frame->IE->SavedLeft();
      w.right = frame->IE->SavedRight();
      frame->IE->SetSavedRange(savedLeft, savedRight);
      EXPECT_TRUE(frame->IE->GetSelText(w.selectedText));
    }
    words.push_back(w);
  }

  void Read() {
    const int before = endings;
    frame->SpeakBtnPress();
    ASSERT_TRUE(WaitFor([&] { return endings > before; }, 60000)) << "reading did not end";
  }

  std::vector<Word_Struct> Selected() const {
    std::vector<Word_Struct> selected;
    for (const Word_Struct& w : words)
      if (w.selected) selected.push_back(w);
    return selected;
  }

  QString Caption() const { return frame->SpeakBtn->text(); }

  std::vector<Chunk_Struct> chunks;
  std::vector<Word_Struct> words;
  int endings = 0;
  bool closePauses = true;
};

// Speech in real time, for what happens in the middle of a reading: a fast clock would let the
// engine run far ahead of a slow machine (a sanitizer build), and the whole reading would be over
// before the test could act in it.
class ReadAloudRealTimeTest : public ReadAloudFrameTest {
 protected:
  ReadAloudRealTimeTest() { speechSpeed = 1; }
};

// Every sample the program ships, read from its start: each selection is the word the engine
// spoke, lies outside the marks' own text and the unspoken blocks, and the selections move
// forward through the script (back only where a repeat starts its next pass); nearly every word
// of the spoken text gets selected; the cursor is back where it was at the end.
TEST_F(ReadAloudFrameTest, SamplesSelectTheSpokenWordsInOrder) {
  const char* samples[] = {"01 短对话/车站问路.vqtts",     "01 短对话/周末计划.vqtts",
                           "02 长对话/图书馆借书.vqtts",   "03 独白短文/校园开放日.vqtts",
                           "04 复述与跟读/跟读练习.vqtts", "05 朗读技巧/停顿与拼读.vqtts",
                           "05 朗读技巧/数字与日期.vqtts", "06 原声与音乐/原声片段.vqtts",
                           "07 中文/听力考试指令.vqtts"};
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    chunks.clear();
    words.clear();
    ASSERT_TRUE(frame->OpenDocument(Sample(QString::fromUtf8(sample))));
    const PageText_Struct page(Html());
    ASSERT_TRUE(frame->IE->SetCurPos(0));
    Read();
    EXPECT_EQ(Caption(), QStringLiteral("朗读"));

    const std::vector<Word_Struct> selected = Selected();
    ASSERT_FALSE(selected.empty());
    int last = -1;
    std::set<int> seen;
    std::vector<bool> covered(static_cast<std::size_t>(page.units.size()), false);
    for (const Word_Struct& w : selected) {
      const std::string what = w.word.toStdString() + " at " + std::to_string(w.left);
      EXPECT_EQ(Folded(w.selectedText), Folded(w.word)) << what;
      EXPECT_EQ(Folded(page.units.mid(w.left, w.right - w.left)), Folded(w.word)) << what;
      EXPECT_TRUE(page.Allowed(w.left, w.right)) << what << " lies in a mark or block";
      // Back only to a word read before: a repeat's next pass.
      if (!seen.count(w.left)) {
        EXPECT_GE(w.left, last) << what << " goes back";
      }
      seen.insert(w.left);
      last = w.left;
      for (int i = w.left; i < w.right; ++i) covered[static_cast<std::size_t>(i)] = true;
    }
    const auto spoken = page.Words();
    const auto hit = std::count_if(spoken.begin(), spoken.end(), [&](const auto& word) {
      return covered[static_cast<std::size_t>(word.first)];
    });
    EXPECT_GE(hit * 10, static_cast<long>(spoken.size()) * 9)
        << hit << " of " << spoken.size() << " spoken words selected";
    int left = -1;
    ASSERT_TRUE(frame->IE->GetCurPos(left));
    EXPECT_EQ(left, 0);
  }
}

TEST_F(ReadAloudFrameTest, ASelectionAloneIsReadAndSelectedAgainAtTheEnd) {
  ASSERT_TRUE(frame->OpenDocument(Sample(QStringLiteral("01 短对话/车站问路.vqtts"))));
  Select(QStringLiteral("Is it far from here?"));
  const int left = frame->IE->SavedLeft();
  const int right = frame->IE->SavedRight();
  Read();
  QStringList read;
  for (const Word_Struct& w : Selected()) {
    EXPECT_GE(w.left, left);
    EXPECT_LE(w.right, right);
    read << w.word;
  }
  EXPECT_EQ(read.join(QLatin1Char(' ')), QStringLiteral("Is it far from here"));
  ASSERT_TRUE(frame->IE->GetCurRangePos());
  EXPECT_EQ(frame->IE->SavedLeft(), left);
  EXPECT_EQ(frame->IE->SavedRight(), right);
}

TEST_F(ReadAloudFrameTest, TheCursorInsideABlockReadsTheRestAsTheBlockWants) {
  SetHtml(QStringLiteral("<p>") +
          Block(QStringLiteral("美女"), QStringLiteral("Good morning class.")) +
          QStringLiteral("</p><p>") +
          Block(QStringLiteral("试题"), QStringLiteral("Where is the station? A. Left.")) +
          QStringLiteral("</p><p>") +
          Block(QStringLiteral("美男"), QStringLiteral("Thank you very much.")) +
          QStringLiteral("</p>"));
  struct Case {
    const char* after;     // the cursor goes right after this text
    const char* expected;  // the words read
    bool femaleVoice;      // the first speech chunk keeps the block's voice
  };
  const Case cases[] = {{"Good ", "morning class Thank you very much", true},
                        {"Where is ", "Thank you very much", false},
                        {"Thank ", "you very much", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    chunks.clear();
    words.clear();
    QString range;
    ASSERT_TRUE(frame->IE->FindTextNoSel(0, QString::fromUtf8(c.after), range));
    int left = 0;
    int right = 0;
    ASSERT_TRUE(TIECommon::ParseRange(range, left, right));
    ASSERT_TRUE(frame->IE->SetCurPos(right));
    Read();
    QStringList read;
    for (const Word_Struct& w : Selected()) read << w.word;
    EXPECT_EQ(read.join(QLatin1Char(' ')), QString::fromUtf8(c.expected));
    const auto speech = std::find_if(chunks.begin(), chunks.end(),
                                     [](const Chunk_Struct& chunk) { return chunk.kind == 0; });
    ASSERT_NE(speech, chunks.end());
    EXPECT_EQ(speech->text.contains(QStringLiteral("VW KATE")), c.femaleVoice)
        << speech->text.toStdString();
  }
}

TEST_F(ReadAloudFrameTest, EachRepeatPassGoesBackToTheBlock) {
  SetHtml(QStringLiteral("<p>") +
          Block(QStringLiteral("重复:2 提示=\"Again.\""),
                Block(QStringLiteral("美女"), QStringLiteral("Birds sing early."))) +
          QStringLiteral("</p><p>") + Block(QStringLiteral("美男"), QStringLiteral("Done now.")) +
          QStringLiteral("</p>"));
  Read();
  std::vector<int> birds;
  QStringList prompts;
  for (const Word_Struct& w : Selected()) {
    if (w.word == QStringLiteral("Birds")) birds.push_back(w.left);
    if (w.word == QStringLiteral("Again")) prompts << w.word;
  }
  // Three passes, each selecting the block's first word at the same place; the prompt is
  // spoken but not looked for.
  ASSERT_EQ(birds.size(), 3u);
  EXPECT_EQ(birds[1], birds[0]);
  EXPECT_EQ(birds[2], birds[0]);
  EXPECT_TRUE(prompts.isEmpty());
  EXPECT_EQ(Selected().back().word, QStringLiteral("now"));
}

// What the voice reads as words (a price, a clock time, a title, a room number, a range) is
// selected as the teacher wrote it, once, while its words are spoken.
TEST_F(ReadAloudFrameTest, NumbersMoneyAndTimesAreSelectedAsWritten) {
  SetHtml(QStringLiteral("<p>") +
          Block(QStringLiteral("美男"),
                QStringLiteral("Ms. Green paid $15.50 at 11:00 a.m. in Room 302, pages 1-3.")) +
          QStringLiteral("</p><p>") +
          Block(QStringLiteral("中女"), QStringLiteral("票价¥12.50，8:30开始。")) +
          QStringLiteral("</p>"));
  const PageText_Struct page(Html());
  ASSERT_TRUE(frame->IE->SetCurPos(0));
  Read();
  QStringList read;
  for (const Word_Struct& w : Selected()) {
    EXPECT_EQ(w.selectedText, w.word);
    EXPECT_EQ(page.units.mid(w.left, w.right - w.left), w.word);
    if (read.isEmpty() || read.back() != w.word) read << w.word;
  }
  EXPECT_EQ(read.join(QLatin1Char('|')),
            QStringLiteral("Ms.|Green|paid|$15.50|at|11:00 a.m.|in|Room|302|pages|1|-|3|"
                           "票|价|¥12.50|8:30|开|始"));
}

TEST_F(ReadAloudFrameTest, TrackingOffChangesNoSelection) {
  ASSERT_TRUE(frame->OpenDocument(Sample(QStringLiteral("01 短对话/周末计划.vqtts"))));
  frame->ReadPosCheck->setChecked(false);
  Select(QStringLiteral("this weekend"));
  Read();
  EXPECT_TRUE(words.empty());
  EXPECT_FALSE(chunks.empty());
  QString text;
  ASSERT_TRUE(frame->IE->GetSelText(text));
  EXPECT_EQ(text, QStringLiteral("this weekend"));
}

TEST_F(ReadAloudRealTimeTest, StopDuringAPauseClosesTheCountdownAndNothingMorePlays) {
  closePauses = false;
  SetHtml(QStringLiteral("<p>") + Block(QStringLiteral("美女"), QStringLiteral("Hello there.")) +
          Mark(QStringLiteral("停顿:0.8秒")) +
          Block(QStringLiteral("美男"), QStringLiteral("Goodbye now.")) + QStringLiteral("</p>"));
  frame->SpeakBtnPress();
  ASSERT_TRUE(WaitFor([&] { return FadeShowfrm()->isVisible(); }, 20000));
  EXPECT_EQ(Caption(), QStringLiteral("停止"));
  QTest::mouseClick(frame->SpeakBtn, Qt::LeftButton);
  EXPECT_FALSE(FadeShowfrm()->isVisible());
  EXPECT_EQ(Caption(), QStringLiteral("朗读"));
  EXPECT_FALSE(frame->Reading());
  const std::size_t started = chunks.size();
  QTest::qWait(1500);
  EXPECT_EQ(chunks.size(), started);
  for (const Word_Struct& w : words) EXPECT_NE(w.word, QStringLiteral("Goodbye"));
}

TEST_F(ReadAloudFrameTest, AClipPlaysThroughThePanelAndTheReadingGoesOnAtItsEnd) {
  ASSERT_NE(frame->PlayPanel, nullptr);
  const int id = AddClip(test::TonePcm(3 * 44100));
  SetHtml(QStringLiteral("<p>") + Block(QStringLiteral("美女"), QStringLiteral("Listen to this.")) +
          Mark(QStringLiteral("原声") + ClipIcon(id)) + QStringLiteral("A short tone") +
          Mark(QStringLiteral("/原声")) +
          Block(QStringLiteral("美男"), QStringLiteral("That was all.")) + QStringLiteral("</p>"));
  Read();
  std::vector<int> kinds;
  for (const Chunk_Struct& c : chunks) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<int>{0, id, 0}));
  ASSERT_EQ(frame->PlayPanel->Model().ClipCount(), 1);
  EXPECT_EQ(frame->PlayPanel->Model().Clips().Item(0)->Data, test::TonePcm(3 * 44100));
  EXPECT_TRUE(frame->DebugMemo->toPlainText().contains(QStringLiteral("PlayEndMsg")));
  // The transcript is selected while its clip plays, and the reading goes on after it.
  QStringList read;
  for (const Word_Struct& w : Selected()) read << w.word;
  EXPECT_EQ(read.join(QLatin1Char('|')),
            QStringLiteral("Listen|to|this|A short tone|That|was|all"));
}

TEST_F(ReadAloudFrameTest, PlayOnThePanelEndsTheReadingAfterTheCurrentChunk) {
  const int id = AddClip(test::TonePcm(4 * 44100));
  SetHtml(QStringLiteral("<p>") + Mark(QStringLiteral("原声") + ClipIcon(id)) +
          Mark(QStringLiteral("/原声")) +
          Block(QStringLiteral("美男"), QStringLiteral("Not read.")) + QStringLiteral("</p>"));
  frame->SpeakBtnPress();
  ASSERT_TRUE(WaitFor([&] { return frame->PlayPanel->Model().ShowsPauseGlyph(); }));
  QTest::mouseClick(frame->PlayPanel->PlayPauseBtn, Qt::LeftButton);  // pause
  QTest::mouseClick(frame->PlayPanel->PlayPauseBtn, Qt::LeftButton);  // play again
  ASSERT_TRUE(WaitFor([&] { return !frame->PlayPanel->Model().ShowsPauseGlyph(); }, 20000));
  QTest::qWait(300);
  EXPECT_EQ(chunks.size(), 1u);
}

// Stop, Clear and opening another document leave the reading at once, also in the middle of a
// long passage; the engine stops speaking.
TEST_F(ReadAloudRealTimeTest, StopClearAndOpeningEndTheReading) {
  const QString passage = QStringLiteral(
      "The school library opens at eight in the morning and closes at nine in the evening. ");
  const QString html = QStringLiteral("<p>") + Block(QStringLiteral("美女"), passage.repeated(3)) +
                       QStringLiteral("</p><p>") +
                       Block(QStringLiteral("美男"), QStringLiteral("Never reached.")) +
                       QStringLiteral("</p>");
  const QString other = Q(documents.Path("other.vqtts"));
  {
    TVQTTSRes document;
    ASSERT_TRUE(document.SaveToFile(u"<p>Another script.</p>", other.toStdString()));
  }
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"stop", [&] { QTest::mouseClick(frame->SpeakBtn, Qt::LeftButton); }},
      {"clear", [&] { frame->ClearBtnClick(); }},
      {"open", [&] { ASSERT_TRUE(frame->OpenDocument(other)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetHtml(html);
    frame->SetModified(false);
    chunks.clear();
    words.clear();
    frame->SpeakBtnPress();
    ASSERT_TRUE(WaitFor([&] { return Selected().size() >= 3; }, 20000));
    c.leave();
    EXPECT_EQ(Caption(), QStringLiteral("朗读"));
    ASSERT_TRUE(WaitFor([&] { return !frame->Reading(); }, 5000));
    const std::size_t followed = words.size();
    QTest::qWait(500);
    EXPECT_LE(words.size(), followed + 1);  // at most a word already on its way
    EXPECT_EQ(chunks.size(), 1u);
    EXPECT_FALSE(frame->Speech().Engine()->Status().Speaking);
  }
}

// Closing the window in the middle of a reading: the reading stops and the window goes.
TEST(ReadAloudWindowTest, ClosingTheWindowEndsTheReading) {
  test::TTempFolder program;
  test::TTempFolder home;
  test::TTempFolder runtime;
  const QString programFolder = Q(program.Path());
  for (const char* name : {"SysRes/audio.gif", "SysRes/music.gif", "DemoPack.zid", "Info.html"})
    test::CopyFromProgramFolder(QString::fromLatin1(name), programFolder);
  test::TDialogAnswers dialogs;
  ShellSetup_Struct setup;
  setup.ProgramPath = QStringLiteral(VQTTS_PROGRAM_DIR "/VQTTS");
  setup.ProgramFolder = programFolder;
  setup.DataHome = Q(home.Path());
  setup.LockFolder = Q(runtime.Path());
  setup.RefreshFileTypeCaches = false;
  setup.CodecReady = [] { return true; };
  setup.StartProgram = [](const QString&) { return true; };
  setup.Terminate = [] {};
  setup.OpenPage = [](const QUrl&) {};
  auto window = std::make_unique<TVQTTSfrm>(setup);
  TTTSFrame* frame = window->Frame();
  frame->SetSpeechDeviceFactory(test::NullSpeechDevices());
  window->show();
  window->FirstActivation();
  ASSERT_TRUE(frame->IE->LoadEditorPage());
  ASSERT_EQ(
      frame->IE->SetDocumentHtml(
          QStringLiteral("<p>") +
          Block(QStringLiteral("美女"),
                QStringLiteral("One two three four five six seven eight nine ten. ").repeated(20)) +
          QStringLiteral("</p>")),
      0);
  ASSERT_TRUE(frame->IE->SetCurPos(0));
  int followed = 0;
  QObject::connect(frame, &TTTSFrame::WordFollowed, [&] { ++followed; });
  frame->SpeakBtnPress();
  ASSERT_TRUE(WaitFor([&] { return followed >= 2; }, 20000));
  frame->SetModified(false);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(frame->Reading());
  EXPECT_FALSE(frame->Speech().Engine()->Status().Speaking);
  window.reset();
}

}  // namespace
}  // namespace vqtts

namespace vqtts {
namespace {

// The bottom panel as a teacher meets it: its controls with their captions and starting values,
// the whole row inside the 1016-pixel window, and F5 reading and stopping from the editor.
TEST_F(ReadAloudRealTimeTest, SpeechPanelFitsTheWindowAndF5ReadsAndStops) {
  EXPECT_EQ(frame->TTSGroup->title(), QStringLiteral("TTS设置"));
  EXPECT_EQ(frame->SoundGroup->title(), QStringLiteral("原声播放"));
  EXPECT_EQ(frame->SpeedBar->minimum(), -10);
  EXPECT_EQ(frame->SpeedBar->maximum(), 10);
  EXPECT_EQ(frame->SpeedBar->value(), -3);
  EXPECT_EQ(frame->VolumeBar->maximum(), 100);
  EXPECT_EQ(frame->VolumeBar->value(), 70);
  EXPECT_TRUE(frame->ReadPosCheck->isChecked());
  EXPECT_EQ(frame->ReadPosCheck->text(), QStringLiteral("光标追踪"));
  EXPECT_EQ(Caption(), QStringLiteral("朗读"));
  EXPECT_TRUE(frame->SpeakBtn->toolTip().contains(QStringLiteral("F5")));
  ASSERT_NE(frame->PlayPanel, nullptr);
  EXPECT_FALSE(frame->PlayPanel->ExportBtn->isVisible());
  // The voice list in its fixed order, the first chosen; the engine follows the controls.
  ASSERT_GE(frame->SpeakerCombo->count(), 1);
  EXPECT_EQ(frame->SpeakerCombo->itemText(0), QStringLiteral("美语 男声"));
  EXPECT_EQ(frame->SpeakerCombo->currentIndex(), 0);
  frame->SpeedBar->setValue(4);
  frame->VolumeBar->setValue(35);
  EXPECT_EQ(frame->Speech().Engine()->Rate(), 4);
  EXPECT_EQ(frame->Speech().Engine()->Volume(), 35);
  if (frame->SpeakerCombo->count() > 1) {
    frame->SpeakerCombo->setCurrentIndex(1);
    EXPECT_EQ(frame->Speech().SelectedSpeaker(), 1);
  }

  frame->resize(1016, 620);
  QTest::qWait(50);
  for (QWidget* part :
       {static_cast<QWidget*>(frame->TTSGroup), static_cast<QWidget*>(frame->SpeakBtn),
        static_cast<QWidget*>(frame->SoundGroup)}) {
    const QRect area(part->mapTo(frame.get(), QPoint(0, 0)), part->size());
    EXPECT_LE(area.right(), 1016) << part->objectName().toStdString();
    EXPECT_GE(part->width(), part->minimumSizeHint().width()) << part->objectName().toStdString();
  }
  EXPECT_GE(frame->PlayPanel->TrackBar->width(), 60);

  ASSERT_EQ(frame->IE->SetDocumentHtml(QStringLiteral("<p>") +
                                       QStringLiteral("One two three four five. ").repeated(8) +
                                       QStringLiteral("</p>")),
            0);
  ASSERT_TRUE(frame->IE->SetCurPos(0));
  frame->IE->setFocus();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_F5);
  ASSERT_TRUE(WaitFor([&] { return Selected().size() >= 2; }, 20000));
  EXPECT_EQ(Caption(), QStringLiteral("停止"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  EXPECT_EQ(Caption(), QStringLiteral("朗读"));
  EXPECT_TRUE(WaitFor([&] { return !frame->Reading(); }, 5000));
}

// A machine without the voices is told when the frame starts, not at the first reading.
class VoicesMissingTest : public test::FrameTest {
 protected:
  VoicesMissingTest() {
    QFile ini(Q(dataFolder.Path()) + QStringLiteral("/Voices.ini"));
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[VW PAUL]\nInstalled=0\n[VW KATE]\nInstalled=0\n"
        "[VW Liang]\nInstalled=0\n[VW LILY]\nInstalled=0\n");
    test::WhenModal([this](QWidget* modal) {
      prompts << modal->metaObject()->className();
      modal->close();
    });
  }
  QStringList prompts;
};

TEST_F(VoicesMissingTest, ThePromptShowsAtStart) {
  ASSERT_TRUE(WaitFor([&] { return !prompts.isEmpty(); }, 10000));
  EXPECT_EQ(prompts, QStringList{QStringLiteral("vqtts::TTTSErrorPromptfrm")});
  EXPECT_EQ(frame->SpeakerCombo->count(), 0);
  EXPECT_EQ(opened.size(), 1);  // the voices' download page
}

}  // namespace
}  // namespace vqtts
