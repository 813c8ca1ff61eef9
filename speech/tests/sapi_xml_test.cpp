/*
 * Tests ParseSapiXml, which turns SAPI-style XML into runs. Each run carries a voice index, a
 * spell flag, a part-of-speech number, a context name, UTF-32 text and the source span of each
 * character. The fixture starts the espeak engine and loads a voice catalogue from empty text; the
 * parser matches voice tags against that catalogue's tokens. Describe flattens each run into one
 * string, so a whole document is checked with a single EXPECT_EQ. The tests cover accepted markup,
 * refused markup, source offsets, plain-text mode and the cleaning of broken input.
 */
#include "speech/sapi_xml.h"

#include <gtest/gtest.h>

#include "speech/engine_espeak.h"
#include "speech/tests/speech_test_util.h"

namespace vqtts {
namespace {

using test::U16;
using test::Utf8;

// Each test gets a freshly started engine and catalogue, so no voice state carries over between
// cases.
class SapiXml : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The catalogue and the parser need the synthesiser running; if it fails to start, the test
    // stops here and prints the engine's error.
    ASSERT_TRUE(espeak::Start(error)) << error;
    m_catalogue.LoadFromText("");
  }

  bool Parse(std::string_view utf8, SapiDocument_Struct& document, std::string& error) {
    // The true argument selects XML mode; PlainTextIsTakenAsIs passes false to show the
    // difference.
    return ParseSapiXml(U16(utf8), true, m_catalogue.Tokens(), document, error);
  }

  // Runs as "voice|spell|part|context:text" for comparing.
  std::vector<std::string> Describe(std::string_view utf8) {
    SapiDocument_Struct document;
    std::string error;
    // A parse failure is recorded but not fatal, so the test still compares the empty run list and
    // reports both problems.
    EXPECT_TRUE(Parse(utf8, document, error)) << utf8 << ": " << error;
    std::vector<std::string> runs;
    for (const SapiRun_Struct& run : document.Runs) {
      // Example: a spelled run under voice 1 with no part and no context becomes "1|S|0|:ABC". A
      // voice of -1 means no voice tag applied, and part 0 means none.
      runs.push_back(std::to_string(run.Voice) + "|" + (run.Spell ? "S" : "") + "|" +
                     std::to_string(static_cast<int>(run.Part)) + "|" + run.Context + ":" +
                     Utf8(run.Text));
    }
    return runs;
  }

  TVoiceCatalogue m_catalogue;
};

using Runs = std::vector<std::string>;

// Expected part numbers are 1 to 4 for noun, verb, Modifier and Interjection. Element and
// attribute names match in any case, and single quotes work. Comments and processing instructions
// are dropped, CDATA stays literal, and unknown entities and bare & or < pass through as text.
TEST_F(SapiXml, TheMarksOfTheScriptEditor) {
  struct Case {
    const char* xml;
    Runs runs;
  } cases[] = {
      {"plain", {"-1||0|:plain"}},
      {"<voice required=\"Gender=male;Name=VW PAUL\">a</voice>", {"0||0|:a"}},
      {"<voice required=\"Gender=female;Name=VW KATE\">a</voice>b", {"1||0|:a", "-1||0|:b"}},
      {"<voice required=\"Name=VW Liang\">中</voice>", {"2||0|:中"}},
      {"<voice required=\"Gender=female;Name=VW LILY\">中</voice>", {"3||0|:中"}},
      {"<VOICE Required='Gender=female;Name=VW LILY'>x</Voice>", {"3||0|:x"}},
      // A tag that matches no voice leaves the voice as it was.
      {"<voice required=\"Gender=male;Name=VW KATE\">a</voice>", {"-1||0|:a"}},
      {"<spell>ABC</spell> d", {"-1|S|0|:ABC", "-1||0|: d"}},
      {"<partofsp part=\"noun\">a</partofsp><partofsp part=\"verb\">b</partofsp>"
       "<partofsp part=\"Modifier\">c</partofsp><partofsp part=\"Interjection\">d</partofsp>",
       {"-1||1|:a", "-1||2|:b", "-1||3|:c", "-1||4|:d"}},
      {"<context ID = \"date_mdy\">12/05/2024</context>", {"-1||0|date_mdy:12/05/2024"}},
      {"<voice required=\"Gender=female;Name=VW KATE\"><spell>ABC</spell></voice>", {"1|S|0|:ABC"}},
      {"<sapi>x<!-- note -->y<?pi x?></sapi>", {"-1||0|:xy"}},
      {"a &lt;b&gt; &amp; &quot;&apos; &#20013;&#x6587; &bogus; & x < 5",
       {"-1||0|:a <b> & \"' 中文 &bogus; & x < 5"}},
      {"<![CDATA[<spell>]]>", {"-1||0|:<spell>"}},
      // An unclosed element ends with the text.
      {"<spell>ABC", {"-1|S|0|:ABC"}},
      // An empty voice tag changes the voice for the rest of the enclosing element.
      {"<spell>a<voice required=\"Name=VW KATE\"/>b</spell>c",
       {"-1|S|0|:a", "1|S|0|:b", "-1||0|:c"}},
  };
  // The XML is streamed with each failure, so a failing case can be found in the list.
  for (const Case& c : cases) EXPECT_EQ(Describe(c.xml), c.runs) << c.xml;
}

