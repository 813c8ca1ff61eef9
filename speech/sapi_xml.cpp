/*
 * Turns SAPI-tagged UTF-16 text into runs of characters that share one speaking state, and keeps
 * for each character the source span it came from. ParseSapiXml builds a TParser, which scans left
 * to right with m_pos. Text and character references go through Append, which opens a new run
 * whenever the state on top of m_stack differs from the last run's. A start tag copies the top
 * state, changes it and pushes it; an end tag pops it and must name the innermost open element. On
 * any refusal the parser records one message and ParseSapiXml clears the whole document, so
 * callers get either every run or none.
 */
#include "speech/sapi_xml.h"

#include <optional>

#include "Common/text_codec.h"

namespace vqtts {
namespace {

// One level of the element stack. The bottom entry, pushed by the constructor, is the default
// state outside every element.
struct SpeakingState {
  std::u16string element;  // lower-case name of the element that opened this state
  int voice = -1;
  bool spell = false;
  PartOfSpeech part = PartOfSpeech::None;
  std::string context;
  // Numbers each <context> element separately, so two neighbouring contexts with the same ID still
  // produce two runs.
  int contextGroup = 0;

  // Compares every speaking field but not element. Entering a nested element that changes nothing,
  // such as <sapi>, therefore keeps appending to the same run.
  bool SameSpeech(const SapiRun_Struct& run) const {
    return run.Voice == voice && run.Spell == spell && run.Part == part && run.Context == context &&
           run.ContextGroup == contextGroup;
  }
};

// Lowers only ASCII letters. Tag and attribute names are compared after this, so <VOICE> and
// <voice> are one element, while non-ASCII names keep their case.
char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string Lower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = LowerAscii(c);
  return lower;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A tag starts only when a letter, an underscore or any unit from 0x80 up follows '<'. Otherwise
// ParseXml keeps the '<' as text.
bool IsNameStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
}

// A name runs until whitespace or one of > / = <, so it may hold any other punctuation.
bool IsNameChar(char16_t c) {
  return !IsSpace(c) && c != u'>' && c != u'/' && c != u'=' && c != u'<';
}

// UTF-8 of a UTF-16 text, with unpaired surrogates as U+FFFD.
std::string ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // A pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

class TParser {
 public:
  TParser(std::u16string_view text, const std::vector<VoiceToken_Struct>& tokens,
          SapiDocument_Struct& document)
      : m_text(text), m_tokens(tokens), m_document(document) {
    // The default state at the bottom of the stack. EndTag never pops it, because it refuses when
    // fewer than two entries remain.
    m_stack.emplace_back();
  }

  // Plain mode sends every unit through TextCharacter, so '<' and '&' stay literal and all text
  // lands in one run with voice -1.
  bool ParsePlain() {
    while (m_pos < m_text.size()) TextCharacter();
    return true;
  }

  // Elements still open at the end are not refused; their state simply ends with the text.
  bool ParseXml() {
    while (m_pos < m_text.size()) {
      const char16_t c = m_text[m_pos];
      // A '<' as the last unit is text, since no kind of tag can follow it.
      if (c == u'<' && m_pos + 1 < m_text.size()) {
        const char16_t next = m_text[m_pos + 1];
        bool ok = true;
        if (next == u'/') {
          ok = EndTag();
        } else if (next == u'!') {
          ok = Declaration();
        } else if (next == u'?') {
          ok = ProcessingInstruction();
        } else if (IsNameStart(next)) {
          ok = StartTag();
        } else {
          TextCharacter();
        }
        // The first refusal ends the scan; Fail has already set m_error.
        if (!ok) return false;
      } else if (c == u'&') {
        Reference();
      } else {
        TextCharacter();
      }
    }
    return true;
  }

  std::string Error() const { return m_error; }

 private:
  bool Fail(std::size_t at, const std::string& message) {
    // The position is reported one-based: a failure at index 0 reads "character 1".
    m_error = "SAPI XML refused at character " + std::to_string(at + 1) + ": " + message;
    return false;
  }

