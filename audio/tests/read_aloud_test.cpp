// Reading a script aloud with the real parts: the speech engine on the null device, the play panel
// model on the sound engine (null device), a timer countdown, and the editor operations over the
// script's HTML; everything handed to the test's own task loop as the desktop program's event loop
// would.

#include "speech/read_aloud.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/task_loop.h"
#include "Common/tests/temp_folder.h"
#include "audio/device_null.h"
#include "audio/play_panel_model.h"
#include "audio/read_aloud_clips.h"
#include "audio/sound_engine.h"
#include "audio/speech_device.h"
#include "audio/tests/sound_test_support.h"
#include "editor/html_text.h"
#include "speech/headless_read_aloud.h"
#include "speech/speech_state.h"
#include "speech/text_editor_model.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

std::u16string Icon(std::u16string_view kind, int id) {
  const std::u16string n = DecimalText(id);
  return u"<img src=\"/d/SysRes/" + std::u16string(kind) + u".gif\" name=\"" +
         std::u16string(kind) + u"img_" + n + u"\">";
}

struct Followed {
  std::string word;
  bool selected;
  int start;  // the selection's start after the follow
};

class ReadAloud : public ::testing::Test {
 protected:
  void SetUp() override {
    NullAudioOptions_Struct speechOptions;
    speechOptions.Speed = 40;
    speechBackend = std::make_unique<TNullAudioBackend>(std::move(speechOptions));
    speech = std::make_unique<TSpeechState>(
        prompter,
        [this] { return std::make_unique<TSpeechRingDevice>(speechBackend->OpenOutput()); },
        program.Path(), data.Path());
    speech->InitSpeech();
    ASSERT_FALSE(speech->CheckSpeechReady());

    NullAudioOptions_Struct soundOptions;
    soundOptions.Speed = 40;
    soundOptions.PlayTap = [log = played](std::span<const std::uint8_t> bytes) {
      log->Append(bytes);
    };
    sound = std::make_unique<TSound>(std::make_unique<TNullAudioBackend>(std::move(soundOptions)),
                                     false, std::make_unique<audiocompress>(test::BuiltCodec()));
    // The engine's end of data comes on its worker; the panel hears of it on the loop's thread.
    panel = std::make_unique<TPlayPanelModel>(
        *sound, [this] { loop.Post([this] { panel->PlayFinished(); }); });
    panel->SetVolumeLevel(5);
    clips = std::make_unique<TPlayPanelClipPlayer>(*panel);
    countDown = std::make_unique<TTimerCountDown>(loop);
    host = std::make_unique<TLoopReadAloudHost>(loop);
    editor = std::make_unique<TTextEditorModel>();
    reader = std::make_unique<TReadAloud>(*speech, resources, *editor, *clips, *countDown, *host);
    editor->SetJudge([this](std::string_view content) { return reader->JudgeRange(content); });
    clips->Connect(*reader);
    host->OnChunk = [this](int index, const _PlayChunk_Struct& chunk) {
      started.push_back(index);
      startedAt.push_back(Clock::now());
      kinds.push_back(chunk.Kind);
    };
    host->OnWord = [this](std::u16string_view word, bool selected) {
      followed.push_back({WideToUtf8(word), selected, editor->SelectionStart()});
    };
  }

  void TearDown() override {
    reader.reset();
    panel.reset();
    sound.reset();
    speech.reset();
  }

  void AddClip(int id, std::vector<std::uint8_t> bytes) {
    auto clip = std::make_unique<ResLink_Struct>();
    clip->EncodeName = "WAV22K1C16B";
    clip->Data = std::move(bytes);
    ASSERT_TRUE(resources.PutResource(std::move(clip), id));
  }

  bool RunUntilEnded(int endings = 1) {
    return loop.RunUntil([&] { return host->Endings >= endings; }, 30000);
  }
  // Lets whatever might still come in come in.
  void Settle() {
    loop.RunUntil([] { return false; }, 400);
  }

  // The first position of text in the editor.
  int PositionOf(std::u16string_view text) {
    std::string found;
    int left = -1;
    int right = -1;
    editor->FindTextNoSel(0, text, found);
    ParseEditorRange(found, left, right);
    return left;
  }

  std::vector<std::string> SelectedWords() const {
    std::vector<std::string> words;
    for (const Followed& f : followed) {
      if (f.selected) words.push_back(f.word);
    }
    return words;
  }

