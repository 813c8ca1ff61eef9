#pragma once
// Records what the speech state asks of the user interface, in order.

#include <string>
#include <string_view>
#include <vector>

#include "speech/speech_state.h"

namespace vqtts::test {

class TRecordingPrompter final : public TSpeechPrompter {
 public:
  void ShowVoicesMissing() override { calls.push_back("voices missing"); }
  void OpenWebPage(std::string_view address) override {
    calls.push_back("open " + std::string(address));
  }
  void ShowSpeechError(std::string_view message) override {
    calls.push_back("error " + std::string(message));
  }

  std::vector<std::string> calls;
};

}  // namespace vqtts::test
