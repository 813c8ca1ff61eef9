#pragma once
// The one door to libespeak-ng. The library is a process-wide singleton and not reentrant, so
// every call here takes one process-wide lock; a synthesis holds it until it ends.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqtts::espeak {

// Starts the library (synchronous output, our own callback) the first time it is called; later
// calls return the first result. False with the library's reason when its data is missing.
bool Start(std::string& error);

// The synthesiser's own sample rate (22050 Hz with the Debian data); 0 before Start.
int SampleRate();

// True when the voice exists: "en-us", "cmn-latn-pinyin", a voice's name or file name, each
// optionally followed by "+variant" naming an installed variant ("en-us+f3").
bool HasVoice(std::string_view voice);

// Voice identifiers (files below espeak-ng-data/voices) and their names, for listings.
struct VoiceInfo_Struct {
  std::string Identifier;  // "gmw/en-US"
  std::string Name;        // "English_(America)"
  std::string Language;    // "en-us"
  int Gender = 0;          // 0 unknown, 1 male, 2 female
};
std::vector<VoiceInfo_Struct> ListVoices();

// One synthesiser event. TextPosition is the 1-based character (code point) index into the
// text given to Synthesize, markup included; Sample counts samples from the start of the call.
struct SynthEvent_Struct {
  enum Type { Word, Sentence, End } Kind = Word;
  int TextPosition = 0;
  int Length = 0;  // characters, for words
  std::int64_t Sample = 0;
};

// Receives the audio of one synthesis in pieces, on the calling thread, with the events that
// fall inside each piece. Must not call back into this module.
class TSynthSink {
 public:
  virtual ~TSynthSink() = default;
  // Samples at SampleRate(), mono. Return false to stop the synthesis at once.
  virtual bool Audio(std::span<const std::int16_t> samples,
                     std::span<const SynthEvent_Struct> events) = 0;
  // Polled between pieces: the speaking rate in words per minute to use from the next clause.
  virtual int RateWpm() = 0;
};

// Speaks SSML text (UTF-8) with baseVoice selected. phonemeInput lets "[[...]]" carry phoneme
// mnemonics. Returns false with a reason when the library refuses; a stop asked for by the sink
// is not a failure (stopped is set instead).
bool Synthesize(std::string_view ssml, std::string_view baseVoice, bool phonemeInput,
                TSynthSink& sink, bool& stopped, std::string& error);

// The phoneme mnemonics the library produces for SSML text (its -x output), one line per clause.
bool Phonemes(std::string_view ssml, std::string_view baseVoice, bool phonemeInput,
              std::string& phonemes, std::string& error);

// Phoneme mnemonics of plain text read alone by voice (espeak_TextToPhonemes); empty on failure.
std::string TextPhonemes(std::string_view text, std::string_view voice);

}  // namespace vqtts::espeak
