#pragma once
// Reading aloud without a window, on a task loop: the pause countdown as a timer, and the frame's
// part (posting to the loop's thread, the caption, the diagnostic list). The command line and
// the tests read aloud with these and TTextEditorModel.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Common/task_loop.h"
#include "speech/read_aloud.h"

namespace vqtts {

class TTimerCountDown final : public TCountDown {
 public:
  // The loop must outlive the countdown; everything runs on the loop's thread.
  explicit TTimerCountDown(TTaskLoop& loop) : m_loop(loop) {}
  ~TTimerCountDown() override { HideCountDown(); }

  void SetCompletion(std::function<void()> callback) override {
    m_completion = std::move(callback);
  }
  void ShowCountDown(float opacity, double seconds) override;
  void HideCountDown() override;

  bool Showing() const { return m_timer != 0; }
  double Seconds() const { return m_seconds; }

 private:
  TTaskLoop& m_loop;
  std::function<void()> m_completion;
  std::uint64_t m_timer = 0;
  double m_seconds = 0;
};

class TLoopReadAloudHost final : public TReadAloudHost {
 public:
  // The loop must outlive the host.
  explicit TLoopReadAloudHost(TTaskLoop& loop) : m_loop(loop) {}

  void Post(std::function<void()> task) override { m_loop.Post(std::move(task)); }
  void PumpMessages() override { m_loop.RunPending(); }
  void SetSpeakCaption(std::string_view caption) override { Caption = caption; }
  void ShowBusy(std::string_view text) override { Busy = text; }
  void HideBusy() override { Busy.clear(); }
  void Diagnostic(std::string_view line) override { Diagnostics.emplace_back(line); }
  void SetStatusText(std::string_view text) override { StatusText = text; }
  bool ReadPosChecked() const override { return ReadPos; }
  void ChunkStarted(int index, const _PlayChunk_Struct& chunk) override {
    if (OnChunk) OnChunk(index, chunk);
  }
  void WordFollowed(std::u16string_view word, bool selected) override {
    if (OnWord) OnWord(word, selected);
  }
  void ReadingEnded() override {
    ++Endings;
    if (OnEnded) OnEnded();
  }

  std::string Caption;
  std::string Busy;
  std::string StatusText;
  std::vector<std::string> Diagnostics;
  bool ReadPos = true;  // "光标追踪"
  int Endings = 0;
  std::function<void(int, const _PlayChunk_Struct&)> OnChunk;
  std::function<void(std::u16string_view, bool)> OnWord;
  std::function<void()> OnEnded;

 private:
  TTaskLoop& m_loop;
};

}  // namespace vqtts
