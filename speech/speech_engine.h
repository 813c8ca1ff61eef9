#pragma once
// The speech engine: speaks SAPI XML with espeak-ng on its own thread, to a sound device, into a
// byte stream in a given PCM format, or nowhere, and reports what it reaches as events.
//
// Threads: every member may be called from any one controlling thread (the GUI thread). The
// engine synthesises and plays on its own thread, and calls the notification callback there.
// Events reach the queue when playback reaches them: for a device when its played position
// passes them, for a stream when their audio has been written. Every accepted speak call ends
// with an end-of-stream event, also when it was purged or failed while speaking.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "speech/engine_output.h"
#include "speech/engine_ssml.h"
#include "speech/voice_catalogue.h"

namespace vqtts {

// Speak flags, with SAPI's values (the frame speaks with 9 and purges with 2).
inline constexpr unsigned kSpeakAsync = 1;
inline constexpr unsigned kSpeakPurgeBeforeSpeak = 2;
inline constexpr unsigned kSpeakIsXml = 8;

// Event kinds, numbered as SAPI numbers them.
enum class SpeechEventKind {
  StartInputStream = 1,
  EndInputStream = 2,
  WordBoundary = 5,
  SentenceBoundary = 7
};

constexpr std::uint64_t SpeechEventBit(SpeechEventKind kind) {
  return 1ULL << static_cast<int>(kind);
}
inline constexpr std::uint64_t kAllSpeechEvents = 0xEFFFFFFFFFFFFFFFULL;

struct SpeechEvent_Struct {
  SpeechEventKind Kind = SpeechEventKind::EndInputStream;
  std::uint32_t StreamNumber = 0;  // 1 for the first accepted speak call, then counting up
  std::int64_t AudioOffset = 0;    // bytes of this stream's audio before the event
  std::int32_t InputPos = -1;      // words, sentences: 0-based UTF-16 position in the text as given
  std::int32_t InputLength = 0;    // words, sentences: UTF-16 units
};

struct SpeechStatus_Struct {
  bool Speaking = false;            // a stream is being synthesised or played
  std::uint32_t CurrentStream = 0;  // the stream playing now (0 before the first)
  std::uint32_t LastStreamQueued = 0;
  std::int32_t InputWordPos = -1;  // the last word boundary reached
  std::int32_t InputWordLength = 0;
  std::int32_t InputSentencePos = -1;
  std::int32_t InputSentenceLength = 0;
};

class TSpeechEngine {
 public:
  // Starts espeak-ng and the engine's thread; nullptr with the reason when espeak-ng cannot
  // start. The voice is "VW PAUL"'s default mapping until SetVoice.
  static std::unique_ptr<TSpeechEngine> Create(std::string& error);
  ~TSpeechEngine();
  TSpeechEngine(const TSpeechEngine&) = delete;
  TSpeechEngine& operator=(const TSpeechEngine&) = delete;

  // The tokens <voice> tags choose from (the installed voices).
  void SetTokens(std::vector<VoiceToken_Struct> tokens);
  // The voice for text outside voice tags, from the next speak call on. False when espeak-ng
  // lacks one of the token's voices.
  bool SetVoice(const VoiceToken_Struct& token, std::string& error);
  VoiceToken_Struct Voice() const;

  // Rate -10 to 10 (0 is espeak-ng's normal 175 words a minute, each step a factor of 3^0.1),
  // volume 0 to 100 (linear gain). Values outside are clamped. Both apply to the words that
  // are synthesised or played next, also during speech.
  void SetRate(int rate);
  int Rate() const;
  void SetVolume(int volume);
  int Volume() const;

  // The output of the next speak calls. A stream must take 16-bit mono PCM (any rate from
  // 8000 to 192000); a device plays in its own Format(). False (output unchanged) otherwise.
  bool SetOutput(const SpeechOutput_Struct& output, std::string& error);
  SpeechOutput_Struct Output() const;

  // Which events are queued (SpeechEventBit masks; kAllSpeechEvents for all). Default: none.
  void SetInterest(std::uint64_t events);
  // Called on the engine's thread after events were queued. It may call GetEvent and Status,
  // and Purge (which then does not wait); nothing else.
  void SetNotifyCallback(std::function<void()> callback);

  // Speaks text (UTF-16; SAPI XML when flags has kSpeakIsXml). Malformed XML is refused: false
  // with the reason, and no stream. Without kSpeakAsync it returns when the speech has played.
  bool Speak(std::u16string_view text, unsigned flags, std::uint32_t* streamNumber,
             std::string& error);
  // Stops everything queued or speaking; sound stops at once. Returns when it has.
  void Purge();
  // Waits until nothing is queued, speaking or playing; timeoutMs < 0 waits without limit.
  bool WaitUntilDone(int timeoutMs);

  // Takes the oldest queued event; false when there is none.
  bool GetEvent(SpeechEvent_Struct& event);
  SpeechStatus_Struct Status() const;

  // What a speak call would give to the synthesiser, and the phonemes it would produce (for
  // checks and the command line; nothing is spoken).
  bool Translate(std::u16string_view text, unsigned flags, SsmlText_Struct& ssml,
                 std::string& error) const;
  bool Phonemes(std::u16string_view text, unsigned flags, std::string& phonemes,
                std::string& error) const;

 private:
  TSpeechEngine();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// espeak-ng's rate in words a minute for a rate of -10 to 10.
int SpeechRateWordsPerMinute(int rate);

}  // namespace vqtts
