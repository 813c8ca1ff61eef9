#include "editor/dialogue.h"

#include <random>

#include <gtest/gtest.h>

#include "editor/html_text.h"
#include "editor/markup.h"

namespace vqtts {
namespace {

std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

// The recognition as a direct reading of its definition: rewrite the whole text at every
// accepted key and move on by the turn's length. Slow, but plainly right; the real one must
// agree with it on every input.
std::u16string ReferenceRecognition(const TMarkTransList& rules, std::u16string h) {
  const std::u16string_view separators = u"\t\n\r ().,/;?[\\]{}<>";
  const std::u16string_view terminators[] = {u"<br>", u"</br>", u"<p>", u"</p>", u"<img"};
  std::size_t b = 0;
  while (b < h.size()) {
    const _MarkTrans_Struct* rule = nullptr;
    for (int i = 0; i < rules.Count() && rule == nullptr; ++i) {
      if (StartsWithNoCase(h, b, rules.Item(i)->Key)) rule = rules.Item(i);
    }
    bool accepted = rule != nullptr && (b == 0 || separators.find(h[b - 1]) != kNoPos);
    if (accepted) {
      char16_t left = 0;
      for (std::size_t i = b; i-- > 0 && left == 0;) {
        if (h[i] == u'<' || h[i] == u'>') left = h[i];
      }
      const std::size_t right = h.find_first_of(u"<>", b);
      if (left == u'<' && right != kNoPos && h[right] == u'>') accepted = false;
    }
    if (!accepted) {
      ++b;
      continue;
    }
    const std::size_t turn = b + rule->Key.size();
    std::size_t end = h.size();
    for (std::size_t i = turn; i < h.size() && end == h.size(); ++i) {
      for (const std::u16string_view t : terminators) {
        if (StartsWithNoCase(h, i, t)) {
          end = i;
          break;
        }
      }
    }
    const std::u16string u = h.substr(turn, end - turn);
    h = h.substr(0, b) + rule->OpenText + u + rule->CloseText + h.substr(end);
    b += u.size();
  }
  return h;
}

class DialogueTest : public ::testing::Test {
 protected:
  DialogueTest() { BuildSpeakerRules(rules); }
  std::u16string Run(std::u16string html) {
    EXPECT_TRUE(RecognizeDialogue(rules, html));
    return html;
  }
  TMarkTransList rules;
};

TEST_F(DialogueTest, RulesInOrder) {
  ASSERT_EQ(rules.Count(), 8);
  EXPECT_EQ(rules.Key(0), "M:");
  EXPECT_EQ(rules.Key(1), "M：");
  EXPECT_EQ(rules.Key(4), "F:");
  EXPECT_EQ(rules.Key(7), "Q：");
  EXPECT_EQ(rules.Item(0)->OpenText, Mark(u"男"));
  EXPECT_EQ(rules.Item(3)->CloseText, Mark(u"/女"));
  EXPECT_EQ(rules.Item(6)->OpenText, u"Question,");
  EXPECT_EQ(rules.Item(6)->CloseText, u"");
}

TEST_F(DialogueTest, TurnsBecomeVoiceBlocks) {
  const struct {
    const char* name;
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"dialogue", u"<p>M: Where are you going?<br>W: To the library.</p>",
       u"<p>" + Mark(u"男") + u" Where are you going?" + Mark(u"/男") + u"<br>" + Mark(u"女") +
           u" To the library." + Mark(u"/女") + u"</p>"},
      {"question", u"Q: What does the woman mean?", u"Question, What does the woman mean?"},
      {"lower case at line start", u"x<br>m: hi", u"x<br>" + Mark(u"男") + u" hi" + Mark(u"/男")},
      {"full-width colons", u"W：hello<BR>F：bye<br>Q：why",
       Mark(u"女") + u"hello" + Mark(u"/女") + u"<BR>" + Mark(u"女") + u"bye" + Mark(u"/女") +
           u"<br>Question,why"},
      {"not after a letter", u"Tom: hello", u"Tom: hello"},
      {"not inside a tag", u"<span title='a M: b'>text</span>", u"<span title='a M: b'>text</span>"},
      {"clip icon ends the turn", u"M: hi<img src=x>there",
       Mark(u"男") + u" hi" + Mark(u"/男") + u"<img src=x>there"},
      {"second key in a short turn", u"M: hi W: ok<br>",
       Mark(u"男") + u" hi " + Mark(u"女") + u" ok" + Mark(u"/男") + Mark(u"/女") + u"<br>"},
      {"after a bracket", u"(M: a)", u"(" + Mark(u"男") + u" a)" + Mark(u"/男")},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.in), c.out) << c.name;
}

TEST_F(DialogueTest, ScanResumesOneTurnLengthIntoTheNewText) {
  // In a turn longer than the opening mark, the scan resumes inside the turn and skips its start.
  const std::u16string turn = u" W: " + std::u16string(40, u'a');
  EXPECT_EQ(Run(u"M:" + turn), Mark(u"男") + turn + Mark(u"/男"));
}

TEST_F(DialogueTest, WithoutAnyKeyNothingChanges) {
  std::u16string html = u"<p>Hello there</p>";
  EXPECT_FALSE(RecognizeDialogue(rules, html));
  EXPECT_EQ(html, u"<p>Hello there</p>");
}

TEST_F(DialogueTest, AgreesWithTheDefinitionOnRandomTexts) {
  const std::u16string_view pieces[] = {u"M:", u"W：", u"q:", u"F:", u" ", u"x", u"<br>", u"<P>",
                                        u"</p>", u"<", u">", u"<img a>", u"Tom", u",", u"'",
                                        u"&lt;", u"中", u"\r\n", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::u16string html;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) html += pieces[random() % std::size(pieces)];
    std::u16string fast = html;
    RecognizeDialogue(rules, fast);
    ASSERT_EQ(fast, ReferenceRecognition(rules, html)) << WideToUtf8(html);
  }
}

TEST_F(DialogueTest, LongScriptsStayLinear) {
  std::u16string html;
  for (int i = 0; i < 20000; ++i) html += u"M: How are you?<br>W: Fine, thanks.<br>";
  html += u"Q: " + std::u16string(200000, u'a') + u" M:bb";
  const std::u16string out = Run(html);
  std::size_t males = 0;
  for (std::size_t at = out.find(Mark(u"男")); at != kNoPos; at = out.find(Mark(u"男"), at + 1)) ++males;
  EXPECT_EQ(males, 20001u);
}

}  // namespace
}  // namespace vqtts
