#include "speech/speech_engine.h"

#include <cstring>

#include <gtest/gtest.h>

#include "speech/tests/engine_test_util.h"

namespace vqtts {
namespace {

using test::Rendering;
using test::U16;
using test::Utf8;

class SpeechEngine : public test::TEngineFixture {};

TEST_F(SpeechEngine, Explore) {
  for (const char* text : {"Hello big world, this is a test.",
                           "<voice required=\"Gender=female;Name=VW LILY\">我们今天说good morning，好吗？</voice>",
                           "<spell>ABC</spell> and ABC",
                           "I want a <partofsp part=\"noun\">record</partofsp>, to <partofsp part=\"verb\">record</partofsp> it.",
                           "On <context ID = \"date_mdy\">12/05/2024</context> at <context ID = \"time\">15:45</context>.",
                           "<voice required=\"Name=VW Liang\">会议在<context ID = \"date_ymd\">2024/12/05</context>，<context ID = \"time\">15:45</context>开始，共10086人。</voice>",
                           "Tom &amp; Jerry &lt;3"}) {
    SsmlText_Struct ssml;
    std::string error;
    ASSERT_TRUE(m_engine->Translate(U16(text), kSpeakIsXml, ssml, error)) << error;
    const Rendering r = Render(text);
    std::printf("TEXT %s\nSSML %s\nPHON %s\n%.3f s words:", text, ssml.Ssml.c_str(), Phonemes(text).c_str(), r.Seconds());
    for (const auto& w : r.Words(U16(text))) std::printf(" [%s]", w.c_str());
    std::printf("\nevents:");
    for (const auto& e : r.events) std::printf(" %d@%lld(%d,%d)", (int)e.Kind, (long long)e.AudioOffset, e.InputPos, e.InputLength);
    std::printf("\n\n");
  }
}

}  // namespace
}  // namespace vqtts
