/*
 * Tests TSegmenter, which turns editor HTML holding escaped marks and audio icons into a
 * TPlayChunkList of speech, pause and clip chunks. Mark and Icon build the HTML the way the
 * expected output shows the editor writes it: an escaped angle-bracket keyword wrapped in a span,
 * and an image whose name and double-click call carry the clip id. Each Segment call clears the
 * list and builds a fresh segmenter over a voice host and a clip predicate that accepts only ids 3
 * and 8. It also records whether the output was truncated. ExpectChunks checks each field the
 * segmenter sets, and checks that the jump and reserved fields stay -1.
 */
#include "speech/segmenter.h"

#include <set>

#include <gtest/gtest.h>

#include "editor/html_text.h"

namespace vqtts {
namespace {

// These are the exact voice tags the segmenter is expected to write for the male and female marks
// used below.
constexpr std::u16string_view kPaul = u"<voice required=\"Gender=male;Name=VW PAUL\">";
constexpr std::u16string_view kKate = u"<voice required=\"Gender=female;Name=VW KATE\">";

std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

// Example: Icon(u"audio", 5) gives an image named audio img_5 whose double-click passes "5"; the
// segmenter reads the clip id from this HTML.
std::u16string Icon(std::u16string_view kind, int id) {
  const std::u16string n = DecimalText(id);
  return u"<img src=\"/d/SysRes/" + std::u16string(kind) + u".gif\" name=\"" + std::u16string(kind) +
         u"img_" + n + u"\" ondblclick=window.external.iecall(\"Audio\",\"" + n + u"\")>";
}

// What a chunk must be, in the fields the segmenter sets.
struct Expected {
  std::int32_t kind;
  std::u16string text;
  std::int32_t pauseMs = 0;
  // Tracked defaults to 1; only prompt chunks inside a repeat are expected with 0.
  std::uint8_t tracked = 1;
  // Comma-separated list of the chunk indices where each repetition begins; empty except on a
  // repeat's first chunk.
  std::string repeatStarts;
};

Expected Speech(std::u16string text, std::uint8_t tracked = 1, std::string starts = {}) {
  return {kSpeechChunk, std::move(text), 0, tracked, std::move(starts)};
}
Expected Pause(std::int32_t ms) { return {kPauseChunk, u"", ms, 1, {}}; }
// A clip chunk's kind is the clip id itself, and its text is the transcript, if any.
Expected Clip(std::int32_t id, std::u16string transcript) { return {id, std::move(transcript), 0, 1, {}}; }

// The voice host knows only the names given; status keeps the last text set, starting from a value
// that shows whether Segment overwrote it.
class TTestVoices final : public TVoiceHost {
 public:
  explicit TTestVoices(std::set<std::string> voices) : m_voices(std::move(voices)) {}
  bool HasVoice(std::string_view name) const override { return m_voices.count(std::string(name)) > 0; }
  void SetStatusText(std::string_view text) override { status = text; }
  std::string status = "old status";

