#pragma once
// Libraries that print their own diagnostics on standard error (espeak-ng's "No envelope")
// would break a progress bar drawn there. While a capture lives, what anyone writes to the
// standard error descriptor goes, line by line, to a callback instead; the command writes its
// own output (the bar, its messages) to Terminal(), the standard error it started with.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace vqtts::cli {

class TStderrCapture {
 public:
  // line is called on a thread of the capture's own, once per line, without its line end.
  // When the descriptors cannot be set up nothing is captured and Terminal() is stderr.
  explicit TStderrCapture(std::function<void(std::string_view line)> line);
  // Gives back standard error, then delivers what is left (a last line without its end too).
  ~TStderrCapture();
  TStderrCapture(const TStderrCapture&) = delete;
  TStderrCapture& operator=(const TStderrCapture&) = delete;

  std::FILE* Terminal() const { return m_terminal != nullptr ? m_terminal : stderr; }

 private:
  void Read();

  std::function<void(std::string_view)> m_line;
  int m_saved = -1;  // the original standard error
  int m_pipe = -1;   // the read end
  std::FILE* m_terminal = nullptr;
  std::thread m_reader;
};

}  // namespace vqtts::cli
