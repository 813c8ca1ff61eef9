/*
 * Tests the editor's dialogue recognition, which turns speaker keys such as "M:" or "Q:" in editor
 * HTML into opening and closing voice marks. A fixture builds the speaker rule list before each
 * test, and Run applies RecognizeDialogue in place, expecting it to report a change. Fixed cases
 * pin single behaviours. A sweep over turn lengths checks that adjacent turns never nest. A random
 * comparison holds the real recognition to ReferenceRecognition, and a long script checks that it
 * copes with nearly a million characters.
 */
#include "editor/dialogue.h"

#include <random>

#include <gtest/gtest.h>

#include "editor/html_text.h"
#include "editor/markup.h"

namespace vqtts {
namespace {

// Editor form of a keyword: escaped angle brackets around a span of class LM, so Mark(u"男") gives
// "&lt;<span class="LM">男</span>&gt;".
std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

// The recognition as a direct reading of its definition: rewrite the whole text at every
// accepted key, end the turn at the first terminator or at the first key that counts in the
// rewritten text, and go on after the closing text. Slow, but plainly right; the real one must
// agree with it on every input.
std::u16string ReferenceRecognition(const TMarkTransList& rules, std::u16string h) {
  // A key counts only at the start of the text or right after one of these characters; the letter
  // before "m:" in "Tom:" rejects it.
  const std::u16string_view separators = u"\t\n\r ().,/;?[\\]{}<>";
  // Any of these, matched without case, ends the current turn; "<img" is the start of a clip icon.
  const std::u16string_view terminators[] = {u"<br>", u"</br>", u"<p>", u"</p>", u"<img"};
  // Returns the first rule in list order whose key starts at b, ignoring case, so "m:" matches the
  // "M:" rule.
  auto keyAt = [&](const std::u16string& text, std::size_t b) -> const _MarkTrans_Struct* {
    for (int i = 0; i < rules.Count(); ++i) {
      if (StartsWithNoCase(text, b, rules.Item(i)->Key)) return rules.Item(i);
    }
    return nullptr;
  };
  // Also rejects a key inside a tag, where the nearest bracket to the left is '<' and the nearest
  // to the right is '>', as in "<span title='a M: b'>".
  auto accepted = [&](const std::u16string& text, std::size_t b) {
    if (b > 0 && separators.find(text[b - 1]) == kNoPos) return false;
    char16_t left = 0;
    // Walks back from b-1 down to 0; the i-- > 0 form stops at zero without wrapping the unsigned
    // index.
    for (std::size_t i = b; i-- > 0 && left == 0;) {
      if (text[i] == u'<' || text[i] == u'>') left = text[i];
    }
    const std::size_t right = text.find_first_of(u"<>", b);
    return !(left == u'<' && right != kNoPos && text[right] == u'>');
  };
  auto terminatorAt = [&](const std::u16string& text, std::size_t i) {
    for (const std::u16string_view t : terminators) {
      if (StartsWithNoCase(text, i, t)) return true;
    }
    return false;
  };
  std::size_t b = 0;
  while (b < h.size()) {
    const _MarkTrans_Struct* rule = keyAt(h, b);
    if (rule == nullptr || !accepted(h, b)) {
      ++b;
      continue;
    }
    // The whole text is rewritten at once, so later checks see the opening text. In "M:W: ok" the
    // W: now follows the ';' of "&gt;", which is a separator, so the first turn ends empty.
    h = h.substr(0, b) + rule->OpenText + h.substr(b + rule->Key.size());
    std::size_t end = b + rule->OpenText.size();
    // Stops at a terminator or at the next key that would itself be accepted; a rejected key such
    // as the one in "Tom:" stays inside the turn.
    while (end < h.size() && !terminatorAt(h, end) &&
           !(keyAt(h, end) != nullptr && accepted(h, end))) {
      ++end;
    }
    // The closing goes before the terminator or key, and the scan resumes right after it so that
    // key can open the next turn; the question rule's closing is empty.
    h = h.substr(0, end) + rule->CloseText + h.substr(end);
    b = end + rule->CloseText.size();
  }
  return h;
}

class DialogueTest : public ::testing::Test {
 protected:
  // BuildSpeakerRules fills rules before every test; Run fails the test when RecognizeDialogue
  // reports no change, then returns the rewritten text.
  DialogueTest() { BuildSpeakerRules(rules); }
  std::u16string Run(std::u16string html) {
    EXPECT_TRUE(RecognizeDialogue(rules, html));
    return html;
  }
  TMarkTransList rules;
};

TEST_F(DialogueTest, RulesInOrder) {
  // Eight rules, with each key in an ASCII form and a full-width colon form; index 6 is the
  // question rule, which opens with plain text and has no closing.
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
      {"a second key ends the turn", u"W: Do you want some tea? M: Yes, please.<br>",
       Mark(u"女") + u" Do you want some tea? " + Mark(u"/女") + Mark(u"男") + u" Yes, please." +
           Mark(u"/男") + u"<br>"},
      {"a question after a turn", u"M: hi Q: Why?",
       Mark(u"男") + u" hi " + Mark(u"/男") + u"Question, Why?"},
      {"a key right after a key", u"M:W: ok",
       Mark(u"男") + Mark(u"/男") + Mark(u"女") + u" ok" + Mark(u"/女")},
      {"after a bracket", u"(M: a)", u"(" + Mark(u"男") + u" a)" + Mark(u"/男")},
  };
  // In "a second key ends the turn" the space before M: stays inside the first block, before its
  // closing.
  for (const auto& c : cases) EXPECT_EQ(Run(c.in), c.out) << c.name;
}

// Two turns on one line, each of every length around the length of a mark: the first block is
// closed before the second opens, and every word is kept.
TEST_F(DialogueTest, TwoTurnsOnOneLineNeverNest) {
  const std::u16string male = Mark(u"男");
  const std::u16string maleEnd = Mark(u"/男");
  const std::u16string female = Mark(u"女");
  const std::u16string femaleEnd = Mark(u"/女");
  // first takes every length up to two marks plus two; second steps by 3 over the same range.
  for (std::size_t first = 0; first <= 2 * male.size() + 2; ++first) {
    for (std::size_t second = 0; second <= 2 * male.size() + 2; second += 3) {
      // Each first turn ends in "?", and the space after it stays in the first block before the
      // closing.
      const std::u16string a = u" " + std::u16string(first, u'a') + u"?";
      const std::u16string b = u" " + std::u16string(second, u'b') + u".";
      EXPECT_EQ(Run(u"<p>W:" + a + u" M:" + b + u"</p>"),
                u"<p>" + female + a + u" " + femaleEnd + male + b + maleEnd + u"</p>")
          << first << " " << second;
      // Three turns, the middle one short.
      EXPECT_EQ(Run(u"M:" + a + u" W: ok M:" + b),
                male + a + u" " + maleEnd + female + u" ok " + femaleEnd + male + b + maleEnd)
          << first << " " << second;
    }
  }
}

TEST_F(DialogueTest, WithoutAnyKeyNothingChanges) {
  std::u16string html = u"<p>Hello there</p>";
  // With no key in the text, RecognizeDialogue returns false and leaves the text as it was.
  EXPECT_FALSE(RecognizeDialogue(rules, html));
  EXPECT_EQ(html, u"<p>Hello there</p>");
}

TEST_F(DialogueTest, AgreesWithTheDefinitionOnRandomTexts) {
  // Keys in both colon forms and in lower case, terminators in mixed case, lone brackets, a word
  // that blocks a key, an entity, a CJK character, CRLF and a long run of letters.
  const std::u16string_view pieces[] = {u"M:", u"W：", u"q:", u"F:", u" ", u"x", u"<br>", u"<P>",
                                        u"</p>", u"<", u">", u"<img a>", u"Tom", u",", u"'",
                                        u"&lt;", u"中", u"\r\n", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
  // A fixed seed makes every run test the same 3000 texts.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::u16string html;
    // From 0 to 39 pieces, so the empty text is tried too.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) html += pieces[random() % std::size(pieces)];
    std::u16string fast = html;
    RecognizeDialogue(rules, fast);
    // On a mismatch the input is printed as UTF-8.
    ASSERT_EQ(fast, ReferenceRecognition(rules, html)) << WideToUtf8(html);
  }
}

TEST_F(DialogueTest, LongScriptsStayLinear) {
  std::u16string html;
  // 20000 two-turn lines, then a 200000-letter question turn ended by a final M: key.
  for (int i = 0; i < 20000; ++i) html += u"M: How are you?<br>W: Fine, thanks.<br>";
  html += u"Q: " + std::u16string(200000, u'a') + u" M:bb";
  const std::u16string out = Run(html);
  std::size_t males = 0;
  // Counts male openings, searching again from one past each hit.
  for (std::size_t at = out.find(Mark(u"男")); at != kNoPos; at = out.find(Mark(u"男"), at + 1)) ++males;
  // One per line, plus the final "M:bb", which follows a space and so counts.
  EXPECT_EQ(males, 20001u);
}

}  // namespace
}  // namespace vqtts