  test::TTempFolder program;
  test::TTempFolder data;
  test::TKeptMessages messages;
  TReporterSpeechPrompter prompter;
  TTaskLoop loop;
  std::shared_ptr<test::TPlayLog> played = std::make_shared<test::TPlayLog>();
  std::unique_ptr<TNullAudioBackend> speechBackend;
  std::unique_ptr<TSpeechState> speech;
  std::unique_ptr<TSound> sound;
  std::unique_ptr<TPlayPanelModel> panel;
  std::unique_ptr<TPlayPanelClipPlayer> clips;
  std::unique_ptr<TTimerCountDown> countDown;
  std::unique_ptr<TLoopReadAloudHost> host;
  std::unique_ptr<TTextEditorModel> editor;
  TVQTTSRes resources{"document pass", "stream pass"};
  std::unique_ptr<TReadAloud> reader;
  std::vector<int> started;
  std::vector<Clock::time_point> startedAt;
  std::vector<std::int32_t> kinds;
  std::vector<Followed> followed;
};

TEST_F(ReadAloud, PlaysSpeechAPauseAClipAndARepeatInOrderAndEndsOnce) {
  const std::vector<std::uint8_t> music = test::PatternPcm(22050, 5);
  AddClip(1, music);
  editor->SetHtml(u"Good morning." + Mark(u"停顿:0.3秒") + Icon(u"music", 1) +
                  Mark(u"重复:1 提示=\"Again\"") + u"Listen now." + Mark(u"/重复"));
  reader->SpeakPressed();
  EXPECT_EQ(reader->Caption(), "停止");
  ASSERT_TRUE(RunUntilEnded());
  Settle();

  // Speech, the pause, the clip, the block, the prompt, the block again; then the end, once.
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{0, -1, 1, 0, 0, 0}));
  EXPECT_EQ(host->Endings, 1);
  EXPECT_EQ(reader->Caption(), "朗读");
  EXPECT_EQ(host->Caption, "朗读");
  EXPECT_FALSE(reader->Reading());
  ASSERT_EQ(startedAt.size(), 6u);
  EXPECT_GE(startedAt[2] - startedAt[1], 290ms);  // the countdown ran its 0.3 s
  // The clip played whole.
  const std::vector<std::uint8_t> bytes = played->Bytes();
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), music.begin(), music.end()), bytes.end());
  EXPECT_NE(std::find(host->Diagnostics.begin(), host->Diagnostics.end(), "PlayEndMsg"),
            host->Diagnostics.end());

  // Each word selected where it is; the second pass jumps back to the block; the prompt,
  // which is not in the document, selects nothing; nothing in the marks is selected.
  EXPECT_EQ(SelectedWords(),
            (std::vector<std::string>{"Good", "morning", "Listen", "now", "Listen", "now"}));
  std::vector<int> starts;
  for (const Followed& f : followed) {
    if (f.selected) starts.push_back(f.start);
  }
  const int listen = PositionOf(u"Listen");
  const int now = PositionOf(u"now.");
  EXPECT_EQ(starts, (std::vector<int>{0, 5, listen, now, listen, now}));
  // Reading ends with the selection as it was before.
  EXPECT_EQ(editor->SelectionStart(), 0);
  EXPECT_EQ(editor->SelectionEnd(), 0);
}

TEST_F(ReadAloud, WordsInsideMarksAndUnspokenBlocksAreNotSelected) {
  // "PAUL" is in the question block and in the voice mark; only the spoken one is selected.
  editor->SetHtml(Mark(u"试题") + u"Who is Paul?" + Mark(u"/试题") + Mark(u"美男") +
                  u"Paul is here." + Mark(u"/美男"));
  reader->SpeakPressed();
  ASSERT_TRUE(RunUntilEnded());
  // The whole question block is one range; each voice mark is one.
  ASSERT_EQ(reader->MarkRanges().size(), 3u);
  EXPECT_EQ(reader->MarkRanges()[0].Start, 0);
  EXPECT_EQ(reader->MarkRanges()[0].End, 21);
  EXPECT_EQ(reader->MarkRanges()[1].Start, 21);
  EXPECT_EQ(reader->MarkRanges()[1].End, 25);
  EXPECT_EQ(reader->MarkRanges()[2].Start, 38);
  EXPECT_EQ(reader->MarkRanges()[2].End, 43);
  ASSERT_FALSE(followed.empty());
  EXPECT_EQ(followed[0].word, "Paul");
  EXPECT_TRUE(followed[0].selected);
  EXPECT_EQ(followed[0].start, 25);
  EXPECT_EQ(SelectedWords(), (std::vector<std::string>{"Paul", "is", "here"}));
}

