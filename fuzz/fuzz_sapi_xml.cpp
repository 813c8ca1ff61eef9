// SAPI XML from documents (speech chunks), read and translated for the synthesiser, and the
// number, date and time readings, from hostile bytes. The first byte chooses plain text or XML
// and a context; the rest is UTF-16 text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "speech/engine_espeak.h"
#include "speech/engine_ssml.h"
#include "speech/english_normalizer.h"
#include "speech/sapi_xml.h"
#include "speech/text_normalizer.h"
#include "speech/voice_catalogue.h"

namespace {

// Built once per process: the espeak engine is started, then the catalogue is loaded from empty
// text.
const vqtts::TVoiceCatalogue& Catalogue() {
  static const vqtts::TVoiceCatalogue catalogue = [] {
    std::string error;
    vqtts::espeak::Start(error);
    vqtts::TVoiceCatalogue loaded;
    loaded.LoadFromText("");
    return loaded;
  }();
  return catalogue;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// The pieces must tile [0, size) exactly, each non-empty and starting where the previous ended;
// for size 5, [0,2),[2,5) passes but [0,2),[3,5) aborts.
void CheckPieces(const std::vector<vqtts::NormalizedPiece_Struct>& pieces, std::size_t size) {
  std::size_t at = 0;
  for (const auto& piece : pieces) {
    Check(piece.Begin == at && piece.End > piece.Begin && piece.End <= size);
    at = piece.End;
  }
  Check(at == size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& tokens = Catalogue().Tokens();
  const std::uint8_t mode = data[0];
  // Byte pairs after the mode byte become UTF-16 units, low byte first; an odd trailing byte is
  // dropped.
  std::u16string text;
  for (std::size_t i = 1; i + 1 < size; i += 2)
    text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

  vqtts::SapiDocument_Struct document;
  std::string error;
  if (vqtts::ParseSapiXml(text, (mode & 1) != 0, tokens, document, error)) {
    for (const auto& run : document.Runs) {
      // Each run needs one begin and one end per text, and every span non-empty inside the source.
      Check(run.Text.size() == run.Begin.size() && run.Text.size() == run.End.size());
      for (std::size_t i = 0; i < run.Text.size(); ++i)
        Check(run.Begin[i] < run.End[i] && run.End[i] <= text.size());
    }
    const vqtts::TVoiceCatalogue& catalogue = Catalogue();
    // Bits 1 and up of the mode byte pick the speaking token, modulo the catalogue's token count.
    const auto& speaking = catalogue.Tokens()[(mode >> 1) % catalogue.Tokens().size()];
    const vqtts::SsmlText_Struct ssml = vqtts::TranslateToSsml(document, tokens, speaking, {});
    std::size_t codePoints = 0;
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); the SSML must have one
    // span per code point.
    for (const char c : ssml.Ssml)
      codePoints += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    Check(codePoints == ssml.Spans.size());
    Check(ssml.Ssml.find('\0') == std::string::npos);
    // Probes every third position up to one past the span count, so out-of-range positions are
    // tried too.
    for (int position = 0; position <= static_cast<int>(ssml.Spans.size()) + 1; position += 3) {
      std::uint32_t begin = 0;
      std::uint32_t end = 0;
      if (ssml.SourceOf(position, 2, begin, end)) Check(begin < end && end <= text.size());
    }
  }

  static const char* const kContexts[] = {"number_cardinal",
                                          "number_digit",
                                          "number_fraction",
                                          "number_decimal",
                                          "date_mdy",
                                          "date_dmy",
                                          "date_ymd",
                                          "date_ym",
                                          "date_my",
                                          "date_dm",
                                          "date_md",
                                          "date_year",
                                          "time"};
  // Widens each UTF-16 unit to one 32-bit character, so surrogates stay separate values and sizes
  // match.
  std::u32string characters(text.begin(), text.end());
  const auto language =
      (mode & 0x80) != 0 ? vqtts::SpeechLanguage::Mandarin : vqtts::SpeechLanguage::English;
  // Bits 2 and up choose one of the 13 contexts; mode 0x14 gives (0x14 >> 2) % 13 = 5, "date_dmy".
  CheckPieces(vqtts::NormalizeContext(kContexts[(mode >> 2) % 13], language, characters),
              characters.size());
  CheckPieces(vqtts::NormalizeMandarinText(characters), characters.size());
  CheckPieces(vqtts::NormalizeEnglishText(characters), characters.size());
  return 0;
}
