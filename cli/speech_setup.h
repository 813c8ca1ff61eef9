#pragma once
// Speech for the commands: the frame's speech state with the voice, rate and volume asked for on
// the command line (the frame's defaults otherwise).

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "speech/speech_state.h"

namespace vqtts::cli {

struct SpeechOptions_Struct {
  std::string Voice;  // a display name ("美语 女声") or an engine name ("VW KATE"); empty: the first
  int Rate = kInitialSpeechRate;
  int Volume = kInitialSpeechVolume;
  std::string DataFolder;  // holds Voices.ini
};

// The default options: the data folder the desktop program would choose.
SpeechOptions_Struct DefaultSpeechOptions();

// Reads --voice NAME, --rate N (-10 to 10), --volume N (0 to 100) or --data FOLDER at args[i].
// 1: read (i is on its last word); 0: none of these; -1: a bad value (problem says which).
int ParseSpeechOption(std::span<const std::string_view> args, std::size_t& i,
                      SpeechOptions_Struct& options, std::string& problem);

// For rendering, which needs no sound device: one that plays nowhere.
std::unique_ptr<TSpeechAudioDevice> SilentSpeechDevice();

// Initialises speech and applies the options. False after telling why (on standard error).
bool SetUpSpeech(TSpeechState& state, const SpeechOptions_Struct& options,
                 std::string_view command);

}  // namespace vqtts::cli