TEST_F(ReadAloud, WithASelectionOnlyTheSelectionIsReadAndItIsRestoredAtTheEnd) {
  editor->SetHtml(u"Never this." + Mark(u"停顿:0.05秒") + u"Good morning." + Mark(u"停顿:0.05秒") +
                  u"Nor this.");
  const int from = PositionOf(u"Good");
  const int to = PositionOf(u"Nor") - 1;  // the second pause mark included
  editor->Select(from, to);
  reader->SpeakPressed();
  ASSERT_TRUE(RunUntilEnded());
  Settle();
  EXPECT_EQ(started, (std::vector<int>{0, 1}));
  ASSERT_EQ(reader->Chunks().Count(), 2);
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{0, -1}));
  EXPECT_EQ(SelectedWords(), (std::vector<std::string>{"Good", "morning"}));
  EXPECT_EQ(editor->SelectionStart(), from);
  EXPECT_EQ(editor->SelectionEnd(), to);
  EXPECT_EQ(host->Endings, 1);
}

TEST_F(ReadAloud, WithoutCursorTrackingReadingStillAdvances) {
  host->ReadPos = false;
  editor->SetHtml(u"One two." + Mark(u"停顿:0.05秒") + u"Three.");
  reader->SpeakPressed();
  ASSERT_TRUE(RunUntilEnded());
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(followed.empty());
  EXPECT_EQ(editor->SelectionStart(), 0);
}

TEST_F(ReadAloud, StoppingDuringAPauseClosesTheCountdownAndPlaysNothingMore) {
  editor->SetHtml(u"Hello." + Mark(u"停顿:2秒") + u"Never spoken.");
  reader->SpeakPressed();
  ASSERT_TRUE(loop.RunUntil([&] { return started.size() == 2; }, 20000));
  EXPECT_TRUE(countDown->Showing());
  EXPECT_EQ(reader->Caption(), "停止");
  reader->SpeakPressed();  // "停止"
  EXPECT_FALSE(countDown->Showing());
  EXPECT_EQ(reader->Caption(), "朗读");
  EXPECT_EQ(reader->Chunks().Count(), 0);
  loop.RunUntil([] { return false; }, 2500);
  EXPECT_EQ(started, (std::vector<int>{0, 1}));
  EXPECT_EQ(host->Endings, 1);
}

// A stop followed at once by a new start from the top: the end of the purged stream, which comes
// while the new start is being prepared, ends the old reading only; the new one plays its chunks
// in order, each once.
TEST_F(ReadAloud, AStopAndANewStartAreNotUpsetByThePurgedStream) {
  editor->SetHtml(u"Please listen carefully to the first conversation between two students." +
                  Mark(u"停顿:0.05秒") + u"Now answer.");
  reader->SpeakPressed();
  ASSERT_TRUE(loop.RunUntil([&] { return !followed.empty(); }, 20000));
  reader->SpeakPressed();  // stop
  EXPECT_EQ(host->Endings, 1);
  editor->SetCurPos(0);  // the followed word is selected; read from the top, not just it
  reader->SpeakPressed();
  ASSERT_TRUE(RunUntilEnded(2));
  Settle();
  EXPECT_EQ(started, (std::vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(host->Endings, 2);
  EXPECT_EQ(reader->Caption(), "朗读");
}

// The same when the new reading starts with a pause, so no new speech stream starts before the
// purged stream's end comes in: that end must not cut the countdown short.
TEST_F(ReadAloud, APurgedStreamDoesNotCutShortANewReadingThatStartsWithAPause) {
  editor->SetHtml(u"Please listen carefully to the first conversation between two students.");
  reader->SpeakPressed();
  ASSERT_TRUE(loop.RunUntil([&] { return !followed.empty(); }, 20000));
  reader->SpeakPressed();  // stop
  editor->SetHtml(Mark(u"停顿:0.5秒") + u"Now answer.");
  reader->SpeakPressed();
  ASSERT_TRUE(RunUntilEnded(2));
  Settle();
  EXPECT_EQ(started, (std::vector<int>{0, 0, 1}));
  ASSERT_EQ(startedAt.size(), 3u);
  EXPECT_GE(startedAt[2] - startedAt[1], 490ms);
  EXPECT_EQ(host->Endings, 2);
}

TEST_F(ReadAloud, ThePanelsPlayButtonEndsReadingAfterTheCurrentChunk) {
  editor->SetHtml(u"Good morning, everybody." + Mark(u"停顿:0.05秒") + u"Never spoken.");
  reader->SpeakPressed();
  ASSERT_TRUE(loop.RunUntil([&] { return !started.empty(); }, 20000));
  reader->PanelPlayPressed();
  EXPECT_FALSE(reader->ContinueFlag());
  ASSERT_TRUE(RunUntilEnded());
  Settle();
  EXPECT_EQ(started, std::vector<int>{0});
  EXPECT_EQ(reader->Caption(), "朗读");
}

TEST_F(ReadAloud, MissingClipsAreSkippedAndARefusedChunkStopsReading) {
  editor->SetHtml(Icon(u"music", 7) + u"Fine." + Mark(u"停顿:0.05秒") + Mark(u"美男") + u"A " +
                  Mark(u"重复:1") + u"b" + Mark(u"/重复") + Mark(u"/美男") + Mark(u"停顿:0.05秒") +
                  u"Never.");
  reader->SpeakPressed();
  ASSERT_TRUE(RunUntilEnded());
  Settle();
  // The icon of a clip the document lacks is no chunk; the nested mark makes SAPI XML the engine
  // refuses, and reading stops there.
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(reader->Chunks().Count(), 5);
  const std::vector<std::string> texts = messages.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "存在语音库损坏或错误标记（标记不允许嵌套）!"),
            texts.end());
  EXPECT_LT(started.back(), reader->Chunks().Count() - 1);
  EXPECT_EQ(reader->Caption(), "朗读");
  EXPECT_EQ(host->Endings, 1);
}

