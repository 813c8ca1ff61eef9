/*
 * Translates a parsed SAPI document into one SSML string and records, for every code point of it,
 * the span of original text it stands for. TTranslator takes each run, rewrites its text through
 * the context normaliser or keeps it character by character, splits it into segments by the voice
 * each script needs, and emits them through TSsmlWriter. The writer escapes text and appends one
 * Span per code point, with an empty Span for added markup, so Ssml and Spans stay aligned. A
 * <voice> tag is opened only when a segment needs another voice and stays open until the next
 * switch or the document's end. SourceOf later maps the synthesiser's 1-based positions back
 * through Spans.
 */
#include "speech/engine_ssml.h"

#include <algorithm>

#include "Common/text_codec.h"
#include "speech/english_normalizer.h"
#include "speech/text_normalizer.h"

namespace vqtts {
namespace {

// One character to be spoken with the original span [begin, end) it stands for; several characters
// share one span when a rewritten piece replaces a stretch of text.
struct SpokenCharacter {
  char32_t c = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool normalized = false;  // produced by the normaliser: not to be rewritten again
  bool spelled = false;     // read letter by letter
};

enum class Script { Neutral, Latin, Han };

// Han is tested first; anything neither Han nor a Latin letter counts as Neutral and takes the
// script of its neighbours in Segments.
Script ScriptOf(char32_t c) {
  if (IsHanCharacter(c)) return Script::Han;
  if (IsLatinLetter(c)) return Script::Latin;
  return Script::Neutral;
}

// In ASCII, everything but letters and digits counts; above it, only the listed punctuation and
// space ranges, plus 0xA0 and 0xB7.
bool IsPunctuationOrBlank(char32_t c) {
  if (c <= 0x7F) return !(IsLatinLetter(c) || (c >= U'0' && c <= U'9'));
  return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F && c != 0x3007) ||
         (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
         (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) || c == 0xA0 || c == 0xB7;
}

// ASCII digits and their fullwidth forms, the same two ranges the Mandarin spelling maps to
// numerals.
bool IsDigitCharacter(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= 0xFF10 && c <= 0xFF19);
}

class TSsmlWriter {
 public:
  explicit TSsmlWriter(SsmlText_Struct& out) : m_out(out) {}

  // Each code point of markup gets an empty Span (Source false), so SourceOf skips it. Any markup
  // other than "</say-as>" clears the after-spelling state.
  void Markup(std::string_view text) {
    m_afterSayAs = text == "</say-as>";
    for (std::size_t i = 0; i < text.size(); ++i) {
      m_out.Ssml += text[i];
      // Count code points: continuation bytes add nothing.
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) m_out.Spans.push_back({});
    }
  }

  // One character of original text standing for [begin, end), escaped as needed.
  void Text(char32_t c, std::uint32_t begin, std::uint32_t end) {
    // Control characters other than tab and line breaks become spaces.
    if (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') c = U' ';
    std::string encoded;
    switch (c) {
      case U'<':
        encoded = "&lt;";
        break;
      case U'>':
        encoded = "&gt;";
        break;
      case U'&':
        encoded = "&amp;";
        break;
      default:
        encoded = Utf8(c);
    }
    // "[[" would start phoneme input.
    if (c == U'[' && m_lastText == U'[') Markup(" ");
    // Right after spelled text the synthesiser reads a full stop out ("dot").
    if (c == U'.' && m_afterSayAs) Markup("<break time=\"0ms\"/>");
    // Only a plain space keeps the after-spelling state, so "</say-as> ." still gets the break
    // before the stop.
    if (c != U' ') m_afterSayAs = false;
    m_lastText = c;
    // Every byte that starts a code point of the escaped form gets the same span: "&lt;" adds four
    // Spans, all pointing at the one source character.
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      m_out.Ssml += encoded[i];
      if ((static_cast<unsigned char>(encoded[i]) & 0xC0) != 0x80)
        m_out.Spans.push_back({begin, end, true});
    }
  }

