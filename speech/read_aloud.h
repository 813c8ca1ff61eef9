#pragma once
// Reading a script aloud ("朗读") without the editor window: the sequencer that plays the script's
// play chunks one after another from the cursor (or only the selection) — speech through the
// engine, pauses as a countdown, clips through the play panel — and the word follower that
// selects each word in the editor as the engine reaches it ("光标追踪"), stepping over the marks'
// own text and over blocks that are not spoken, and jumping back when a repeat starts a new pass.
//
// The sequencer meets the world through four seams: the editor's operations, the countdown, the
// clip player and its host (the frame). The desktop program implements them with its editor view,
// countdown toast and play panel; the command line and the tests with TTextEditorModel, a timer
// countdown and the play panel model on the sound engine.
//
// Threads: every member runs on one thread, the host's (the user-interface thread). The engine's
// notification comes on the engine's thread; the sequencer hands it to the host's thread through
// TReadAloudHost::Post and drains the engine's event queue there (OnVoiceEvents).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "speech/segmenter.h"

namespace vqtts {

class TSpeechState;
class TVQTTSRes;
struct ResLink_Struct;
struct TReadAloudRelay;

inline constexpr std::string_view kSpeakCaption = "朗读";
inline constexpr std::string_view kStopCaption = "停止";
inline constexpr std::string_view kLocatingBusyText = "光标定位预处理中，请稍候......";
inline constexpr std::string_view kSegmentingBusyText = "语段预处理中，请稍候......";
inline constexpr std::string_view kReadingHtmlFailedText = "获取朗读文档失败！";
inline constexpr std::string_view kSpeakRefusedText = "存在语音库损坏或错误标记（标记不允许嵌套）!";

// The editor operations reading aloud uses. Positions are the editor's own units (the same for
// every operation here); results of the find operations are "left,right" relative to where the
// search started, "0,0" when nothing is found. Every operation returns false when the editor
// could not be asked (LastBridgeError says why).
class TReadAloudEditor {
 public:
  virtual ~TReadAloudEditor() = default;
  virtual void Focus() = 0;
  // One Left-arrow key press (down and up) in the editor.
  virtual void SendLeftArrow() = 0;
  // getCurPos: the start of the selection.
  virtual bool GetCurPos(int& position) = 0;
  // setCurPos: an empty selection at position.
  virtual bool SetCurPos(int position) = 0;
  // getCurRangePos: the selection becomes the saved range.
  virtual bool GetCurRangePos() = 0;
  // setCurRangePos with the saved range.
  virtual bool SetCurRangePos() = 0;
  virtual int SavedLeft() const = 0;
  virtual int SavedRight() const = 0;
  virtual void SetSavedRange(int left, int right) = 0;
  // Restores the saved range, then gives the text from the cursor to the end when the saved
  // range is empty, else the saved selection; as editor HTML or as plain text.
  virtual bool GetReadingText(bool html, std::u16string& text) = 0;
  // findtext: the next match after the selection. With judged, the editor asks the reader's
  // JudgeRange about the match first (the host routes the page's "JudgeRange" call there) and
  // selects the match when the answer is "1", else moves the caret past it (left = right).
  virtual bool FindText(std::u16string_view text, bool judged, std::string& result) = 0;
  // findtextnosel: the first match at or after start, nothing selected.
  virtual bool FindTextNoSel(int start, std::u16string_view text, std::string& result) = 0;
  // findbacktext: the last match before the selection, selected when found.
  virtual bool FindBackText(std::u16string_view text, bool& found) = 0;
  virtual std::string LastBridgeError() const = 0;
};

// The countdown shown during a pause (the desktop program's toast).
class TCountDown {
 public:
  virtual ~TCountDown() = default;
  // Called once when a countdown ends or is closed early; not after HideCountDown. An empty
  // callback removes it.
  virtual void SetCompletion(std::function<void()> callback) = 0;
  // opacity in percent; seconds the length of the count.
  virtual void ShowCountDown(float opacity, double seconds) = 0;
  // Stops and hides without calling back.
  virtual void HideCountDown() = 0;
};

// The play panel as reading aloud uses it. Its end of playback comes back through the host
// (TReadAloud::ClipFinished), and so does the user pressing its play button
// (TReadAloud::PanelPlayPressed).
class TReadAloudClipPlayer {
 public:
  virtual ~TReadAloudClipPlayer() = default;
  // The panel's stop button.
  virtual void StopPressed() = 0;
  // Stops the panel, clears its list, adds a copy of clip and starts playing it. False when it
  // cannot be played (then no end of playback follows).
  virtual bool PlayClip(const ResLink_Struct& clip) = 0;
};

// The frame around the sequencer.
class TReadAloudHost {
 public:
  virtual ~TReadAloudHost() = default;
  // Runs task on the host's thread soon; callable from any thread.
  virtual void Post(std::function<void()> task) = 0;
  // Lets pending messages run (the busy panel repaints, a click on stop is seen).
  virtual void PumpMessages() = 0;
  // The speak button's caption: kSpeakCaption or kStopCaption.
  virtual void SetSpeakCaption(std::string_view caption) = 0;
  virtual void ShowBusy(std::string_view text) = 0;
  virtual void HideBusy() = 0;
  // A line for the hidden diagnostic list.
  virtual void Diagnostic(std::string_view line) = 0;
  // The status bar's first panel (voice marks whose voice is missing).
  virtual void SetStatusText(std::string_view text) = 0;
  // "光标追踪" is checked.
  virtual bool ReadPosChecked() const = 0;
  // Optional: a chunk starts; a word was followed (selected, or not found); reading ended.
  virtual void ChunkStarted(int /*index*/, const _PlayChunk_Struct& /*chunk*/) {}
  virtual void WordFollowed(std::u16string_view /*word*/, bool /*selected*/) {}
  virtual void ReadingEnded() {}
};

// An editor position range covered by a mark's text or by a comment, question or answer block.
struct MarkRange_Struct {
  int Start = 0;
  int End = 0;
};

class TReadAloud {
 public:
  // Everything given must outlive the reader.
  TReadAloud(TSpeechState& speech, const TVQTTSRes& resources, TReadAloudEditor& editor,
             TReadAloudClipPlayer& clips, TCountDown& countDown, TReadAloudHost& host);
  // Stops speaking and forgets the engine's notification.
  ~TReadAloud();
  TReadAloud(const TReadAloud&) = delete;
  TReadAloud& operator=(const TReadAloud&) = delete;

