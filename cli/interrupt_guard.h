#pragma once
// Ctrl-C for the long commands (playing, recording, exporting, reading aloud): while a guard
// lives, SIGINT only raises a flag the command looks at between its steps, so it can stop
// cleanly (keep a recording, leave the previous export in place) instead of dying mid-write.

namespace vqtts::cli {

class TInterruptGuard {
 public:
  TInterruptGuard();
  // Puts back the previous handler.
  ~TInterruptGuard();
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

  // Ctrl-C was pressed since the guard was made.
  bool Interrupted() const;

 private:
  void (*m_previous)(int) = nullptr;
};

}  // namespace vqtts::cli