// The page asks about each match relative to where its search went on; the search offset keeps
// in step, and only a match that starts strictly inside a mark range is refused.
TEST_F(ReadAloud, JudgeRangeFollowsTheSearchOffsetThroughTheMarkRanges) {
  // Plain text "Hi <美女>Kate<停顿:1秒>." : ranges [3,7) and [11,18).
  editor->SetHtml(u"Hi " + Mark(u"美女") + u"Kate" + Mark(u"停顿:1秒") + u".");
  std::u16string html;
  ASSERT_TRUE(reader->GetReadingHtml(html));
  ASSERT_TRUE(reader->ComputeMarkRanges());
  ASSERT_EQ(reader->MarkRanges().size(), 2u);
  EXPECT_EQ(reader->MarkRanges()[1].Start, 11);
  EXPECT_EQ(reader->MarkRanges()[1].End, 18);
  struct Step {
    const char* match;
    const char* answer;
    int offsetAfter;
  };
  const Step steps[] = {
      {"0,2", "1", 2},   // "Hi" at 0
      {"bad", "0", 2},   // not a range: refused, the offset stays
      {"1,1", "1", 3},   // a match at the range's start is not inside it
      {"2,4", "0", 7},   // at 5, inside "<美女>"
      {"0,4", "1", 11},  // "Kate" at 7: the first range is passed
      {"3,6", "0", 17},  // at 14, inside the pause mark
      {"1,2", "1", 19},  // at 18, the end of the last range: outside
  };
  for (const Step& step : steps) {
    EXPECT_EQ(reader->JudgeRange(step.match), step.answer) << step.match;
    EXPECT_EQ(reader->SearchOffset(), step.offsetAfter) << step.match;
  }
  // Once passed, a range is not looked at again, even for an earlier position.
  EXPECT_EQ(reader->RangeIndex(), 2);
}

// Where reading starts when the cursor is inside a mark or a block.
TEST_F(ReadAloud, ReadingStartsAtTheMarkOrBlockTheCursorIsIn) {
  struct Case {
    const char* name;
    std::u16string html;
    int cursor;
    std::u16string starts;  // what the reading HTML begins with, as plain text
  };
  const std::u16string voice = u"Hi " + Mark(u"美女") + u"Kate speaks." + Mark(u"/美女") + u" End.";
  const std::u16string question = Mark(u"试题") + u"Skip me." + Mark(u"/试题") + u"Read me.";
  const std::u16string transcript =
      u"A " + Mark(u"原声" + Icon(u"audio", 1)) + u"Heard words." + Mark(u"/原声");
  const Case cases[] = {
      {"inside a mark's keyword", voice, 5, u"<美女>Kate"},
      {"inside a voice block", voice, 12, u"<美女>speaks."},
      {"inside a question block", question, 9, u"<试题>me."},
      {"inside a transcript", transcript, 10, u"<原声>"},
      {"in plain text", voice, 1, u"i <美女>"},
  };
  AddClip(1, test::PatternPcm(4410));
  for (const Case& c : cases) {
    editor->SetHtml(c.html);
    editor->SetCurPos(c.cursor);
    editor->GetCurRangePos();
    std::u16string html;
    ASSERT_TRUE(reader->GetReadingHtml(html)) << c.name;
    const std::string text = WideToUtf8(HtmlToText(html));
    EXPECT_EQ(text.substr(0, WideToUtf8(c.starts).size()), WideToUtf8(c.starts))
        << c.name << ": " << text;
  }
}

}  // namespace
}  // namespace vqtts