  void Append(char32_t c, std::size_t begin, std::size_t end) {
    const SpeakingState& state = m_stack.back();
    // A new run starts on the first character and each time the top state's speech differs from
    // the last run's. A state that returns to an earlier value still starts a new run; it does not
    // reopen the old one.
    if (m_document.Runs.empty() || !state.SameSpeech(m_document.Runs.back())) {
      SapiRun_Struct run;
      run.Voice = state.voice;
      run.Spell = state.spell;
      run.Part = state.part;
      run.Context = state.context;
      run.ContextGroup = state.contextGroup;
      m_document.Runs.push_back(std::move(run));
    }
    SapiRun_Struct& run = m_document.Runs.back();
    // A zero character would end the synthesiser's text early.
    run.Text.push_back(c == 0 ? U' ' : c);
    // Begin and End stay parallel to Text, one entry per decoded character, so "&amp;" maps back
    // to all five of its source units.
    run.Begin.push_back(static_cast<std::uint32_t>(begin));
    run.End.push_back(static_cast<std::uint32_t>(end));
  }

  // One character of text at m_pos, a surrogate pair being one character.
  void TextCharacter() {
    const std::size_t begin = m_pos;
    char32_t c = m_text[m_pos++];
    if (c >= 0xD800 && c <= 0xDBFF && m_pos < m_text.size() && m_text[m_pos] >= 0xDC00 &&
        m_text[m_pos] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (m_text[m_pos++] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    Append(c, begin, m_pos);
  }

  // A character reference, or a plain '&' when what follows is none.
  void Reference() {
    const std::size_t begin = m_pos;
    char32_t c = 0;
    // On success the whole reference becomes one character whose span covers it. For example,
    // "&#65;" yields 'A' with End = Begin + 5.
    if (const std::size_t length = DecodeReference(m_text.substr(m_pos), c); length > 0) {
      m_pos += length;
      Append(c, begin, m_pos);
      return;
    }
    TextCharacter();
  }

  // Length of the reference at the start of text (0 if there is none) and its character.
  static std::size_t DecodeReference(std::u16string_view text, char32_t& c) {
    // Looks for ';' within the first 12 units only. That is enough for the longest plain forms,
    // such as "&#x10FFFF;" (10 units). A reference whose ';' lies further on, for example one
    // padded with many leading zeros, stays text.
    const std::size_t semicolon = text.substr(0, 12).find(u';');
    // Rejecting semicolon < 2 turns away "&;", so name is never empty below.
    if (semicolon == std::u16string_view::npos || semicolon < 2) return 0;
    const std::u16string_view name = text.substr(1, semicolon - 1);
    static constexpr struct {
      std::u16string_view name;
      char32_t c;
    } kNamed[] = {{u"lt", U'<'}, {u"gt", U'>'}, {u"amp", U'&'}, {u"quot", U'"'}, {u"apos", U'\''}};
    for (const auto& named : kNamed) {
      if (name == named.name) {
        c = named.c;
        return semicolon + 1;
      }
    }
    if (name[0] != u'#' || name.size() < 2) return 0;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    std::u16string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (const char16_t d : digits) {
      int digit = -1;
      if (d >= u'0' && d <= u'9') digit = d - u'0';
      if (hex && d >= u'a' && d <= u'f') digit = d - u'a' + 10;
      if (hex && d >= u'A' && d <= u'F') digit = d - u'A' + 10;
      if (digit < 0) return 0;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      // The check runs after every digit, so the value never grows past 0x10FFFF * 16 and cannot
      // overflow char32_t.
      if (value > 0x10FFFF) return 0;
    }
    // Zero and surrogate values are refused; the '&' then stays text.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    c = value;
    return semicolon + 1;
  }

  void SkipSpace() {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
  }

  std::u16string_view Name() {
    const std::size_t begin = m_pos;
    while (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) ++m_pos;
    return m_text.substr(begin, m_pos - begin);
  }

  bool Declaration() {
    const std::size_t begin = m_pos;
    const std::u16string_view rest = m_text.substr(m_pos);
    // A comment produces no text. The search for "-->" starts after "<!--", so "<!-->" is not a
    // complete comment.
    if (rest.starts_with(u"<!--")) {
      const std::size_t end = rest.find(u"-->", 4);
      if (end == std::u16string_view::npos) return Fail(begin, "unterminated comment");
      m_pos += end + 3;
      return true;
    }
    // The CDATA content becomes ordinary text characters with their real source positions; only
    // the delimiters are dropped. end is relative to rest, which begins at begin, hence stop =
    // begin + end.
    if (rest.starts_with(u"<![CDATA[")) {
      const std::size_t end = rest.find(u"]]>", 9);
      if (end == std::u16string_view::npos) return Fail(begin, "unterminated CDATA section");
      m_pos += 9;
      const std::size_t stop = begin + end;
      while (m_pos < stop) TextCharacter();
      m_pos = stop + 3;
      return true;
    }
    // Any other "<!" construct, such as a DOCTYPE, is skipped up to the first '>'.
    const std::size_t end = rest.find(u'>');
    if (end == std::u16string_view::npos) return Fail(begin, "unterminated declaration");
    m_pos += end + 1;
    return true;
  }

  bool ProcessingInstruction() {
    // A processing instruction, "<?xml ...?>" included, is skipped entirely.
    const std::size_t end = m_text.find(u"?>", m_pos + 2);
    if (end == std::u16string_view::npos) return Fail(m_pos, "unterminated processing instruction");
    m_pos = end + 2;
    return true;
  }

  bool EndTag() {
    const std::size_t begin = m_pos;
    m_pos += 2;
    const std::u16string name = Lower(Name());
    SkipSpace();
    if (m_pos >= m_text.size() || m_text[m_pos] != u'>') return Fail(begin, "unterminated end tag");
    ++m_pos;
    // A stack of size 1 holds only the default state, so the end tag has nothing to close.
    if (m_stack.size() < 2) return Fail(begin, "end tag </" + ToUtf8(name) + "> closes nothing");
    // Nothing is closed implicitly: "<voice><spell></voice>" is refused at </voice> as crossing
    // <spell>.
    if (m_stack.back().element != name) {
      return Fail(begin, "end tag </" + ToUtf8(name) + "> crosses <" +
                             ToUtf8(m_stack.back().element) + ">");
    }
    m_stack.pop_back();
    return true;
  }

  struct Attribute {
    std::u16string name;  // lower case
    std::u16string value;
  };

  bool StartTag() {
    const std::size_t begin = m_pos;
    ++m_pos;
    const std::u16string name = Lower(Name());
    std::vector<Attribute> attributes;
    bool empty = false;
    for (;;) {
      SkipSpace();
      if (m_pos >= m_text.size()) return Fail(begin, "unterminated tag <" + ToUtf8(name) + ">");
      if (m_text[m_pos] == u'>') {
        ++m_pos;
        break;
      }
      if (m_text[m_pos] == u'/') {
        // A '/' is allowed only as the "/>" that makes the element empty.
        if (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != u'>')
          return Fail(m_pos, "stray '/' in a tag");
        m_pos += 2;
        empty = true;
        break;
      }
      Attribute attribute;
      attribute.name = Lower(Name());
      if (attribute.name.empty()) return Fail(m_pos, "bad attribute in <" + ToUtf8(name) + ">");
      SkipSpace();
      if (m_pos >= m_text.size() || m_text[m_pos] != u'=')
        return Fail(m_pos, "attribute without a value");
      ++m_pos;
      SkipSpace();
      // Values must be quoted. The closing quote is the next unit equal to the opening one, so a
      // value may contain '>' or the other quote character.
      if (m_pos >= m_text.size() || (m_text[m_pos] != u'"' && m_text[m_pos] != u'\'')) {
        return Fail(m_pos, "attribute value without quotes");
      }
      const char16_t quote = m_text[m_pos++];
      const std::size_t close = m_text.find(quote, m_pos);
      if (close == std::u16string_view::npos) return Fail(m_pos, "unterminated attribute value");
      attribute.value = DecodeValue(m_text.substr(m_pos, close - m_pos));
      m_pos = close + 1;
      attributes.push_back(std::move(attribute));
    }
    // Duplicate attributes are all kept; Find returns the first of them.
    return Open(begin, name, attributes, empty);
  }

  static std::u16string DecodeValue(std::u16string_view value) {
    std::u16string decoded;
    for (std::size_t i = 0; i < value.size();) {
      char32_t c = 0;
      const std::size_t length = value[i] == u'&' ? DecodeReference(value.substr(i), c) : 0;
      if (length == 0) {
        decoded += value[i++];
        continue;
      }
      i += length;
      // A decoded character above U+FFFF goes back into a surrogate pair, so 0x1F600 becomes D83D
      // DE00.
      if (c < 0x10000) {
        decoded += static_cast<char16_t>(c);
      } else {
        decoded += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        decoded += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    return decoded;
  }

  // Returns an empty view both when the attribute is absent and when its value is empty; callers
  // cannot tell the two apart.
  static std::u16string_view Find(const std::vector<Attribute>& attributes,
                                  std::u16string_view name) {
    for (const Attribute& attribute : attributes) {
      if (attribute.name == name) return attribute.value;
    }
    return {};
  }

  bool Open(std::size_t at, const std::u16string& name, const std::vector<Attribute>& attributes,
            bool empty) {
    // The new state inherits every field from the enclosing one and overrides only what its
    // element sets.
    SpeakingState state = m_stack.back();
    state.element = name;
    if (name == u"voice") {
      // When no token matches, state.voice keeps the enclosing voice.
      const auto chosen = SelectVoiceToken(m_tokens, ToUtf8(Find(attributes, u"required")),
                                           ToUtf8(Find(attributes, u"optional")));
      if (chosen) state.voice = static_cast<int>(*chosen);
      // An empty voice tag changes the voice for the rest of the enclosing element.
      if (empty) m_stack.back().voice = state.voice;
    } else if (name == u"spell") {
      state.spell = true;
    } else if (name == u"partofsp") {
      const std::u16string part = Lower(Find(attributes, u"part"));
      // An unrecognised or missing part resets to None; it does not keep the enclosing part.
      state.part = part == u"noun"           ? PartOfSpeech::Noun
                   : part == u"verb"         ? PartOfSpeech::Verb
                   : part == u"modifier"     ? PartOfSpeech::Modifier
                   : part == u"interjection" ? PartOfSpeech::Interjection
                                             : PartOfSpeech::None;
    } else if (name == u"context") {
      state.context = ToUtf8(Find(attributes, u"id"));
      // The counter rises for every <context> tag, empty ones included, so group numbers are
      // unique within one parse and always above 0.
      state.contextGroup = ++m_contextGroups;
    } else if (name != u"sapi") {
      // <sapi> passes with the state copied unchanged.
      return Fail(at, "unknown element <" + ToUtf8(name) + ">");
    }
    // Empty elements are never pushed. Apart from <voice/>, which has already changed the current
    // top, an empty element leaves the text's state as it was.
    if (!empty) m_stack.push_back(std::move(state));
    return true;
  }

  std::u16string_view m_text;
  const std::vector<VoiceToken_Struct>& m_tokens;
  SapiDocument_Struct& m_document;
  std::vector<SpeakingState> m_stack;
  std::size_t m_pos = 0;
  int m_contextGroups = 0;
  std::string m_error;
};

}  // namespace

bool ParseSapiXml(std::u16string_view text, bool isXml,
                  const std::vector<VoiceToken_Struct>& tokens, SapiDocument_Struct& document,
                  std::string& error) {
  // Both outputs are reset first, so nothing from an earlier call survives.
  document = {};
  error.clear();
  TParser parser(text, tokens, document);
  const bool ok = isXml ? parser.ParseXml() : parser.ParsePlain();
  if (!ok) {
    error = parser.Error();
    document = {};
  }
  return ok;
}

}  // namespace vqtts