 private:
  std::set<std::string> m_voices;
};

class SegmenterTest : public ::testing::Test {
 protected:
  void Segment(std::u16string_view html, TVoiceHost& voices = AllVoicesPresent()) {
    list.Clear();
    // Only clips 3 and 8 count as present, so audio 5 and audio 9 below exercise the missing-clip
    // paths.
    TSegmenter segmenter(list, voices, [](std::int32_t id) { return id == 3 || id == 8; });
    segmenter.Segment(html);
    truncated = segmenter.Truncated();
  }
  void ExpectChunks(const std::vector<Expected>& expected) {
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < list.Count(); ++i) {
      const _PlayChunk_Struct& chunk = *list.Item(i);
      const Expected& want = expected[static_cast<std::size_t>(i)];
      EXPECT_EQ(chunk.Kind, want.kind) << "chunk " << i;
      EXPECT_EQ(WideToUtf8(chunk.Text), WideToUtf8(want.text)) << "chunk " << i;
      EXPECT_EQ(chunk.PauseMs, want.pauseMs) << "chunk " << i;
      EXPECT_EQ(chunk.Tracked, want.tracked) << "chunk " << i;
      EXPECT_EQ(chunk.RepeatStarts, want.repeatStarts) << "chunk " << i;
      EXPECT_EQ(chunk.JumpPosition, -1);
      EXPECT_EQ(chunk.Reserved, -1);
      EXPECT_EQ(chunk.JumpRangeIndex, -1);
    }
  }
  TPlayChunkList list;
  bool truncated = false;
};

// Trace: a pause inside a voice mark splits the speech and re-wraps each side in the voice tag.
// Repeat count 1 with a prompt gives chunks 3 to 5: the passage, the untracked prompt, then the
// passage again. The "5" records that the repetition starts at chunk 5, after the prompt.
TEST_F(SegmenterTest, WorkedExample) {
  Segment(Mark(u"美男") + u"Hello, " + Mark(u"停顿:1.5秒") + u"Tom." + Mark(u"/美男") +
          Mark(u"重复:1 提示=\"Again\"") + u"Bye." + Mark(u"/重复"));
  ExpectChunks({
      Speech(std::u16string(kPaul) + u"Hello, </voice>"),
      Pause(1500),
      Speech(std::u16string(kPaul) + u"Tom.</voice>"),
      Speech(u"Bye.", 1, "5"),
      Speech(u"Again", 0),
      Speech(u"Bye."),
  });
  EXPECT_FALSE(truncated);
}

// Questions, notes, nbsp-only paragraphs, pictures and an absent clip produce no chunks at all.
TEST_F(SegmenterTest, NothingToSpeak) {
  for (const std::u16string& html :
       {std::u16string(), Mark(u"试题") + u"1. Why?<br>A. B." + Mark(u"/试题"),
        u"<p>&nbsp;</p>" + Mark(u"注释") + u"for the teacher" + Mark(u"/注释") + u"<br>",
        u"<img src=\"x.jpg\" name=\"jpgimg_3\">" + Icon(u"audio", 5)}) {
    Segment(html);
    EXPECT_EQ(list.Count(), 0) << WideToUtf8(html);
  }
}

TEST_F(SegmenterTest, RepeatCounts) {
  // A count of 0 plays the passage once with no repeat starts, and an empty prompt adds no chunk.
  Segment(Mark(u"重复:0 提示=\"\"") + u"Once." + Mark(u"/重复"));
  ExpectChunks({Speech(u"Once.")});
  Segment(u"Go." + Mark(u"重复:2") + u"Twice " + Mark(u"停顿:1秒") + u"more." + Mark(u"/重复"));
  // Count 2 plays three times. Without a prompt, the repetitions begin at chunks 4 and 7, and the
  // pause inside is copied into each one. The trailing space of "Twice " is trimmed.
  ExpectChunks({Speech(u"Go."), Speech(u"Twice", 1, "4,7"), Pause(1000), Speech(u"more."),
                Speech(u"Twice"), Pause(1000), Speech(u"more."), Speech(u"Twice"), Pause(1000),
                Speech(u"more.")});
}

TEST_F(SegmenterTest, RepeatWithoutClosingRunsToTheEnd) {
  Segment(Mark(u"重复:1 提示='Once more'") + u"A<br>B");
  // The line break becomes CRLF, and the unclosed repeat covers everything to the end of the text.
  ExpectChunks({Speech(u"A\r\nB", 1, "2"), Speech(u"Once more", 0), Speech(u"A\r\nB")});
}

TEST_F(SegmenterTest, PausesAndClips) {
  Segment(Mark(u"停顿:2.0秒") + u"Start." + Mark(u"停顿:1秒") + u" &nbsp; " + Mark(u"停顿:0.5秒"));
  // An nbsp-only stretch between two pauses produces no speech chunk, so the pauses follow each
  // other directly.
  ExpectChunks({Pause(2000), Speech(u"Start."), Pause(1000), Pause(500)});

  Segment(Icon(u"music", 8) + u"After the music.");
  ExpectChunks({Clip(8, u""), Speech(u"After the music.")});

  Segment(u"Hear this: " + Mark(u"原声" + Icon(u"audio", 3)) + u"Good <b>morning</b>." +
          Mark(u"/原声") + u"Then&nbsp;this: &lt;<span class=\"LM\">原声</span>" + Icon(u"audio", 9) +
          u"&gt;Spoken instead." + Mark(u"/原声"));
  // A present clip (3) inside an original-sound mark takes the enclosed text, stripped of markup,
  // as its transcript. An absent clip (9) leaves that text to be spoken instead.
  ExpectChunks({Speech(u"Hear this:"), Clip(3, u"Good morning."), Speech(u"Then this:"),
                Speech(u"Spoken instead.")});
}

TEST_F(SegmenterTest, SpecialMarksInsideAVoiceBlock) {
  Segment(Mark(u"美女") + u"Spell " + Mark(u"拼读") + u"ABC" + Mark(u"/拼读") + Mark(u"/美女"));
  // Inside a voice block, the spell mark becomes a SAPI spell element within the voice tag, not a
  // separate chunk.
  ExpectChunks({Speech(std::u16string(kKate) + u"Spell <spell>ABC</spell></voice>")});
  Segment(Mark(u"年月日") + u"2024-05-12" + Mark(u"/年月日") + u" " + Mark(u"年") + u"1999" +
          Mark(u"/年"));
  ExpectChunks({Speech(u"<context ID = \"date_ymd\">2024-05-12</context> "
                       u"<context ID = \"date_year\">1999</context>")});
}

TEST_F(SegmenterTest, UnknownMarksAreSilent) {
  Segment(u"a " + Mark(u"美男 ") + u"b &lt;Name&gt; c");
  // An unrecognised mark, including a known keyword with a trailing space, is removed without
  // leaving text behind, which leaves two spaces between b and c.
  ExpectChunks({Speech(u"a b  c")});
}

TEST_F(SegmenterTest, MissingVoiceSpeaksWithoutVoiceTagsAndSaysSo) {
  TTestVoices voices({"美语 男声"});
  Segment(Mark(u"男") + u"Hi." + Mark(u"/男") + Mark(u"中女") + u"你好" + Mark(u"/中女"), voices);
  // The missing female voice's text is kept but spoken without a voice tag, and the status names
  // the missing voice.
  ExpectChunks({Speech(std::u16string(kPaul) + u"Hi.</voice>你好")});
  EXPECT_EQ(voices.status, "中文女声未找到！");
  Segment(u"x", voices);
  // A later segmentation with nothing missing clears the status to empty.
  EXPECT_EQ(voices.status, "");
}

TEST_F(SegmenterTest, SplitAtPausesReopensOpenTags) {
  TSegmenter segmenter(list, AllVoicesPresent(), nullptr);
  // A pause closes the open tags for its chunk and reopens them in the next. Tags the segmenter
  // does not track, such as <b>, are not closed.
  segmenter.SplitAtPauses(u"<voice a><spell>AB<停顿:1秒>CD</spell></voice><停顿:2秒><b>x");
  ExpectChunks({Speech(u"<voice a><spell>AB</voice></spell>"), Pause(1000),
                Speech(u"<voice a><spell>CD</spell></voice>"), Pause(2000), Speech(u"<b>x")});
  list.Clear();
  segmenter.SplitAtPauses(u"<context x>1<停顿:1秒>2<停顿:3秒></context>");
  // Text after the last pause still gets a chunk, even when only the closing tags are left.
  ExpectChunks({Speech(u"<context x>1</context>"), Pause(1000), Speech(u"<context x>2</context>"),
                Pause(3000), Speech(u"<context x></context>")});
}

TEST_F(SegmenterTest, HostileRepeatsEnd) {
  // A huge repeat count is cut off. The flag is set, but text after the repeat still ends the
  // list.
  Segment(Mark(u"重复:2000000000 提示=\"again\"") + u"x" + Mark(u"/重复") + u"tail");
  EXPECT_TRUE(truncated);
  EXPECT_GT(list.Count(), 1000);
  EXPECT_EQ(list.Item(list.Count() - 1)->Text, u"tail");

  std::u16string nested;
  // Two hundred unclosed nested repeats would multiply without bound, so the output is truncated
  // here too.
  for (int i = 0; i < 200; ++i) nested += Mark(u"重复:9");
  Segment(nested + u"deep");
  EXPECT_TRUE(truncated);
}

TEST(TranslateSpecialMarks, ReplacesInListOrder) {
  EXPECT_EQ(TranslateSpecialMarks(u"<月日年>5/12/24</月日年> <名词>record</名词>"),
            u"<context ID = \"date_mdy\">5/12/24</context> <partofsp part=\"noun\">record</partofsp>");
  // A mark with a space before the bracket is left untouched.
  EXPECT_EQ(TranslateSpecialMarks(u"no marks <年 >"), u"no marks <年 >");
}

}  // namespace
}  // namespace vqtts
