/*
 * Parses the speech options the commands share and applies them to a speech state. A command
 * starts from DefaultSpeechOptions and offers each argument to ParseSpeechOption, which takes an
 * option together with its value and range-checks rate and volume. SetUpSpeech then initialises
 * the speech state, picks the voice and sets rate and volume on it. SilentSpeechDevice builds an
 * audio device over a null backend.
 */
#include "cli/speech_setup.h"

#include <cstdio>
#include <cstdlib>

#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "audio/device_null.h"
#include "audio/speech_device.h"
#include "shell/data_folder.h"

namespace vqtts::cli {
namespace {

// strtol reads base 10 and the whole text must be the number. "5" passes, but "", "5x" or "11"
// against -10..10 fail. A value too large for long is clamped by strtol and then fails the range
// check. value is left unchanged on failure.
bool ParseNumber(std::string_view text, int low, int high, int& value) {
  const std::string copy(text);
  char* end = nullptr;
  const long number = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || *end != 0 || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

std::unique_ptr<TSpeechAudioDevice> SilentSpeechDevice() {
  auto backend = std::make_unique<TNullAudioBackend>();
  std::unique_ptr<TOutputDevice> output = backend->OpenOutput();
  if (!output) return nullptr;
  // The ring device takes both the output and the backend it came from; the result is nullptr when
  // no output opens.
  return std::make_unique<TSpeechRingDevice>(std::move(output), std::move(backend));
}

SpeechOptions_Struct DefaultSpeechOptions() {
  SpeechOptions_Struct options;
  options.DataFolder = ChooseDataFolder(ProgramFolder(), UserDataHome());
  return options;
}

int ParseSpeechOption(std::span<const std::string_view> args, std::size_t& i,
                      SpeechOptions_Struct& options, std::string& problem) {
  const std::string_view arg = args[i];
  // Returns 0 with i unchanged for any other argument, so the caller can try its own options.
  if (arg != "--voice" && arg != "--rate" && arg != "--volume" && arg != "--data") return 0;
  if (i + 1 >= args.size()) {
    problem = std::string(arg) + " needs a value";
    return -1;
  }
  // The next word is taken as the value whatever it is, so "--voice --xml" sets the voice to
  // "--xml".
  const std::string_view value = args[++i];
  if (arg == "--voice") {
    options.Voice = value;
  } else if (arg == "--data") {
    options.DataFolder = value;
  } else if (arg == "--rate") {
    if (!ParseNumber(value, -10, 10, options.Rate)) {
      problem = "--rate takes -10 to 10";
      return -1;
    }
  } else if (!ParseNumber(value, 0, 100, options.Volume)) {
    problem = "--volume takes 0 to 100";
    return -1;
  }
  return 1;
}

bool SetUpSpeech(TSpeechState& state, const SpeechOptions_Struct& options,
                 std::string_view command) {
  state.InitSpeech();
  // A true result from CheckSpeechReady ends set-up as a failure. The check is repeated after the
  // voice changes.
  if (state.CheckSpeechReady()) return false;  // the reason has been told
  if (!options.Voice.empty()) {
    int chosen = -1;
    std::string offered;
    // The loop visits every speaker, both to build the list offered in the message and so that a
    // later match replaces an earlier one. A display name must match exactly, while the engine
    // description matches ignoring case, so "vw kate" picks "VW KATE".
    for (std::size_t i = 0; i < state.Speakers().size(); ++i) {
      const SpeakerItem_Struct& speaker = state.Speakers()[i];
      if (speaker.DisplayName == options.Voice ||
          EqualsIgnoringCase(speaker.Token.Description, options.Voice))
        chosen = static_cast<int>(i);
      offered += (offered.empty() ? "" : ", ") + speaker.Token.Description + " (" +
                 speaker.DisplayName + ")";
    }
    if (chosen < 0) {
      std::fprintf(stderr, "vqtts-cli %.*s: no voice '%s' here; there are: %s\n",
                   static_cast<int>(command.size()), command.data(), options.Voice.c_str(),
                   offered.c_str());
      return false;
    }
    state.SpeakerChanged(chosen);
    if (state.CheckSpeechReady()) return false;
  }
  // Rate and volume are applied only once the voice is settled.
  state.RateChanged(options.Rate);
  state.VolumeChanged(options.Volume);
  return true;
}

}  // namespace vqtts::cli