  // Text that as a whole stands for [begin, end) (phonemes).
  void Standing(std::string_view text, std::uint32_t begin, std::uint32_t end) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      m_out.Ssml += text[i];
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
        m_out.Spans.push_back({begin, end, true});
    }
    // The inserted text ends in "]]", so no earlier '[' may pair with a following one.
    m_lastText = 0;
  }

  static std::string Utf8(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
  }

 private:
  SsmlText_Struct& m_out;
  char32_t m_lastText = 0;
  bool m_afterSayAs = false;
};

// Escapes the characters that would end or break a double-quoted attribute value.
std::string AttributeValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    if (c == '"') {
      escaped += "&quot;";
    } else if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

class TTranslator {
 public:
  TTranslator(const std::vector<VoiceToken_Struct>& tokens, const VoiceToken_Struct& speaking,
              const PartOfSpeechPhonemes& phonemes, SsmlText_Struct& out)
      : m_tokens(tokens), m_speaking(speaking), m_phonemes(phonemes), m_out(out), m_writer(out) {}

  void Run(const SapiDocument_Struct& document) {
    // The base voice goes without its variant: the synthesiser would otherwise lend that
    // variant to every <voice> that names none ("en-us" inside LILY would sound like LILY).
    m_out.BaseVoice = m_speaking.Voice.substr(0, m_speaking.Voice.find('+'));
    m_writer.Markup("<speak>");
    for (const SapiRun_Struct& run : document.Runs) Translate(run);
    // Closes the voice the last SwitchVoice left open.
    if (!m_openVoice.empty()) m_writer.Markup("</voice>");
    m_writer.Markup("</speak>");
  }

 private:
  struct Segment {
    std::string voice;
    SpeechLanguage language = SpeechLanguage::English;
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // Negative or out-of-range voice indices fall back to the speaking token.
  const VoiceToken_Struct& TokenOf(const SapiRun_Struct& run) const {
    if (run.Voice >= 0 && static_cast<std::size_t>(run.Voice) < m_tokens.size())
      return m_tokens[run.Voice];
    return m_speaking;
  }

  void Translate(const SapiRun_Struct& run) {
    const VoiceToken_Struct& token = TokenOf(run);
    std::vector<SpokenCharacter> spoken;
    // A context is read in Mandarin when the token is Mandarin or the text holds any Han
    // character; spelled runs and runs with no context keep their characters unnormalised, for the
    // defaults in Emit.
    if (!run.Context.empty() && !run.Spell) {
      const bool han = std::any_of(run.Text.begin(), run.Text.end(), IsHanCharacter);
      const SpeechLanguage language = token.Language == SpeechLanguage::Mandarin || han
                                          ? SpeechLanguage::Mandarin
                                          : SpeechLanguage::English;
      for (const NormalizedPiece_Struct& piece :
           NormalizeContext(run.Context, language, run.Text)) {
        AppendPiece(piece, run.Begin, run.End, spoken);
      }
    } else {
      for (std::size_t i = 0; i < run.Text.size(); ++i)
        spoken.push_back({run.Text[i], run.Begin[i], run.End[i], false});
    }
    for (const Segment& segment : Segments(spoken, token)) Emit(run, spoken, segment);
  }

  // Verbatim pieces keep each character's own span; a rewritten piece gives every output character
  // the span from its first source character's begin to its last's end, and an empty source range
  // yields nothing. E.g. "12" at source 3..5 read as "twelve": six characters, each spanning
  // begins[3] to ends[4].
  static void AppendPiece(const NormalizedPiece_Struct& piece,
                          const std::vector<std::uint32_t>& begins,
                          const std::vector<std::uint32_t>& ends,
                          std::vector<SpokenCharacter>& spoken) {
    if (piece.Verbatim) {
      for (std::size_t i = 0; i < piece.Text.size(); ++i) {
        spoken.push_back({piece.Text[i], begins[piece.Begin + i], ends[piece.Begin + i], false});
      }
      return;
    }
    if (piece.End <= piece.Begin) return;
    const std::uint32_t begin = begins[piece.Begin];
    const std::uint32_t end = ends[piece.End - 1];
    for (const char32_t c : piece.Text) spoken.push_back({c, begin, end, true});
  }

