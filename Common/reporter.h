#pragma once
// How core code talks to the person using the program without knowing the toolkit: the desktop
// program installs a reporter that shows message boxes, the command line one that writes to
// standard error and answers questions from its options. Texts are UTF-8.

#include <functional>
#include <string>
#include <string_view>

namespace vqtts {

inline constexpr std::string_view kDefaultCaption = "提示";

enum class MessageKind { Information, Warning, Error };

class TReporter {
 public:
  virtual ~TReporter() = default;
  // A message the user acknowledges (a modal box with OK in the desktop program).
  virtual void ShowMessage(std::string_view text, std::string_view caption = kDefaultCaption,
                           MessageKind kind = MessageKind::Information) = 0;
  // A yes/no question; true for yes.
  virtual bool Ask(std::string_view text, std::string_view caption = kDefaultCaption) = 0;
};

// Writes messages to standard error as "caption: text"; answers every question with a fixed
// answer (no by default), so a headless run never waits for input.
class TStderrReporter final : public TReporter {
 public:
  explicit TStderrReporter(bool answer = false) : m_answer(answer) {}
  void ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override;
  bool Ask(std::string_view text, std::string_view caption) override;

 private:
  bool m_answer;
};

// The process-wide reporter; a TStderrReporter until a program installs its own. The installed
// reporter must outlive every use; pass nullptr to go back to the default.
TReporter& Reporter();
void SetReporter(TReporter* reporter);

// Progress of a long job, 0 to 100. Returning false asks the job to stop as soon as it can.
using ProgressCallback = std::function<bool(int percent)>;

}  // namespace vqtts
