/*
 * Points the standard error descriptor into a pipe. A reader thread splits what arrives there into
 * lines for the callback. A duplicate of the original descriptor is kept for restoring, and a
 * second one backs the Terminal() stream. The destructor puts descriptor 2 back, which ends the
 * pipe, then joins the reader.
 */
#include "cli/stderr_capture.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace vqtts::cli {

TStderrCapture::TStderrCapture(std::function<void(std::string_view line)> line)
    : m_line(std::move(line)) {
  // Flushed first so that buffered messages reach the original standard error, not the pipe.
  std::fflush(stderr);
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int terminal = m_saved < 0 ? -1 : ::fcntl(m_saved, F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = terminal < 0 ? nullptr : ::fdopen(terminal, "w");
  // On any failure, every descriptor opened so far is closed and m_saved is left at -1, so the
  // destructor does nothing and Terminal() gives stderr.
  if (stream == nullptr || ::dup2(ends[1], STDERR_FILENO) < 0) {
    if (stream != nullptr)
      std::fclose(stream);
    else if (terminal >= 0)
      ::close(terminal);
    if (m_saved >= 0) ::close(m_saved);
    m_saved = -1;
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  ::close(ends[1]);
  // With its own copy closed, descriptor 2 holds the pipe's only write end.
  m_pipe = ends[0];
  m_terminal = stream;
  std::setvbuf(m_terminal, nullptr, _IONBF, 0);  // as unbuffered as stderr
  m_reader = std::thread([this] { Read(); });
}

TStderrCapture::~TStderrCapture() {
  if (m_saved < 0) return;
  std::fflush(stderr);
  // Putting the original back closes the pipe's last write end: the reader sees its end.
  ::dup2(m_saved, STDERR_FILENO);
  ::close(m_saved);
  if (m_reader.joinable()) m_reader.join();
  ::close(m_pipe);
  std::fclose(m_terminal);
}

void TStderrCapture::Read() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(m_pipe, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos;
         end = pending.find('\n', start)) {
      // Empty lines are skipped. A partial line stays in pending until its end arrives or the pipe
      // closes.
      if (end > start) m_line(std::string_view(pending).substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) m_line(pending);
}

}  // namespace vqtts::cli
