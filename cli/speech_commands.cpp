// vqtts-cli voices (the voice catalogue and what each voice maps to) and say (speech through the
// sound device, rendered into a WAV file, or the words and phonemes it would be).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "audio/pcm_format.h"
#include "audio/speech_device.h"
#include "audio/wav_file.h"
#include "cli/cli_command.h"
#include "cli/speech_setup.h"
#include "shell/data_folder.h"
#include "speech/engine_espeak.h"
#include "speech/speech_state.h"
#include "speech/spoken_text.h"
#include "speech/voice_catalogue.h"

namespace vqtts::cli {
namespace {

// Declared ahead so that kVoices can name it as its handler, while the body below reads kVoices
// for its usage errors.
int RunVoices(std::span<const std::string_view> args);

// text padded with blanks to width terminal columns (Chinese characters take two).
std::string Padded(const std::string& text, std::size_t width) {
  // Columns are counted per UTF-8 character from its lead byte. Continuation bytes (10xxxxxx) are
  // skipped, a lead byte of 0xE0 or more (a three- or four-byte character) counts two columns, and
  // any other byte counts one.
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    columns += byte >= 0xE0 ? 2 : 1;
  }
  // At least one blank always follows, so an overlong cell stays apart from the next. For example,
  // "VW KATE" (7 columns) at width 13 gets six blanks, and four Chinese characters plus a space (9
  // columns) at width 7 get one.
  return text + std::string(columns < width ? width - columns : 1, ' ');
}

const Command kVoices = {"voices", "[--data FOLDER]",
                         "list the speech voices and the espeak-ng voices they map to", RunVoices};

int RunVoices(std::span<const std::string_view> args) {
  // Starts from the folder the desktop program would choose; --data replaces it.
  std::string dataFolder = ChooseDataFolder(ProgramFolder(), UserDataHome());
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A --data with no value after it falls through to the usage error.
    if (args[i] == "--data" && i + 1 < args.size()) {
      dataFolder = std::string(args[++i]);
    } else {
      return UsageError(kVoices, "unexpected argument '" + std::string(args[i]) + "'");
    }
  }
  std::string error;
  // espeak-ng is started before the catalogue is loaded. Either failing ends the command with
  // kExitFailure after a message on standard error.
  if (!espeak::Start(error)) {
    std::fprintf(stderr, "vqtts-cli voices: %s\n", error.c_str());
    return kExitFailure;
  }
  TVoiceCatalogue catalogue;
  if (!catalogue.Load(dataFolder, error)) {
    std::fprintf(stderr, "vqtts-cli voices: %s\n", error.c_str());
    return kExitFailure;
  }
  // The path is the data folder joined with kVoicesIniName, adding a slash only when one is
  // missing, so an empty folder leaves the bare file name. Whether the file exists is only
  // reported; the catalogue has been loaded either way.
  std::string voicesIni = dataFolder;
  if (!voicesIni.empty() && voicesIni.back() != '/') voicesIni += '/';
  voicesIni += kVoicesIniName;
  std::printf("Voice catalogue (%s: %s)\n", voicesIni.c_str(),
              FileExists(voicesIni) ? "used" : "absent, defaults");
  for (const VoiceToken_Struct& token : catalogue.Tokens()) {
    // A negative index means the catalogue voice is not among kSupportedVoices, so no display name
    // is shown for it.
    const int supported = SupportedVoiceIndex(token.Description);
    const std::string shown =
        supported >= 0 ? std::string(kSupportedVoices[supported].DisplayName) : "(not offered)";
    // The mapping cell is the espeak-ng voice or "-", followed by the Latin and Chinese text
    // voices when they are set.
    std::string maps = token.Voice.empty() ? "-" : token.Voice;
    if (!token.LatinVoice.empty()) maps += ", Latin text: " + token.LatinVoice;
    if (!token.HanVoice.empty()) maps += ", Chinese text: " + token.HanVoice;
    // The columns are description 13, display name 14 and gender 7, then the mapping, with the
    // reason appended for an unavailable voice.
    std::printf("  %s%s%s%s%s\n", Padded(token.Description, 13).c_str(), Padded(shown, 14).c_str(),
                Padded(token.Gender.empty() ? "-" : token.Gender, 7).c_str(), maps.c_str(),
                token.Available ? "" : ("  [unavailable: " + token.Problem + "]").c_str());
  }
  return kExitOk;
}

int RunSay(std::span<const std::string_view> args);

const Command kSay = {
    "say",
    "TEXT [--voice NAME] [--xml] [--wav OUT | --phonemes | --spoken] [--rate N] [--volume N] "
    "[--data FOLDER]",
    "speak text through the sound device, render it to a 16 kHz WAV file, or print the phonemes "
    "or the words the voice will say",
    RunSay};

