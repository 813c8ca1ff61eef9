#pragma once
// Reading aloud in the editor frame: the read-aloud sequencer over the frame's parts. The editor
// page answers the sequencer's position and find operations, the countdown toast counts the
// pauses, the play panel plays the clips, and the frame shows the caption, the busy panel and the
// diagnostics. The engine's events come from its thread and are handed to the GUI thread here.
// GUI thread only, apart from Post.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include <QObject>
#include <QPointer>

#include "speech/read_aloud.h"

namespace vqtts {

class TEditorView;
class TSoundPlayPanelFrame;
class TSpeechState;
class TTTSFrame;
class TVQTTSRes;

// The sequencer's editor operations on the editor page.
class TEditorViewReadAloud final : public TReadAloudEditor {
 public:
  explicit TEditorViewReadAloud(TEditorView& view) : m_view(view) {}
  void Focus() override;
  void SendLeftArrow() override;
  bool GetCurPos(int& position) override;
  bool SetCurPos(int position) override;
  bool GetCurRangePos() override;
  bool SetCurRangePos() override;
  int SavedLeft() const override;
  int SavedRight() const override;
  void SetSavedRange(int left, int right) override;
  bool GetReadingText(bool html, std::u16string& text) override;
  bool FindText(std::u16string_view text, bool judged, std::string& result) override;
  bool FindTextNoSel(int start, std::u16string_view text, std::string& result) override;
  bool FindBackText(std::u16string_view text, bool& found) override;
  std::string LastBridgeError() const override;

 private:
  TEditorView& m_view;
};

class TFrameReadAloud final : public QObject, public TReadAloudHost {
  Q_OBJECT

 public:
  // speech and resources must outlive this object; panel may be null (clips are then skipped).
  TFrameReadAloud(TTTSFrame& frame, TSpeechState& speech, const TVQTTSRes& resources,
                  TSoundPlayPanelFrame* panel);
  ~TFrameReadAloud() override;

  TReadAloud& Reader() { return *m_reader; }
  // When the engine raised the events being handled now (the earliest, when one handling takes
  // several): how soon the page follows a spoken word is measured from here.
  std::chrono::steady_clock::time_point EventsRaisedAt() const { return m_raisedAt; }

  // TReadAloudHost
  void Post(std::function<void()> task) override;
  void PumpMessages() override;
  void SetSpeakCaption(std::string_view caption) override;
  void ShowBusy(std::string_view text) override;
  void HideBusy() override;
  void Diagnostic(std::string_view line) override;
  void SetStatusText(std::string_view text) override;
  bool ReadPosChecked() const override;
  void ChunkStarted(int index, const _PlayChunk_Struct& chunk) override;
  void WordFollowed(std::u16string_view word, bool selected) override;
  void ReadingEnded() override;

 private:
  TTTSFrame& m_frame;
  std::unique_ptr<TEditorViewReadAloud> m_editor;
  std::unique_ptr<TCountDown> m_countDown;
  std::unique_ptr<TReadAloudClipPlayer> m_clips;
  std::unique_ptr<TReadAloud> m_reader;
  std::chrono::steady_clock::time_point m_raisedAt;
  int m_taskDepth = 0;
};

}  // namespace vqtts
