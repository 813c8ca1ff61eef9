/*
 * Wraps the espeak-ng library behind one process-wide mutex, which every public function here
 * takes. Start initializes the library once, in synchronous output mode with SynthCallback
 * installed, and caches the sample rate, the voice list and the variant names. Synthesize selects
 * a voice and rate, then runs synthesis. The callback turns the library's word, sentence and end
 * events into SynthEvent_Struct and hands them with the audio to a TSynthSink. The sink can end
 * synthesis or change the rate between pieces. Phonemes runs the same synthesis into a discarding
 * sink with the phoneme trace going to memory. Apart from Start, the functions that need the
 * library refuse until it has started.
 */
#include "speech/engine_espeak.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace vqtts::espeak {
namespace {

// Length of the pieces the library hands to the callback. Short pieces let a stop, a rate
// change and the pacing of device output react quickly; each costs about a microsecond.
constexpr int kBufferMs = 50;

// The library keeps global state, so every use of it is serialized through this one lock.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

struct LibraryState {
  bool started = false;
  // Kept so that every later Start call reports the first failure.
  std::string error;
  int sampleRate = 0;
  std::vector<VoiceInfo_Struct> voices;
  std::vector<std::string> variants;  // variant names such as "f3"
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

// Per-synthesis context, reached from the C callback through the events' user data.
struct CallContext {
  TSynthSink* sink = nullptr;
  // Set when the sink refuses audio, so a library status of speech stopped can be told apart from
  // a real failure.
  bool stopped = false;
  // The last rate given to the library, so it is set again only when the sink's rate changes.
  int rateWpm = 0;
  std::vector<SynthEvent_Struct> events;
};

// Case folding covers ASCII letters only; other bytes must match exactly.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The context is the user data passed to espeak_ng_Synthesize, reached through the events. Events
// other than word, sentence and end are dropped. Returning 1 makes the library abort synthesis,
// which happens when the sink refuses the audio.
int SynthCallback(short* wav, int count, espeak_EVENT* events) {
  CallContext* context = nullptr;
  for (espeak_EVENT* event = events; event != nullptr; ++event) {
    context = static_cast<CallContext*>(event->user_data);
    if (event->type == espeakEVENT_LIST_TERMINATED) break;
  }
  if (context == nullptr || context->sink == nullptr) return 0;
  context->events.clear();
  for (espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    SynthEvent_Struct converted;
    switch (event->type) {
      case espeakEVENT_WORD:
        converted.Kind = SynthEvent_Struct::Word;
        break;
      case espeakEVENT_SENTENCE:
        converted.Kind = SynthEvent_Struct::Sentence;
        break;
      case espeakEVENT_MSG_TERMINATED:
        converted.Kind = SynthEvent_Struct::End;
        break;
      default:
        continue;
    }
    converted.TextPosition = event->text_position;
    converted.Length = event->length;
    converted.Sample = event->sample;
    context->events.push_back(converted);
  }
  // A null wav yields an empty span, so the sink still receives the events.
  const std::span<const std::int16_t> samples(wav,
                                              wav == nullptr ? 0 : static_cast<std::size_t>(count));
  if (!context->sink->Audio(samples, context->events)) {
    context->stopped = true;
    return 1;
  }
  // A rate change takes effect from the next clause the library prepares.
  const int rate = context->sink->RateWpm();
  if (rate != context->rateWpm) {
    context->rateWpm = rate;
    espeak_ng_SetParameter(espeakRATE, rate, 0);
  }
  return 0;
}

std::string StatusText(espeak_ng_STATUS status) {
  // Zeroed, so the result is an empty string if the library writes nothing.
  char text[512] = {};
  espeak_ng_GetStatusCodeMessage(status, text, sizeof(text));
  return text;
}

void LoadVoiceLists(LibraryState& state) {
  // A null voice spec makes the library list every voice.
  if (const espeak_VOICE** voices = espeak_ListVoices(nullptr); voices != nullptr) {
    for (; *voices != nullptr; ++voices) {
      VoiceInfo_Struct info;
      info.Identifier = (*voices)->identifier != nullptr ? (*voices)->identifier : "";
      info.Name = (*voices)->name != nullptr ? (*voices)->name : "";
      // languages: a priority byte, then a zero-terminated name; the first is the main one.
      if ((*voices)->languages != nullptr && (*voices)->languages[0] != 0) {
        info.Language = (*voices)->languages + 1;
      }
      info.Gender = (*voices)->gender;
      state.voices.push_back(std::move(info));
    }
  }
  // Variants are the files of the data folder's "voices/!v"; listing the names is enough, where
  // the library's own listing opens and parses every file (a few ms on each start).
  const char* dataFolder = nullptr;
  // espeak_Info reports the data folder through its out parameter.
  espeak_Info(&dataFolder);
  if (dataFolder == nullptr) return;
  // The error_code overloads do not throw. A missing folder or the first failed step ends the
  // listing, leaving fewer or no variants.
  std::error_code error;
  for (std::filesystem::directory_iterator entry(
           std::filesystem::path(dataFolder) / "voices" / "!v", error), end;
       !error && entry != end; entry.increment(error)) {
    if (entry->is_regular_file(error)) state.variants.push_back(entry->path().filename().string());
  }
}

// The library's own voice lookup: name, then identifier, then the identifier's last part.
bool HasBaseVoice(const LibraryState& state, std::string_view name) {
  for (const VoiceInfo_Struct& voice : state.voices) {
    if (EqualFold(voice.Name, name) || EqualFold(voice.Identifier, name)) return true;
    // For an identifier such as "gmw/en", the last part "en" also matches.
    const std::size_t slash = voice.Identifier.rfind('/');
    if (slash != std::string::npos &&
        EqualFold(std::string_view(voice.Identifier).substr(slash + 1), name)) {
      return true;
    }
  }
  return false;
}

// Accepts all audio at the normal rate. Phonemes uses it because only the trace matters there.
class TDiscardSink final : public TSynthSink {
 public:
  bool Audio(std::span<const std::int16_t>, std::span<const SynthEvent_Struct>) override {
    return true;
  }
  int RateWpm() override { return espeakRATE_NORMAL; }
};

// The caller holds LibraryLock. The text is passed with its terminating zero, positions are
// counted in characters from the start, and &context becomes the events' user data. A
// speech-stopped status counts as success only when the sink asked to stop.
bool SynthesizeLocked(std::string_view ssml, std::string_view baseVoice, bool phonemeInput,
                      TSynthSink& sink, bool& stopped, std::string& error) {
  stopped = false;
  const std::string voice(baseVoice);
  if (espeak_ng_SetVoiceByName(voice.c_str()) != ENS_OK) {
    error = "espeak-ng has no voice '" + voice + "'";
    return false;
  }
  CallContext context;
  context.sink = &sink;
  context.rateWpm = sink.RateWpm();
  espeak_ng_SetParameter(espeakRATE, context.rateWpm, 0);
  const std::string text(ssml);  // the library wants the terminating zero
  const unsigned flags = espeakCHARS_UTF8 | espeakSSML | (phonemeInput ? espeakPHONEMES : 0);
  const espeak_ng_STATUS status = espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0,
                                                       POS_CHARACTER, 0, flags, nullptr, &context);
  stopped = context.stopped;
  if (status != ENS_OK && !(stopped && status == ENS_SPEECH_STOPPED)) {
    error = "espeak-ng: " + StatusText(status);
    return false;
  }
  return true;
}

}  // namespace