  // The speak button pressed: starts reading from the cursor (or the selection), or, while the
  // caption is "停止", stops.
  void SpeakPressed();
  // Starts the chunk at the play index.
  void PlayNextChunk();
  // Caption "朗读"; purges the engine when speech is ready.
  void StopSpeaking();
  // Stop for the frame's other commands (clearing the document, the audio export): stops
  // speaking, empties the chunk list and hides the countdown.
  void StopReading();

  // --- what the host hands in ---
  // The engine's notification (message 3024) on the host's thread: takes every queued event.
  void OnVoiceEvents();
  // The play panel's end of playback.
  void ClipFinished();
  // The countdown's end.
  void CountDownFinished();
  // The user pressed play on the panel: reading does not go on after the current chunk.
  void PanelPlayPressed();
  // The answer to the editor's "JudgeRange" call for a match "left,right": "1" to select it,
  // "0" when it lies inside a mark range (or does not parse).
  std::string JudgeRange(std::string_view content);
  // Selects the next occurrence of word outside the mark ranges.
  void FollowWord(std::u16string_view word);

  // --- state ---
  bool Reading() const { return m_reading; }
  const std::string& Caption() const { return m_caption; }
  const TPlayChunkList& Chunks() const { return m_chunks; }
  int PlayIndex() const { return m_playIndex; }
  bool ContinueFlag() const { return m_continue; }
  int SearchOffset() const { return m_searchOffset; }
  const std::vector<MarkRange_Struct>& MarkRanges() const { return m_ranges; }
  int RangeIndex() const { return m_rangeIndex; }

  // The reading start without the busy panel and the speaking, for tests and tools: fills the
  // mark ranges and gives the reading HTML. False when the editor fails.
  bool GetReadingHtml(std::u16string& html);
  bool ComputeMarkRanges();

 private:
  bool GetCursor(int& position);
  void SetCaption(std::string_view caption);
  void EndReading();
  void SpeakChunk(const _PlayChunk_Struct& chunk);
  bool InsideMarkRange(int position);

  TSpeechState& m_speech;
  const TVQTTSRes& m_resources;
  TReadAloudEditor& m_editor;
  TReadAloudClipPlayer& m_clips;
  TCountDown& m_countDown;
  TReadAloudHost& m_host;

  TPlayChunkList m_chunks;
  int m_playIndex = 0;
  bool m_continue = false;
  bool m_reading = false;
  std::string m_caption{kSpeakCaption};
  std::u16string m_currentText;
  bool m_currentTracked = true;
  std::uint32_t m_currentStream = 0;  // the speak call of the current speech chunk
  int m_searchOffset = 0;
  std::vector<MarkRange_Struct> m_ranges;
  int m_rangeIndex = 0;
  bool m_draining = false;
  bool m_drainAgain = false;
  // Carries the engine's notification to the host's thread; cut when the reader goes.
  std::shared_ptr<TReadAloudRelay> m_relay;
};

// "left,right" as two integers.
bool ParseEditorRange(std::string_view text, int& left, int& right);

}  // namespace vqtts
