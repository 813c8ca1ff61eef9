#pragma once
// Turns parsed SAPI XML into the SSML that espeak-ng speaks, keeping for every character of the
// SSML the span of the original text it stands for. Each run of text goes to the voice that can
// read it: Chinese characters inside English speech and Latin words inside Mandarin speech go to
// the token's second voice. Contexts are read by our normaliser, the rest of the text by its
// English or Mandarin defaults, <spell> becomes say-as characters, and a part of speech becomes
// the word's phonemes as that part (the synthesiser has no such markup).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/sapi_xml.h"
#include "speech/voice_catalogue.h"

namespace vqtts {

struct SsmlText_Struct {
  std::string Ssml;           // UTF-8, a whole <speak> document
  std::string BaseVoice;      // the voice to select before speaking it
  bool PhonemeInput = false;  // it holds "[[phonemes]]"

  struct Span {
    std::uint32_t Begin = 0;  // UTF-16 units of the original text
    std::uint32_t End = 0;
    bool Source = false;  // false for markup we added
  };
  std::vector<Span> Spans;  // one per code point of Ssml

  // The original span covered by the characters [textPosition - 1, + length) of Ssml (the
  // synthesiser's 1-based positions); false when they hold no original text.
  bool SourceOf(int textPosition, int length, std::uint32_t& begin, std::uint32_t& end) const;
};

// Phoneme mnemonics of a word read as the given part of speech by voice; empty when unknown.
using PartOfSpeechPhonemes = std::function<std::string(std::u32string_view word, PartOfSpeech part,
                                                       const std::string& voice)>;

// speaking is the token that reads text outside voice tags; tokens are those the runs' Voice
// indices point into.
SsmlText_Struct TranslateToSsml(const SapiDocument_Struct& document,
                                const std::vector<VoiceToken_Struct>& tokens,
                                const VoiceToken_Struct& speaking,
                                const PartOfSpeechPhonemes& phonemes);

}  // namespace vqtts
