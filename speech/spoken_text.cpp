/*
 * Turns the engine's translation (UTF-8 SSML whose Spans index its code points) into one line of
 * words. Tags are dropped, but say-as tags are tracked so spelled letters come out apart. A
 * phoneme block is replaced by the input text its span points to, five entities are decoded and
 * blanks are collapsed. The engine overload runs Translate and passes the result on.
 */
#include "speech/spoken_text.h"

#include "Common/text_codec.h"
#include "speech/speech_engine.h"

namespace vqtts {
namespace {

// Blanks of any kind made one, none at the ends.
std::string Collapsed(std::string_view text) {
  // Example: "  a\n\tb " becomes "a b".
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Counts bytes from the lead byte; a stray continuation byte counts as 1, so the scan still moves
// forward.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string SpokenWords(const SsmlText_Struct& ssml, std::u16string_view input) {
  const std::string& text = ssml.Ssml;
  std::string words;
  bool spelled = false;
  bool lastSpelled = false;   // the last character written was spelled
  std::size_t codePoint = 0;  // index of text[i] among the code points, as Spans counts them
  std::size_t i = 0;
  // Moves i over whole code points covering at least bytes bytes and counts them in codePoint, so
  // codePoint stays equal to the Spans index of text[i]; it stops at the end of the text.
  auto advance = [&](std::size_t bytes) {
    for (std::size_t end = i + bytes; i < end && i < text.size(); ++codePoint)
      i += Utf8Length(static_cast<unsigned char>(text[i]));
  };
  while (i < text.size()) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i);
      const std::string_view tag = std::string_view(text).substr(i, close - i);
      // A say-as opening tag turns spelling on until the next closing say-as tag; nesting is not
      // counted.
      if (tag.starts_with("<say-as")) spelled = true;
      if (tag.starts_with("</say-as")) spelled = false;
      advance(close == std::string::npos ? text.size() - i : close + 1 - i);
      continue;
    }
    if (text.compare(i, 2, "[[") == 0 && ssml.PhonemeInput) {
      // Phonemes stand for the word they were made from.
      const std::size_t close = text.find("]]", i);
      // codePoint + 2 is the first code point inside "[["; its Source span gives the UTF-16 range
      // of the word the phonemes came from. Without such a span the block yields nothing.
      const std::size_t first = codePoint + 2;
      if (first < ssml.Spans.size() && ssml.Spans[first].Source) {
        const SsmlText_Struct::Span& span = ssml.Spans[first];
        std::string source;
        Utf16ToUtf8(input.substr(span.Begin, span.End - span.Begin), source);
        words += source;
      }
      advance(close == std::string::npos ? text.size() - i : close + 2 - i);
      continue;
    }
    if (text[i] == '&') {
      static constexpr struct {
        std::string_view entity;
        char c;
      } kEntities[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool decoded = false;
      for (const auto& entity : kEntities) {
        if (text.compare(i, entity.entity.size(), entity.entity) == 0) {
          words += entity.c;
          advance(entity.entity.size());
          decoded = true;
          break;
        }
      }
      // An '&' that starts no known entity is copied as it is.
      if (decoded) continue;
    }
    const std::size_t length = Utf8Length(static_cast<unsigned char>(text[i]));
    // Spelled letters one by one, and apart from what follows them.
    const bool letter = IsAsciiLetterOrDigit(text[i]);
    // Puts a blank before an ASCII letter or digit that is spelled, or that follows spelled text,
    // when the last written character is one too. Example: say-as "AB" followed by "1" gives "A B
    // 1". Multi-byte characters are never separated.
    if ((spelled || lastSpelled) && letter && !words.empty() && IsAsciiLetterOrDigit(words.back()))
      words += ' ';
    lastSpelled = spelled;
    words.append(text, i, length);
    advance(length);
  }
  // Collapsed also merges the blanks added here with blanks that were already in the text.
  return Collapsed(words);
}

// When the text is refused, words is left as it was and error holds the engine's reason.
bool SpokenWords(const TSpeechEngine& engine, std::u16string_view text, unsigned flags,
                 std::string& words, std::string& error) {
  SsmlText_Struct ssml;
  if (!engine.Translate(text, flags, ssml, error)) return false;
  words = SpokenWords(ssml, text);
  return true;
}

}  // namespace vqtts