  // Splits the characters into runs of one voice. Characters of no script (digits, blanks,
  // punctuation) go with the script before them, or after them at the start.
  std::vector<Segment> Segments(const std::vector<SpokenCharacter>& spoken,
                                const VoiceToken_Struct& token) const {
    std::vector<Script> scripts(spoken.size());
    Script previous = Script::Neutral;
    for (std::size_t i = 0; i < spoken.size(); ++i) {
      // "C" and "F" after a degree sign belong to the number, in whichever language.
      const bool scale =
          i > 0 && spoken[i - 1].c == 0xB0 && (spoken[i].c == U'C' || spoken[i].c == U'F');
      scripts[i] = scale ? Script::Neutral : ScriptOf(spoken[i].c);
      // Forward pass: neutral characters take the script before them. The backward pass then gives
      // the leading ones the script after them, or the token's own script when the run has none:
      // "123你好" spoken by an English token puts the digits with the Han text.
      if (scripts[i] == Script::Neutral) {
        scripts[i] = previous;
      } else {
        previous = scripts[i];
      }
    }
    Script next = token.Language == SpeechLanguage::Mandarin ? Script::Han : Script::Latin;
    for (std::size_t i = spoken.size(); i-- > 0;) {
      if (scripts[i] == Script::Neutral) {
        scripts[i] = next;
      } else {
        next = scripts[i];
      }
    }
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < spoken.size(); ++i) {
      Segment wanted = VoiceFor(scripts[i], token);
      // Segments break on a change of voice, not of script: with no second voice both scripts map
      // to the token's voice and stay one segment.
      if (segments.empty() || segments.back().voice != wanted.voice) {
        wanted.begin = i;
        segments.push_back(wanted);
      }
      segments.back().end = i + 1;
    }
    return segments;
  }

  // The second voice is LatinVoice for a Mandarin token and HanVoice otherwise; an empty second
  // voice keeps the token's voice and language.
  static Segment VoiceFor(Script script, const VoiceToken_Struct& token) {
    Segment segment{token.Voice, token.Language};
    const std::string& second =
        token.Language == SpeechLanguage::Mandarin ? token.LatinVoice : token.HanVoice;
    const Script own = token.Language == SpeechLanguage::Mandarin ? Script::Han : Script::Latin;
    if (script != own && !second.empty()) {
      segment.voice = second;
      segment.language = LanguageOfVoice(second);
    }
    return segment;
  }

  // Emits nothing when the voice is already open; otherwise closes the open one first.
  void SwitchVoice(const std::string& voice) {
    if (voice == m_openVoice) return;
    if (!m_openVoice.empty()) m_writer.Markup("</voice>");
    m_writer.Markup("<voice name=\"" + AttributeValue(voice) + "\">");
    m_openVoice = voice;
  }

