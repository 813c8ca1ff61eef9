#include "editor/dialogue.h"

#include <algorithm>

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

// The scan works on two texts: what lies before the scan position, final (out), and what lies
// at and after it (the rest). A replacement only rewrites the rest's front, so the rest keeps
// free room in front of its text and everything after a turn stays where it is. The next turn
// end and the next angle bracket are remembered as distances from the rest's end, which a
// replacement in front of them does not change; that keeps the pass linear for long texts.
class TDialogueScan {
 public:
  TDialogueScan(const TMarkTransList& rules, std::u16string_view html) : m_rules(rules) {
    m_out.reserve(html.size() + html.size() / 2);
    m_rest.assign(html);
  }

  std::u16string Run() {
    while (m_at < m_rest.size()) {
      const _MarkTrans_Struct* rule = KeyAt();
      if (rule != nullptr && Accepted()) {
        Replace(*rule);
      } else {
        Emit(std::u16string_view(m_rest).substr(m_at, 1));
        ++m_at;
      }
    }
    return std::move(m_out);
  }

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  const _MarkTrans_Struct* KeyAt() const {
    const char16_t first = AsciiLower(m_rest[m_at]);
    for (int i = 0; i < m_rules.Count(); ++i) {
      const _MarkTrans_Struct* rule = m_rules.Item(i);
      if (rule->Key.empty() || AsciiLower(rule->Key[0]) != first) continue;
      if (StartsWithNoCase(m_rest, m_at, rule->Key)) return rule;
    }
    return nullptr;
  }

  bool Accepted() {
    if (!m_out.empty() && !IsSeparator(m_out.back())) return false;
    // Inside a tag: a "<" to the left before any ">", and a ">" to the right before any "<".
    return !(m_lastOutAngle == u'<' && NextAngle() == u'>');
  }

  char16_t NextAngle() {
    std::size_t at = m_angleFromEnd == kUnknown ? kUnknown : m_rest.size() - m_angleFromEnd;
    if (at == kUnknown || at < m_at) {
      at = m_at;
      while (at < m_rest.size() && m_rest[at] != u'<' && m_rest[at] != u'>') ++at;
      m_angleFromEnd = m_rest.size() - at;
    }
    return at < m_rest.size() ? m_rest[at] : 0;
  }

  std::size_t NextTerminator(std::size_t from) {
    std::size_t at = m_termFromEnd == kUnknown ? kUnknown : m_rest.size() - m_termFromEnd;
    if (at == kUnknown || at < from) {
      at = from;
      while (at < m_rest.size() && !TerminatorAt(m_rest, at)) ++at;
      m_termFromEnd = m_rest.size() - at;
    }
    return at;
  }

  void Emit(std::u16string_view text) {
    m_out.append(text);
    const std::size_t angle = text.find_last_of(u"<>");
    if (angle != kNoPos) m_lastOutAngle = text[angle];
  }

  // Key k and turn U at the scan position become open + U + close; the scan resumes |U|
  // characters into the new text.
  void Replace(const _MarkTrans_Struct& rule) {
    const std::size_t turnBegin = m_at + rule.Key.size();
    const std::size_t turnEnd = NextTerminator(turnBegin);
    const std::u16string_view turn = std::u16string_view(m_rest).substr(turnBegin, turnEnd - turnBegin);
    const std::u16string_view open = rule.OpenText;

    // What the scan has passed goes out; the rest of open + U, then close, is scanned again.
    std::u16string again;
    again.reserve(open.size() + rule.CloseText.size());
    if (turn.size() <= open.size()) {
      Emit(open.substr(0, turn.size()));
      again.append(open.substr(turn.size())).append(turn);
    } else {
      Emit(open);
      Emit(turn.substr(0, turn.size() - open.size()));
      again.append(turn.substr(turn.size() - open.size()));
    }
    again.append(rule.CloseText);

    const std::size_t oldAngle = m_angleFromEnd;
    const std::size_t tailFromEnd = m_rest.size() - turnEnd;
    if (turnEnd < again.size()) {
      // No room in front of the tail: copy the tail behind a fresh gap.
      const std::size_t gap = std::max<std::size_t>(4096, m_rest.size() - turnEnd);
      std::u16string grown(gap, u'\0');
      grown.append(std::u16string_view(m_rest).substr(turnEnd));
      m_rest.swap(grown);
    }
    const std::size_t tail = m_rest.size() - tailFromEnd;
    m_at = tail - again.size();
    std::copy(again.begin(), again.end(), m_rest.begin() + static_cast<std::ptrdiff_t>(m_at));

    // The remembered positions hold for the unchanged tail; the rewritten front is searched.
    if (oldAngle == kUnknown || oldAngle > tailFromEnd) m_angleFromEnd = kUnknown;
    for (std::size_t at = m_at; at < tail; ++at) {
      if (m_rest[at] == u'<' || m_rest[at] == u'>') {
        m_angleFromEnd = m_rest.size() - at;
        break;
      }
    }
    for (std::size_t at = m_at; at < tail; ++at) {
      if (TerminatorAt(m_rest, at)) {
        m_termFromEnd = m_rest.size() - at;
        break;
      }
    }
  }

  const TMarkTransList& m_rules;
  std::u16string m_out;
  std::u16string m_rest;
  std::size_t m_at = 0;                  // the scan position in m_rest
  char16_t m_lastOutAngle = 0;           // the last "<" or ">" in m_out, or 0
  std::size_t m_angleFromEnd = kUnknown;  // no "<" or ">" in [m_at, end - this)
  std::size_t m_termFromEnd = kUnknown;   // no turn end in [m_at, end - this)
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