// Refusal covers crossed or unmatched closing tags, elements the engine has no meaning for, and
// malformed tags or comments.
TEST_F(SapiXml, RefusesWhatTheEngineCannotSpeak) {
  const char* cases[] = {
      // nested marks that leave tags crossed
      "<voice required=\"Name=VW KATE\"><spell>ABC</voice></spell>",
      "<spell>a</partofsp>",
      "a</voice>",
      // marks that are not engine markup
      "<voice required=\"Name=VW KATE\">a <原声>b</原声></voice>",
      "<重复:1 提示=\"Again\">x</重复>",
      "<b>bold</b>",
      // broken tags
      "<spell",
      "<voice required=\"Name=VW KATE\"",
      "<voice required=Name>a</voice>",
      "<voice required>a</voice>",
      "<voice required=\"x>a</voice>",
      "<spell/ >",
      "a <!-- never closed",
      "</>",
      "<spell>a</spell",
  };
  for (const char* xml : cases) {
    SapiDocument_Struct document;
    std::string error;
    EXPECT_FALSE(Parse(xml, document, error)) << xml;
    // Every refusal must carry the position text, and no partial runs may be left in the document.
    EXPECT_NE(error.find("refused at character"), std::string::npos) << xml << ": " << error;
    EXPECT_TRUE(document.Runs.empty()) << xml;
  }
}

// Begin and End hold UTF-16 offsets into the source for each output character. Trace: A covers 7
// to 8, the five-unit &amp; gives & the span 8 to 13, the emoji's surrogate pair covers 13 to 15,
// and the Chinese character covers 15 to 16.
TEST_F(SapiXml, CharactersKnowTheirSourceSpans) {
  // "<spell>" is 7 units; "&amp;" 5; the emoji is a surrogate pair.
  const std::u16string text = U16("<spell>A&amp;\U0001F600中</spell>");
  SapiDocument_Struct document;
  std::string error;
  ASSERT_TRUE(ParseSapiXml(text, true, m_catalogue.Tokens(), document, error)) << error;
  ASSERT_EQ(document.Runs.size(), 1u);
  const SapiRun_Struct& run = document.Runs[0];
  EXPECT_EQ(run.Text, U"A&\U0001F600中");
  EXPECT_EQ(run.Begin, (std::vector<std::uint32_t>{7, 8, 13, 15}));
  EXPECT_EQ(run.End, (std::vector<std::uint32_t>{8, 13, 15, 16}));
}

TEST_F(SapiXml, PlainTextIsTakenAsIs) {
  SapiDocument_Struct document;
  std::string error;
  // With XML off, tags and entities are not interpreted, and the whole input comes back as one
  // run.
  ASSERT_TRUE(
      ParseSapiXml(U16("<spell>x</voice> &amp;"), false, m_catalogue.Tokens(), document, error));
  ASSERT_EQ(document.Runs.size(), 1u);
  EXPECT_EQ(Utf8(std::u16string(document.Runs[0].Text.begin(), document.Runs[0].Text.end())),
            "<spell>x</voice> &amp;");
}

// The input holds a lone high surrogate followed by b, then a NUL.
TEST_F(SapiXml, BrokenSurrogatesAndZerosDoNotReachTheSynthesiser) {
  std::u16string text = u"a";
  text += static_cast<char16_t>(0xD800);
  text += u'b';
  text += char16_t{0};
  SapiDocument_Struct document;
  std::string error;
  ASSERT_TRUE(ParseSapiXml(text, true, m_catalogue.Tokens(), document, error));
  // The lone surrogate becomes U+FFFD and the NUL becomes a space, so neither reaches the
  // synthesiser.
  EXPECT_EQ(document.Runs[0].Text, (std::u32string{U'a', 0xFFFD, U'b', U' '}));
}

// Two adjacent context elements with the same ID must still get different ContextGroup values, so
// each is read as its own unit.
TEST_F(SapiXml, EachContextElementIsItsOwnGroup) {
  SapiDocument_Struct document;
  std::string error;
  ASSERT_TRUE(
      Parse("<context ID=\"time\">1</context><context ID=\"time\">2</context>", document, error));
  ASSERT_EQ(document.Runs.size(), 2u);
  EXPECT_NE(document.Runs[0].ContextGroup, document.Runs[1].ContextGroup);
}

}  // namespace
}  // namespace vqtts
