#include "editor/dialogue.h"

#include "editor/html_text.h"
#include "editor/markup.h"

namespace vqtts {
namespace {

constexpr std::u16string_view kTerminators[] = {u"<br>", u"</br>", u"<p>", u"</p>", u"<img"};

bool IsSeparator(char16_t c) {
  switch (c) {
    case u'\t': case u'\n': case u'\r': case u' ': case u'(': case u')': case u',': case u'.':
    case u'/': case u';': case u'?': case u'[': case u'\\': case u']': case u'{': case u'}':
    case u'<': case u'>':
      return true;
    default:
      return false;
  }
}

bool TerminatorAt(std::u16string_view text, std::size_t at) {
  if (text[at] != u'<') return false;
  for (const std::u16string_view terminator : kTerminators) {
    if (StartsWithNoCase(text, at, terminator)) return true;
  }
  return false;
}

// The scan reads the input once and writes the result as it goes. A key is judged on what has
// been written so far (the character before it, the last angle bracket) and on the input ahead
// (the next angle bracket), which is the rewritten document at that point.
class TDialogueScan {
 public:
  TDialogueScan(const TMarkTransList& rules, std::u16string_view html)
      : m_rules(rules), m_in(html) {
    m_out.reserve(html.size() + html.size() / 2);
  }

  std::u16string Run() {
    const _MarkTrans_Struct* turn = nullptr;  // the rule whose turn is being written
    std::size_t at = 0;
    while (at < m_in.size()) {
      if (turn != nullptr && TerminatorAt(m_in, at)) {
        Emit(turn->CloseText);
        turn = nullptr;
      }
      const _MarkTrans_Struct* rule = KeyAt(at);
      if (rule != nullptr && Accepted(at)) {
        if (turn != nullptr) {
          // A key inside a turn ends that turn here, so a mark never opens inside another;
          // the key is judged again after the closing mark.
          Emit(turn->CloseText);
          turn = nullptr;
          continue;
        }
        Emit(rule->OpenText);
        turn = rule;
        at += rule->Key.size();
        continue;
      }
      Emit(m_in.substr(at, 1));
      ++at;
    }
    if (turn != nullptr) Emit(turn->CloseText);
    return std::move(m_out);
  }

 private:
  const _MarkTrans_Struct* KeyAt(std::size_t at) const {
    const char16_t first = AsciiLower(m_in[at]);
    for (int i = 0; i < m_rules.Count(); ++i) {
      const _MarkTrans_Struct* rule = m_rules.Item(i);
      if (rule->Key.empty() || AsciiLower(rule->Key[0]) != first) continue;
      if (StartsWithNoCase(m_in, at, rule->Key)) return rule;
    }
    return nullptr;
  }

  bool Accepted(std::size_t at) {
    if (!m_out.empty() && !IsSeparator(m_out.back())) return false;
    // Inside a tag: a "<" to the left before any ">", and a ">" to the right before any "<".
    return !(m_lastOutAngle == u'<' && NextAngle(at) == u'>');
  }

  char16_t NextAngle(std::size_t at) {
    if (m_nextAngle == kNoPos || m_nextAngle < at) {
      m_nextAngle = m_in.find_first_of(u"<>", at);
      if (m_nextAngle == kNoPos) m_nextAngle = m_in.size();
    }
    return m_nextAngle < m_in.size() ? m_in[m_nextAngle] : 0;
  }

  void Emit(std::u16string_view text) {
    m_out.append(text);
    const std::size_t angle = text.find_last_of(u"<>");
    if (angle != kNoPos) m_lastOutAngle = text[angle];
  }

  const TMarkTransList& m_rules;
  std::u16string_view m_in;
  std::u16string m_out;
  char16_t m_lastOutAngle = 0;       // the last "<" or ">" in m_out, or 0
  std::size_t m_nextAngle = kNoPos;  // the first "<" or ">" at or after the last asked position
};

}  // namespace

void BuildSpeakerRules(TMarkTransList& rules) {
  rules.Clear();
  const std::u16string male = EditorMarkHtml(u"男");
  const std::u16string maleEnd = EditorMarkHtml(u"/男");
  const std::u16string female = EditorMarkHtml(u"女");
  const std::u16string femaleEnd = EditorMarkHtml(u"/女");
  const struct {
    std::u16string_view key;
    std::u16string_view open;
    std::u16string_view close;
  } table[] = {
      {u"M:", male, maleEnd},     {u"M：", male, maleEnd},
      {u"W:", female, femaleEnd}, {u"W：", female, femaleEnd},
      {u"F:", female, femaleEnd}, {u"F：", female, femaleEnd},
      {u"Q:", u"Question,", u""}, {u"Q：", u"Question,", u""},
  };
  for (const auto& row : table) {
    auto rule = std::make_unique<_MarkTrans_Struct>();
    rule->Key = row.key;
    rule->OpenText = row.open;
    rule->CloseText = row.close;
    rules.Add(WideToUtf8(row.key), std::move(rule));
  }
}

bool RecognizeDialogue(const TMarkTransList& rules, std::u16string& html) {
  bool anyKey = false;
  for (int i = 0; i < rules.Count() && !anyKey; ++i) {
    const std::u16string& key = rules.Item(i)->Key;
    anyKey = !key.empty() && FindNoCase(html, key) != kNoPos;
  }
  if (!anyKey) return false;
  TDialogueScan scan(rules, html);
  html = scan.Run();
  return true;
}

}  // namespace vqtts
