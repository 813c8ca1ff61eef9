#pragma once
// A reporter for tests: keeps every message in order and answers questions with a set answer.
// Installs itself for its lifetime.

#include <string>
#include <vector>

#include "Common/reporter.h"

namespace vqtts::test {

class TRecordingReporter final : public TReporter {
 public:
  explicit TRecordingReporter(bool answerGiven = false) : answer(answerGiven) { SetReporter(this); }
  ~TRecordingReporter() override { SetReporter(nullptr); }

  void ShowMessage(std::string_view text, std::string_view, MessageKind) override {
    messages.emplace_back(text);
  }
  bool Ask(std::string_view text, std::string_view) override {
    questions.emplace_back(text);
    return answer;
  }

  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool answer;  // the answer to every question
};

}  // namespace vqtts::test
