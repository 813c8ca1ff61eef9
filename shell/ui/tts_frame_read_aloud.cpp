/*
 * Adapts the editor frame's parts to the read-aloud sequencer. The constructor builds three
 * adapters: the editor page's operations, the countdown toast and the clip player. It then builds
 * the reader, which holds references to those adapters and to this host, so the adapters must stay
 * alive as long as the reader. Post hands each task to this object's thread through a queued call
 * and records when the task was raised. The other host calls convert between UTF-8 or UTF-16 and
 * QString and pass the call to the frame or re-emit it as one of the frame's signals.
 */
#include "shell/ui/tts_frame_read_aloud.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "audio/ui/sound_play_panel_frame.h"
#include "editor/html_text.h"
#include "editor/ui/editor_view.h"
#include "shell/ui/tts_frame.h"
#include "support/ui/qt_text.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {
namespace {

// The pause countdown: the process's toast.
class TToastCountDown final : public TCountDown {
 public:
  // All three calls go to the shared toast, so this countdown keeps no state of its own.
  void SetCompletion(std::function<void()> callback) override {
    FadeShowfrm()->SetCompletion(std::move(callback));
  }
  void ShowCountDown(float opacity, double seconds) override {
    FadeShowfrm()->ShowCountDown(opacity, seconds);
  }
  void HideCountDown() override { FadeShowfrm()->HideCountDown(); }
};

// Clips play through the frame's play panel; without one (no sound engine) they are skipped.
class TPanelClipPlayer final : public TReadAloudClipPlayer {
 public:
  // The QPointer turns null if the panel is destroyed, so a panel that is gone is treated like no
  // panel: stop does nothing and each clip is skipped.
  explicit TPanelClipPlayer(TSoundPlayPanelFrame* panel) : m_panel(panel) {}
  void StopPressed() override {
    if (m_panel) m_panel->StopBtnClick();
  }
  // False either when there is no panel or when the panel refuses the clip; the caller cannot tell
  // the two apart.
  bool PlayClip(const ResLink_Struct& clip) override {
    return m_panel && m_panel->PlayResource(clip);
  }

 private:
  QPointer<TSoundPlayPanelFrame> m_panel;
};

}  // namespace

// ---- The editor page ----

void TEditorViewReadAloud::Focus() { m_view.setFocus(); }

// A synthetic press followed by a release, with no modifiers, is delivered at once through
// sendEvent. It goes to the focus proxy when one is set, because that widget is the one that takes
// keyboard input for the view.
void TEditorViewReadAloud::SendLeftArrow() {
  QWidget* target = m_view.focusProxy() ? m_view.focusProxy() : &m_view;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QCoreApplication::sendEvent(target, &release);
}

bool TEditorViewReadAloud::GetCurPos(int& position) { return m_view.GetCurPos(position); }
bool TEditorViewReadAloud::SetCurPos(int position) { return m_view.SetCurPos(position); }
bool TEditorViewReadAloud::GetCurRangePos() { return m_view.GetCurRangePos(); }
bool TEditorViewReadAloud::SetCurRangePos() { return m_view.SetCurRangePos(); }
int TEditorViewReadAloud::SavedLeft() const { return m_view.SavedLeft(); }
int TEditorViewReadAloud::SavedRight() const { return m_view.SavedRight(); }
void TEditorViewReadAloud::SetSavedRange(int left, int right) { m_view.SetSavedRange(left, right); }

// On failure, text keeps whatever it held before.
bool TEditorViewReadAloud::GetReadingText(bool html, std::u16string& text) {
  QString value;
  if (!m_view.GetReadingText(html, value)) return false;
  text = value.toStdU16String();
  return true;
}

// The view's answer comes back as a QString and is converted to UTF-8 for the sequencer.
bool TEditorViewReadAloud::FindText(std::u16string_view text, bool judged, std::string& result) {
  QString value;
  if (!m_view.FindText(Q16(text), judged, value)) return false;
  result = value.toStdString();
  return true;
}

bool TEditorViewReadAloud::FindTextNoSel(int start, std::u16string_view text, std::string& result) {
  QString value;
  if (!m_view.FindTextNoSel(start, Q16(text), value)) return false;
  result = value.toStdString();
  return true;
}

bool TEditorViewReadAloud::FindBackText(std::u16string_view text, bool& found) {
  return m_view.FindBackText(Q16(text), found);
}

std::string TEditorViewReadAloud::LastBridgeError() const {
  return m_view.LastBridgeError().toStdString();
}

// ---- The frame as the sequencer's host ----

TFrameReadAloud::TFrameReadAloud(TTTSFrame& frame, TSpeechState& speech, const TVQTTSRes& resources,
                                 TSoundPlayPanelFrame* panel)
    : m_frame(frame),
      m_editor(std::make_unique<TEditorViewReadAloud>(*frame.IE)),
      m_countDown(std::make_unique<TToastCountDown>()),
      m_clips(std::make_unique<TPanelClipPlayer>(panel)) {
  // The reader is built last, in the body, because it takes references to the editor, clip and
  // countdown objects created just above.
  m_reader =
      std::make_unique<TReadAloud>(speech, resources, *m_editor, *m_clips, *m_countDown, *this);
}

TFrameReadAloud::~TFrameReadAloud() {
  // The reader purges the engine and drops its notification before its parts go.
  m_reader.reset();
}

// The time is taken at the call, on the caller's thread, so it reflects when the event was raised
// and not when it is handled.
void TFrameReadAloud::Post(std::function<void()> task) {
  const auto raised = std::chrono::steady_clock::now();
  QMetaObject::invokeMethod(
      this,
      [this, raised, task = std::move(task)] {
        // A task that runs inside another (a page call lets events in) belongs to the outer one.
        if (m_taskDepth++ == 0) m_raisedAt = raised;
        // Example: a task raised at t1 pumps events, and a task raised at t2 runs inside it. The
        // depth is then 1, so m_raisedAt stays at t1 until both tasks have returned.
        task();
        --m_taskDepth;
      },
      Qt::QueuedConnection);
}

// Runs every pending event, including user input.
void TFrameReadAloud::PumpMessages() { QCoreApplication::processEvents(); }

void TFrameReadAloud::SetSpeakCaption(std::string_view caption) {
  m_frame.SetSpeakCaption(Q8(caption));
}

void TFrameReadAloud::ShowBusy(std::string_view text) { Messagefrm()->ShowBusy(Q8(text)); }
void TFrameReadAloud::HideBusy() { Messagefrm()->HideBusy(); }
void TFrameReadAloud::Diagnostic(std::string_view line) { m_frame.AddDiagnostic(Q8(line)); }
void TFrameReadAloud::SetStatusText(std::string_view text) { m_frame.SetSpeechStatus(Q8(text)); }
// Reads the check box when called, so a change the user makes during reading takes effect at the
// next query.
bool TFrameReadAloud::ReadPosChecked() const { return m_frame.ReadPosCheck->isChecked(); }

// Only the chunk's kind and text go out with the signal.
void TFrameReadAloud::ChunkStarted(int index, const _PlayChunk_Struct& chunk) {
  emit m_frame.ChunkStarted(index, chunk.Kind, Q16(chunk.Text));
}

void TFrameReadAloud::WordFollowed(std::u16string_view word, bool selected) {
  emit m_frame.WordFollowed(Q16(word), selected);
}

void TFrameReadAloud::ReadingEnded() { emit m_frame.ReadingEnded(); }

}  // namespace vqtts
