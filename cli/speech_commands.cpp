// vqtts-cli voices: the voice catalogue and what each voice maps to.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Common/data_folder.h"
#include "Common/file_utils.h"
#include "cli/cli_command.h"
#include "speech/engine_espeak.h"
#include "speech/voice_catalogue.h"

namespace vqtts::cli {
namespace {

int RunVoices(std::span<const std::string_view> args);

// text padded with blanks to width terminal columns (Chinese characters take two).
std::string Padded(const std::string& text, std::size_t width) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    columns += byte >= 0xE0 ? 2 : 1;
  }
  return text + std::string(columns < width ? width - columns : 1, ' ');
}

const Command kVoices = {"voices", "[--data FOLDER]",
                         "list the speech voices and the espeak-ng voices they map to", RunVoices};

int RunVoices(std::span<const std::string_view> args) {
  std::string dataFolder = DefaultDataFolder();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data" && i + 1 < args.size()) {
      dataFolder = std::string(args[++i]);
    } else {
      return UsageError(kVoices, "unexpected argument '" + std::string(args[i]) + "'");
    }
  }
  std::string error;
  if (!espeak::Start(error)) {
    std::fprintf(stderr, "vqtts-cli voices: %s\n", error.c_str());
    return kExitFailure;
  }
  TVoiceCatalogue catalogue;
  if (!catalogue.Load(dataFolder, error)) {
    std::fprintf(stderr, "vqtts-cli voices: %s\n", error.c_str());
    return kExitFailure;
  }
  std::string voicesIni = dataFolder;
  if (!voicesIni.empty() && voicesIni.back() != '/') voicesIni += '/';
  voicesIni += kVoicesIniName;
  std::printf("Voice catalogue (%s: %s)\n", voicesIni.c_str(), FileExists(voicesIni) ? "used" : "absent, defaults");
  for (const VoiceToken_Struct& token : catalogue.Tokens()) {
    const int supported = SupportedVoiceIndex(token.Description);
    const std::string shown = supported >= 0 ? std::string(kSupportedVoices[supported].DisplayName) : "(not offered)";
    std::string maps = token.Voice.empty() ? "-" : token.Voice;
    if (!token.LatinVoice.empty()) maps += ", Latin text: " + token.LatinVoice;
    if (!token.HanVoice.empty()) maps += ", Chinese text: " + token.HanVoice;
    std::printf("  %s%s%s%s%s\n", Padded(token.Description, 13).c_str(), Padded(shown, 14).c_str(),
                Padded(token.Gender.empty() ? "-" : token.Gender, 7).c_str(), maps.c_str(),
                token.Available ? "" : ("  [unavailable: " + token.Problem + "]").c_str());
  }
  return kExitOk;
}

}  // namespace

void AppendSpeechCommands(std::vector<Command>& commands) { commands.push_back(kVoices); }

}  // namespace vqtts::cli