// Plain text as SAPI XML: the characters XML gives a meaning to, escaped.
std::string AsXml(std::string_view text) {
  std::string xml;
  for (const char c : text) {
    if (c == '<') {
      xml += "&lt;";
    } else if (c == '>') {
      xml += "&gt;";
    } else if (c == '&') {
      xml += "&amp;";
    } else {
      xml += c;
    }
  }
  return xml;
}

int RunSay(std::span<const std::string_view> args) {
  std::string text;
  bool haveText = false;
  std::string wav;
  SpeechOptions_Struct options = DefaultSpeechOptions();
  bool xml = false;
  bool phonemes = false;
  bool words = false;
  // Each argument is first offered to ParseSpeechOption, which takes --voice, --rate, --volume or
  // --data with its value (advancing i) or returns -1 with the reason. The say-only flags are
  // checked only when it returns 0.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string problem;
    const int read = ParseSpeechOption(args, i, options, problem);
    if (read < 0) return UsageError(kSay, problem);
    if (read > 0) continue;
    if (arg == "--xml") {
      xml = true;
    } else if (arg == "--phonemes") {
      phonemes = true;
    } else if (arg == "--spoken") {
      words = true;
    } else if (arg == "--wav" && i + 1 < args.size()) {
      wav = args[++i];
    } else if (!arg.starts_with("--") && !haveText) {
      text = arg;
      haveText = true;
    } else {
      return UsageError(kSay, "unexpected argument '" + std::string(arg) + "'");
    }
  }
  if (!haveText) return UsageError(kSay, "no text");
  // Counts the chosen modes: --wav out.wav --spoken gives 2 and a usage error, while none of them
  // means speaking aloud.
  if (int(!wav.empty()) + int(phonemes) + int(words) > 1)
    return UsageError(kSay, "--wav, --phonemes and --spoken exclude each other");

  TReporterSpeechPrompter prompter;
  // The state opens its device through OpenSpeechDevice and reads the data folder from the
  // options. SetUpSpeech prints its own reason on failure.
  TSpeechState state(prompter, OpenSpeechDevice, ProgramFolder(), options.DataFolder);
  if (!SetUpSpeech(state, options, "say")) return kExitFailure;

  std::u16string spoken;
  // Unless --xml is given, the text is escaped so that a literal "<", ">" or "&" is read as text.
  // The engine is then always told the input is XML through kSpeakIsXml. Text that is not valid
  // UTF-8 stops here, before any mode runs.
  if (!Utf8ToUtf16(xml ? text : AsXml(text), spoken)) {
    std::fprintf(stderr, "vqtts-cli say: the text is not UTF-8\n");
    return kExitFailure;
  }
  TSpeechEngine& engine = *state.Engine();
  std::string error;
  // Modes are tried in the order phonemes, words, WAV and finally speech. The check above lets at
  // most one of the first three be set.
  if (phonemes) {
    std::string result;
    if (!engine.Phonemes(spoken, kSpeakIsXml, result, error)) {
      std::fprintf(stderr, "vqtts-cli say: %s\n", error.c_str());
      return kExitFailure;
    }
    std::printf("%s", result.c_str());
    return kExitOk;
  }
  if (words) {
    std::string result;
    if (!SpokenWords(engine, spoken, kSpeakIsXml, result, error)) {
      std::fprintf(stderr, "vqtts-cli say: %s\n", error.c_str());
      return kExitFailure;
    }
    std::printf("%s\n", result.c_str());
    return kExitOk;
  }
  if (!wav.empty()) {
    std::vector<std::uint8_t> pcm;
    // When rendering fails, Translate runs only to find a reason. If it succeeds, the general
    // message replaces error; otherwise Translate's own error is printed.
    if (!state.SynthesizeToBuffer(spoken, pcm)) {
      SsmlText_Struct unused;
      if (engine.Translate(spoken, kSpeakIsXml, unused, error))
        error = "the text cannot be rendered";
      std::fprintf(stderr, "vqtts-cli say: %s\n", error.c_str());
      return kExitFailure;
    }
    WaveFormat_Struct format;
    // Mono, kSpeechSampleRate, 16-bit PCM.
    MakePcmFormat(1, kSpeechSampleRate, 16, format);
    if (!WriteWavFile(wav, pcm, format)) {
      std::fprintf(stderr, "vqtts-cli say: cannot write %s\n", wav.c_str());
      return kExitFailure;
    }
    // 32000 bytes a second is 16-bit mono at 16 kHz, so 48000 bytes prints 1.50 s.
    std::printf("%s: %.2f s of speech\n", wav.c_str(), pcm.size() / 32000.0);
    return kExitOk;
  }
  if (!engine.Speak(spoken, kSpeakIsXml, nullptr, error)) {  // returns when it has been played
    std::fprintf(stderr, "vqtts-cli say: %s\n", error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

// voices is appended before say, so the list holds them in that order.
void AppendSpeechCommands(std::vector<Command>& commands) {
  commands.push_back(kVoices);
  commands.push_back(kSay);
}

}  // namespace vqtts::cli