// Initialization is tried only once. Later calls return the first outcome and its error text
// without retrying.
bool Start(std::string& error) {
  std::lock_guard lock(LibraryLock());
  static bool tried = false;
  LibraryState& state = State();
  if (!tried) {
    tried = true;
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    // The error context is released whatever the status; only the status is used.
    espeak_ng_ClearErrorContext(&context);
    if (status == ENS_OK)
      status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMs, nullptr);
    if (status != ENS_OK) {
      state.error = "espeak-ng cannot start: " + StatusText(status);
    } else {
      espeak_SetSynthCallback(&SynthCallback);
      state.sampleRate = espeak_ng_GetSampleRate();
      LoadVoiceLists(state);
      state.started = true;
    }
  }
  error = state.error;
  return state.started;
}

int SampleRate() {
  std::lock_guard lock(LibraryLock());
  return State().sampleRate;
}

// For "en+f3" the base "en" is checked against the voices and "f3" against the variant file names.
// Without a '+', substr(0, npos) is the whole name and only the base is checked.
bool HasVoice(std::string_view voice) {
  std::lock_guard lock(LibraryLock());
  const LibraryState& state = State();
  if (!state.started || voice.empty()) return false;
  const std::size_t plus = voice.find('+');
  if (!HasBaseVoice(state, voice.substr(0, plus))) return false;
  if (plus == std::string_view::npos) return true;
  for (const std::string& variant : state.variants) {
    if (EqualFold(variant, voice.substr(plus + 1))) return true;
  }
  return false;
}

std::vector<VoiceInfo_Struct> ListVoices() {
  std::lock_guard lock(LibraryLock());
  return State().voices;
}

bool Synthesize(std::string_view ssml, std::string_view baseVoice, bool phonemeInput,
                TSynthSink& sink, bool& stopped, std::string& error) {
  std::lock_guard lock(LibraryLock());
  if (!State().started) {
    error = "espeak-ng is not started";
    return false;
  }
  return SynthesizeLocked(ssml, baseVoice, phonemeInput, sink, stopped, error);
}

bool Phonemes(std::string_view ssml, std::string_view baseVoice, bool phonemeInput,
              std::string& phonemes, std::string& error) {
  std::lock_guard lock(LibraryLock());
  if (!State().started) {
    error = "espeak-ng is not started";
    return false;
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  // open_memstream collects the trace in memory. buffer and size are valid after fclose, and the
  // buffer is freed after it is copied.
  std::FILE* trace = ::open_memstream(&buffer, &size);
  if (trace == nullptr) {
    error = "no memory for the phoneme trace";
    return false;
  }
  espeak_SetPhonemeTrace(espeakPHONEMES_SHOW, trace);
  TDiscardSink sink;
  bool stopped = false;
  const bool ok = SynthesizeLocked(ssml, baseVoice, phonemeInput, sink, stopped, error);
  // The trace is detached before the stream is closed, so the library never writes to a closed
  // stream.
  espeak_SetPhonemeTrace(0, nullptr);
  std::fclose(trace);
  phonemes.assign(buffer != nullptr ? buffer : "", size);
  std::free(buffer);
  return ok;
}

// Returns an empty string when the library has not started or the voice is unknown. The selected
// voice stays in effect afterwards.
std::string TextPhonemes(std::string_view text, std::string_view voice) {
  std::lock_guard lock(LibraryLock());
  if (!State().started) return {};
  const std::string voiceName(voice);
  if (espeak_ng_SetVoiceByName(voiceName.c_str()) != ENS_OK) return {};
  const std::string input(text);
  const void* cursor = input.c_str();
  std::string result;
  while (cursor != nullptr) {
    // Each call converts one piece and advances cursor; the library sets it to null at the end of
    // the text. Pieces are joined by single spaces, and an empty piece adds no space.
    const char* piece = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, 0);
    if (piece == nullptr) break;
    if (!result.empty() && piece[0] != 0) result += ' ';
    result += piece;
  }
  return result;
}

}  // namespace vqtts::espeak
