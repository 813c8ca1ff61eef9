#pragma once
// A reporter for tests: keeps every message in order and answers questions with a set answer.
// Installs itself for its lifetime.

#include <string>
#include <vector>

#include "Common/reporter.h"

namespace vqtts::test {

class TRecordingReporter final : public TReporter {
 public:
  explicit TRecordingReporter(bool answer = false) : m_answer(answer) { SetReporter(this); }
  ~TRecordingReporter() override { SetReporter(nullptr); }

  void ShowMessage(std::string_view text, std::string_view, MessageKind) override {
    messages.emplace_back(text);
  }
  bool Ask(std::string_view text, std::string_view) override {
    questions.emplace_back(text);
    return m_answer;
  }

  std::vector<std::string> messages;
  std::vector<std::string> questions;

 private:
  bool m_answer;
};

}  // namespace vqtts::test
