// The segmenter's speech chunks, as reading aloud hands them to the engine: every one is
// accepted, and the word events cut the spoken words out of the chunk text.
#include <gtest/gtest.h>

#include "speech/segmenter.h"
#include "speech/tests/engine_test_util.h"

namespace vqtts {
namespace {

using test::U16;

// Builds a mark as the editor's HTML holds it: an escaped angle bracket pair around a span of
// class "LM" with the keyword.
std::u16string Mark(std::string_view keyword) {
  return u"&lt;<span class=\"LM\">" + U16(keyword) + u"</span>&gt;";
}

class EngineChunks : public test::TEngineFixture {
 protected:
  // Segments with all voices present and a callback that answers false for every value; keeps only
  // the speech chunks, in list order.
  std::vector<std::u16string> SpeechChunks(const std::u16string& html) {
    TPlayChunkList list;
    TSegmenter segmenter(list, AllVoicesPresent(), [](std::int32_t) { return false; });
    segmenter.Segment(html);
    std::vector<std::u16string> chunks;
    for (int i = 0; i < list.Count(); ++i) {
      if (list.Item(i)->Kind == kSpeechChunk) chunks.push_back(list.Item(i)->Text);
    }
    return chunks;
  }
};

// Every mark of the script appears once. The script must give two speech chunks, each accepted
// with more than half a second of audio.
TEST_F(EngineChunks, EveryMarkOfTheScriptIsSpoken) {
  const std::u16string html =
      Mark("美男") + u"Hello, " + Mark("停顿:1.5秒") + u"Tom." + Mark("/美男") + Mark("美女") +
      Mark("拼读") + u"ABC" + Mark("/拼读") + u" is on " + Mark("月日年") + u"12/05/2024" +
      Mark("/月日年") + u" at " + Mark("时间") + u"15:45" + Mark("/时间") + u"." + Mark("/美女") +
      Mark("中女") + u"会议在" + Mark("年月日") + u"2024/12/05" + Mark("/年月日") + u"，请" +
      Mark("数字") + u"2024" + Mark("/数字") + u"号同学" + Mark("动词") + u"record" +
      Mark("/动词") + u"。" + Mark("/中女") + Mark("中男") + u"分数" + Mark("分数") + u"3/4" +
      Mark("/分数") + u"，小数" + Mark("小数") + u"3.14" + Mark("/小数") + u"，整数" +
      Mark("整数") + u"10086" + Mark("/整数") + u"。" + Mark("/中男") + Mark("名词") + u"present" +
      Mark("/名词") + Mark("修饰词") + u"live" + Mark("/修饰词") + Mark("感叹词") + u"wow" +
      Mark("/感叹词") + Mark("日月年") + u"5.12.2024" + Mark("/日月年") + Mark("年月") +
      u"2024-12" + Mark("/年月") + Mark("月年") + u"12/2024" + Mark("/月年") + Mark("日月") +
      u"5/12" + Mark("/日月") + Mark("月日") + u"12/5" + Mark("/月日") + Mark("年") + u"1999" +
      Mark("/年");
  const std::vector<std::u16string> chunks = SpeechChunks(html);
  ASSERT_EQ(chunks.size(), 2u);
  std::vector<std::string> words;
  for (const std::u16string& chunk : chunks) {
    const test::Rendering rendering = Render(test::Utf8(chunk));
    ASSERT_TRUE(rendering.accepted) << test::Utf8(chunk) << ": " << rendering.error;
    EXPECT_GT(rendering.Seconds(), 0.5);
    for (const std::string& word : rendering.Words(chunk)) words.push_back(word);
  }
  // Words are cut from the chunk text. Chinese comes out one character per word, numbers and dates
  // stay as written, spelled "ABC" stays whole, and punctuation is absent.
  const std::vector<std::string> expected = {
      "Hello",   "Tom",    "ABC",   "is",         "on",   "12/05/2024", "at",        "15:45",
      "会",      "议",     "在",    "2024/12/05", "请",   "2024",       "号",        "同",
      "学",      "record", "分",    "数",         "3/4",  "小",         "数",        "3.14",
      "整",      "数",     "10086", "present",    "live", "wow",        "5.12.2024", "2024-12",
      "12/2024", "5/12",   "12/5",  "1999"};
  EXPECT_EQ(words, expected);
}

TEST_F(EngineChunks, NestedClipMarksInAVoiceBlockAreRefused) {
  // The segmenter leaves the inner original-sound mark as plain tags; the engine refuses it.
  const std::vector<std::u16string> chunks =
      SpeechChunks(Mark("美男") + u"a " + Mark("原声") + u"b" + Mark("/原声") + Mark("/美男"));
  ASSERT_EQ(chunks.size(), 1u);
  std::string error;
  // Refused XML gives false and no stream.
  EXPECT_FALSE(m_engine->Speak(chunks[0], kSpeakAsync | kSpeakIsXml, nullptr, error));
}

}  // namespace
}  // namespace vqtts