  void Emit(const SapiRun_Struct& run, const std::vector<SpokenCharacter>& spoken,
            const Segment& segment) {
    // Punctuation alone in a voice of its own would be read out ("exclamation"): it stays with
    // the voice that is speaking.
    const bool silent =
        std::all_of(spoken.begin() + static_cast<std::ptrdiff_t>(segment.begin),
                    spoken.begin() + static_cast<std::ptrdiff_t>(segment.end),
                    [](const SpokenCharacter& c) { return IsPunctuationOrBlank(c.c); });
    // A silent segment keeps the voice that is speaking, unless no voice is open yet.
    if (!silent || m_openVoice.empty()) SwitchVoice(segment.voice);
    const bool mandarin = segment.language == SpeechLanguage::Mandarin;
    if (run.Spell) {
      if (mandarin) {
        // Letter names are English; digits are read one by one in Chinese.
        static constexpr std::u32string_view kDigits = U"零一二三四五六七八九";
        for (std::size_t i = segment.begin; i < segment.end; ++i) {
          const SpokenCharacter& c = spoken[i];
          char32_t read = c.c;
          // ASCII and fullwidth digits become the matching numeral from kDigits; other characters
          // keep their own form and span, with no say-as markup.
          if (c.c >= U'0' && c.c <= U'9') read = kDigits[c.c - U'0'];
          if (c.c >= 0xFF10 && c.c <= 0xFF19) read = kDigits[c.c - 0xFF10];
          m_writer.Text(read, c.begin, c.end);
        }
        return;
      }
      m_writer.Markup("<say-as interpret-as=\"characters\">");
      for (std::size_t i = segment.begin; i < segment.end; ++i)
        m_writer.Text(spoken[i].c, spoken[i].begin, spoken[i].end);
      m_writer.Markup("</say-as>");
      return;
    }
    if (mandarin) {
      EmitMandarin(spoken, segment);
      return;
    }
    // Part-of-speech phonemes are used only when a callback was given; otherwise the normalised
    // text is written, its spelled pieces grouped into one say-as per stretch.
    const std::vector<SpokenCharacter> read = ReadEnglish(spoken, segment);
    if (run.Part != PartOfSpeech::None && m_phonemes) {
      // read is a fresh vector, so the segment passed on covers all of it, from 0 to read.size().
      EmitWithPartOfSpeech(run.Part, read, {segment.voice, segment.language, 0, read.size()});
      return;
    }
    bool spelling = false;
    for (const SpokenCharacter& c : read) {
      if (c.spelled != spelling) {
        m_writer.Markup(spelling ? "</say-as>" : "<say-as interpret-as=\"characters\">");
        spelling = c.spelled;
      }
      m_writer.Text(c.c, c.begin, c.end);
    }
    if (spelling) m_writer.Markup("</say-as>");
  }

  // English text as our normaliser reads it; what a context has read already stays as it is.
  static std::vector<SpokenCharacter> ReadEnglish(const std::vector<SpokenCharacter>& spoken,
                                                  const Segment& segment) {
    std::vector<SpokenCharacter> read;
    std::size_t i = segment.begin;
    while (i < segment.end) {
      // Characters the context normaliser already wrote are copied unchanged; the rest are
      // gathered in the longest stretch before the next normalised one and read as one text.
      if (spoken[i].normalized) {
        read.push_back(spoken[i++]);
        continue;
      }
      std::u32string text;
      for (std::size_t j = i; j < segment.end && !spoken[j].normalized; ++j) text += spoken[j].c;
      for (const NormalizedPiece_Struct& piece : NormalizeEnglishText(text)) {
        if (piece.Verbatim) {
          read.insert(read.end(), spoken.begin() + static_cast<std::ptrdiff_t>(i + piece.Begin),
                      spoken.begin() + static_cast<std::ptrdiff_t>(i + piece.End));
          continue;
        }
        const std::uint32_t begin = spoken[i + piece.Begin].begin;
        const std::uint32_t end = spoken[i + piece.End - 1].end;
        // Piece offsets count from i, the start of the gathered stretch; rewritten characters
        // carry the piece's Spell flag.
        for (const char32_t c : piece.Text) read.push_back({c, begin, end, true, piece.Spell});
      }
      // Advances past the whole gathered stretch, which the pieces are taken to cover.
      i += text.size();
    }
    return read;
  }

  void EmitMandarin(const std::vector<SpokenCharacter>& spoken, const Segment& segment) {
    std::u32string text;
    for (std::size_t i = segment.begin; i < segment.end; ++i) {
      // Characters the context normaliser wrote hold no digits; hide them from the defaults.
      text += spoken[i].normalized && IsDigitCharacter(spoken[i].c) ? U'?' : spoken[i].c;
    }
    // text has one character per character of the segment, so piece offsets index spoken from
    // segment.begin.
    for (const NormalizedPiece_Struct& piece : NormalizeMandarinText(text)) {
      if (piece.Verbatim) {
        for (std::size_t i = piece.Begin; i < piece.End; ++i) {
          const SpokenCharacter& c = spoken[segment.begin + i];
          m_writer.Text(c.c, c.begin, c.end);
        }
        continue;
      }
      const std::uint32_t begin = spoken[segment.begin + piece.Begin].begin;
      const std::uint32_t end = spoken[segment.begin + piece.End - 1].end;
      for (const char32_t c : piece.Text) m_writer.Text(c, begin, end);
    }
  }

  void EmitWithPartOfSpeech(PartOfSpeech part, const std::vector<SpokenCharacter>& spoken,
                            const Segment& segment) {
    std::size_t i = segment.begin;
    while (i < segment.end) {
      // Normalised characters and anything that is not a Latin letter are written as they are; a
      // word is a stretch of letters, with an apostrophe only between two letters ("don't").
      if (spoken[i].normalized || !IsLatinLetter(spoken[i].c)) {
        m_writer.Text(spoken[i].c, spoken[i].begin, spoken[i].end);
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < segment.end && !spoken[j].normalized &&
             (IsLatinLetter(spoken[j].c) ||
              (spoken[j].c == U'\'' && j + 1 < segment.end && IsLatinLetter(spoken[j + 1].c)))) {
        ++j;
      }
      std::u32string word;
      for (std::size_t k = i; k < j; ++k) word += spoken[k].c;
      const std::string phonemes = m_phonemes(word, part, segment.voice);
      // Falls back to the letters when no phonemes are known, or when the phonemes hold "]]",
      // which would end the phoneme block early.
      if (phonemes.empty() || phonemes.find("]]") != std::string::npos) {
        for (std::size_t k = i; k < j; ++k)
          m_writer.Text(spoken[k].c, spoken[k].begin, spoken[k].end);
      } else {
        // The whole "[[...]]" stands for the word, from its first letter's begin to its last
        // letter's end; PhonemeInput tells the caller to let the synthesiser read it as phonemes.
        m_writer.Standing("[[" + phonemes + "]]", spoken[i].begin, spoken[j - 1].end);
        m_out.PhonemeInput = true;
      }
      i = j;
    }
  }

  const std::vector<VoiceToken_Struct>& m_tokens;
  const VoiceToken_Struct& m_speaking;
  const PartOfSpeechPhonemes& m_phonemes;
  SsmlText_Struct& m_out;
  TSsmlWriter m_writer;
  std::string m_openVoice;
};

}  // namespace

// Takes the smallest begin and the largest end among the source Spans in the window; begin and end
// are written only when true is returned. A length below 1 counts as 1, and positions past Spans
// are ignored: position 8 with length 3 looks at Spans[7] to Spans[9].
bool SsmlText_Struct::SourceOf(int textPosition, int length, std::uint32_t& begin,
                               std::uint32_t& end) const {
  if (textPosition < 1) return false;
  const std::size_t first = static_cast<std::size_t>(textPosition - 1);
  const std::size_t last = first + static_cast<std::size_t>(std::max(length, 1));
  bool found = false;
  for (std::size_t i = first; i < last && i < Spans.size(); ++i) {
    if (!Spans[i].Source) continue;
    if (!found || Spans[i].Begin < begin) begin = Spans[i].Begin;
    if (!found || Spans[i].End > end) end = Spans[i].End;
    found = true;
  }
  return found;
}

// The translator writes into out through references, so it must be done before out is returned.
SsmlText_Struct TranslateToSsml(const SapiDocument_Struct& document,
                                const std::vector<VoiceToken_Struct>& tokens,
                                const VoiceToken_Struct& speaking,
                                const PartOfSpeechPhonemes& phonemes) {
  SsmlText_Struct out;
  TTranslator(tokens, speaking, phonemes, out).Run(document);
  return out;
}

}  // namespace vqtts
