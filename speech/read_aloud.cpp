#include "speech/read_aloud.h"

#include <charconv>
#include <mutex>

#include "Common/reporter.h"
#include "editor/html_text.h"
#include "editor/markup.h"
#include "speech/speech_engine.h"
#include "speech/speech_state.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

// The closing tokens of blocks that are never spoken, and their openings: such a block becomes
// one mark range.
bool IsBlockOpening(std::u16string_view token) {
  return token == u"<注释>" || token == u"<试题>" || token == u"<答案>";
}
bool IsBlockClosing(std::u16string_view token) {
  return token == u"</注释>" || token == u"</试题>" || token == u"</答案>";
}

bool ParseInt(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end;
}

std::u16string WithoutCrLf(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, 0, b);
}

}  // namespace

// Brings the engine's notification from its thread to the host's. The engine may call a copy of
// the callback just after it was replaced, so the callback holds this relay, never the reader.
struct TReadAloudRelay {
  std::mutex mutex;
  TReadAloudHost* host = nullptr;  // under mutex; null once the reader is gone
  TReadAloud* reader = nullptr;    // read and written on the host's thread only
};

bool ParseEditorRange(std::string_view text, int& left, int& right) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  return ParseInt(text.substr(0, comma), left) && ParseInt(text.substr(comma + 1), right);
}

TReadAloud::TReadAloud(TSpeechState& speech, const TVQTTSRes& resources, TReadAloudEditor& editor,
                       TReadAloudClipPlayer& clips, TCountDown& countDown, TReadAloudHost& host)
    : m_speech(speech),
      m_resources(resources),
      m_editor(editor),
      m_clips(clips),
      m_countDown(countDown),
      m_host(host) {}

TReadAloud::~TReadAloud() {
  if (TSpeechEngine* engine = m_speech.Engine()) {
    engine->SetNotifyCallback({});
    if (m_speech.EngineReady() && m_speech.VoicesReady()) engine->Purge();
  }
  if (m_relay) {
    std::lock_guard lock(m_relay->mutex);
    m_relay->host = nullptr;
    m_relay->reader = nullptr;
  }
  m_countDown.SetCompletion({});
}

void TReadAloud::SetCaption(std::string_view caption) {
  m_caption = caption;
  m_host.SetSpeakCaption(caption);
}

void TReadAloud::EndReading() {
  if (!m_reading) return;
  m_reading = false;
  m_host.ReadingEnded();
}

bool TReadAloud::GetCursor(int& position) {
  if (m_editor.GetCurPos(position)) return true;
  m_host.Diagnostic(m_editor.LastBridgeError());
  m_editor.Focus();
  m_editor.SendLeftArrow();
  m_host.PumpMessages();
  if (!m_editor.GetCurPos(position)) {
    m_host.Diagnostic(m_editor.LastBridgeError());
    return false;
  }
  m_editor.GetCurRangePos();
  return true;
}

bool TReadAloud::GetReadingHtml(std::u16string& html) {
  int cursor = 0;
  if (!GetCursor(cursor)) return false;
  m_searchOffset = cursor;
  if (!m_editor.GetReadingText(true, html)) return false;

  // Moves the reading start back to the "<" before the cursor and fetches again.
  auto startAtMark = [&]() {
    bool found = false;
    int start = 0;
    if (m_editor.FindBackText(u"<", found) && found && m_editor.GetCurPos(start)) {
      const bool empty = m_editor.SavedLeft() == m_editor.SavedRight();
      m_editor.SetSavedRange(start, empty ? start : m_editor.SavedRight());
    }
    return m_editor.GetReadingText(true, html);
  };

  // A "&gt;" before the first "&lt;": the cursor is inside a mark.
  const std::size_t gt = FindNoCase(html, u"&gt;");
  const std::size_t lt = FindNoCase(html, u"&lt;");
  if (gt != kNoPos && (lt == kNoPos || gt < lt)) {
    if (!startAtMark()) return false;
  }
  const std::size_t open = FindNoCase(html, u"&lt;");
  if (open == kNoPos) return true;
  const std::size_t close = FindNoCase(html, u"&gt;", open);
  if (close == kNoPos) return true;
  const std::u16string mark =
      HtmlToText(std::u16string_view(html).substr(open, close - open)) + u">";
  if (EqualsNoCase(mark, u"</原声>")) {
    // Inside a transcript: the whole original-sound mark is read, clip and all.
    return startAtMark();
  }
  if (mark.starts_with(u"</")) {
    // Inside a block: its opening mark first, so it is read in its voice or skipped as its kind
    // asks.
    html = EditorMarkHtml(std::u16string_view(mark).substr(2, mark.size() - 3)) + html;
  }
  return true;
}

bool TReadAloud::ComputeMarkRanges() {
  m_ranges.clear();
  m_rangeIndex = 0;
  int start = 0;
  if (!GetCursor(start)) return false;
  const int home = start;
  std::u16string text;
  if (!m_editor.GetReadingText(false, text)) return false;

  std::vector<std::u16string> tokens;
  for (std::size_t at = text.find(u'<'); at != std::u16string::npos;) {
    const std::size_t end = text.find(u'>', at);
    if (end == std::u16string::npos) break;
    tokens.emplace_back(text.substr(at, end - at + 1));
    at = text.find(u'<', end + 1);
  }
  bool haveLast = false;
  int lastRight = 0;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    std::string found;
    int left = 0;
    int right = 0;
    if (m_editor.FindTextNoSel(start, tokens[k], found) && found != "0,0" &&
        ParseEditorRange(found, left, right)) {
      haveLast = true;
      lastRight = right;
      if (IsBlockClosing(tokens[k]) && k > 0 && IsBlockOpening(tokens[k - 1]) &&
          !m_ranges.empty()) {
        m_ranges.back().End = start + right;
      } else {
        m_ranges.push_back({start + left, start + right});
      }
      start += right;
    } else if (haveLast) {
      start += lastRight;
    }
  }
  m_editor.SetCurPos(home);
  return true;
}

void TReadAloud::SpeakPressed() {
  if (m_speech.CheckSpeechReady() || m_speech.Engine() == nullptr) return;
  m_editor.Focus();
  m_clips.StopPressed();
  if (m_caption == kStopCaption) {
    // The continue flag stays set: when the engine reports the end of the purged stream,
    // PlayNextChunk finds the list empty and puts the selection back.
    StopSpeaking();
    m_chunks.Clear();
    m_playIndex = 0;
    m_countDown.HideCountDown();
    EndReading();
    return;
  }
  m_host.ShowBusy(kLocatingBusyText);
  m_editor.GetCurRangePos();
  std::u16string html;
  if (!GetReadingHtml(html)) {
    m_host.HideBusy();
    Reporter().ShowMessage(kReadingHtmlFailedText, kDefaultCaption, MessageKind::Error);
    return;
  }
  if (!ComputeMarkRanges()) {
    m_host.HideBusy();
    return;
  }
  m_currentText.clear();
  // The end of a stream purged by an earlier stop may still be on its way; it belongs to that
  // reading, and must not advance this one.
  m_currentStream = 0;
  html = WithoutCrLf(html);
  m_chunks.Clear();
  m_playIndex = 0;
  m_host.ShowBusy(kSegmentingBusyText);
  m_host.PumpMessages();
  TSpeechVoices voices(m_speech, [this](std::string_view text) { m_host.SetStatusText(text); });
  TSegmenter segmenter(m_chunks, voices,
                       [this](std::int32_t id) { return m_resources.HasResource(id); });
  segmenter.Segment(html);
  for (int i = 0; i < m_chunks.Count(); ++i) {
    const _PlayChunk_Struct& chunk = *m_chunks.Item(i);
    m_host.Diagnostic(std::to_string(i) + ": kind " + std::to_string(chunk.Kind) + ", pause " +
                      std::to_string(chunk.PauseMs) + ", repeat " + chunk.RepeatStarts + ", " +
                      WideToUtf8(chunk.Text));
  }
  m_reading = true;
  PlayNextChunk();
  m_host.HideBusy();
}

void TReadAloud::PlayNextChunk() {
  if (m_playIndex >= m_chunks.Count()) {
    SetCaption(kSpeakCaption);
    m_editor.SetCurRangePos();
    EndReading();
    return;
  }
  m_continue = true;
  _PlayChunk_Struct& chunk = *m_chunks.Item(m_playIndex);
  int cursor = 0;
  if (!chunk.RepeatStarts.empty() && m_editor.GetCurPos(cursor)) {
    // Each later pass of the repeat starts where this one does.
    std::string_view starts = chunk.RepeatStarts;
    while (!starts.empty()) {
      const std::size_t comma = starts.find(',');
      int index = -1;
      if (!ParseInt(starts.substr(0, comma), index)) index = -1;
      if (index >= 0 && index < m_chunks.Count()) {
        m_chunks.Item(index)->JumpPosition = cursor;
        m_chunks.Item(index)->JumpRangeIndex = m_rangeIndex;
      }
      starts = comma == std::string_view::npos ? std::string_view() : starts.substr(comma + 1);
    }
  }
  if (chunk.JumpPosition >= 0) {
    m_editor.SetCurPos(chunk.JumpPosition);
    m_searchOffset = chunk.JumpPosition;
    m_rangeIndex = chunk.JumpRangeIndex;
  }
  m_host.ChunkStarted(m_playIndex, chunk);

  if (chunk.Kind == kPauseChunk) {
    ++m_playIndex;
    // Reading goes on during the count, so the button offers to stop it.
    SetCaption(kStopCaption);
    m_countDown.SetCompletion([this] { CountDownFinished(); });
    m_countDown.ShowCountDown(80, chunk.PauseMs * 0.001);
    return;
  }
  if (chunk.Kind > 0) {
    FollowWord(chunk.Text);
    ++m_playIndex;
    const ResLink_Struct* resource = m_resources.FindResource(chunk.Kind);
    if (resource != nullptr && !resource->Data.empty()) {
      ResLink_Struct copy;
      CopyResource(*resource, copy);
      if (copy.EncodeName.empty()) copy.EncodeName = kClipPcm;
      if (m_clips.PlayClip(copy)) {
        SetCaption(kStopCaption);
        return;
      }
      // A clip that cannot be played has no end to wait for: it is skipped like a missing one.
    }
    PlayNextChunk();
    return;
  }
  ++m_playIndex;
  SpeakChunk(chunk);
}

void TReadAloud::SpeakChunk(const _PlayChunk_Struct& chunk) {
  TSpeechEngine* engine = m_speech.Engine();
  if (m_speech.CheckSpeechReady() || engine == nullptr) {
    // Told why; no end of stream will come, so reading is over.
    m_continue = false;
    SetCaption(kSpeakCaption);
    EndReading();
    return;
  }
  m_currentText = chunk.Text;
  m_currentTracked = chunk.Tracked != 0;
  if (!m_relay) {
    m_relay = std::make_shared<TReadAloudRelay>();
    m_relay->host = &m_host;
    m_relay->reader = this;
  }
  engine->SetNotifyCallback([relay = m_relay] {
    std::lock_guard lock(relay->mutex);
    if (relay->host == nullptr) return;
    relay->host->Post([relay] {
      if (relay->reader != nullptr) relay->reader->OnVoiceEvents();
    });
  });
  engine->SetInterest(kAllSpeechEvents);
  std::uint32_t stream = 0;
  std::string error;
  if (!engine->Speak(chunk.Text, kSpeakAsync | kSpeakIsXml, &stream, error)) {
    m_host.Diagnostic("Speak: " + error);
    Reporter().ShowMessage(kSpeakRefusedText, kDefaultCaption, MessageKind::Error);
    // Nothing follows a refused chunk: reading stops here.
    m_continue = false;
    SetCaption(kSpeakCaption);
    EndReading();
    return;
  }
  m_currentStream = stream;
  SetCaption(kStopCaption);
}

void TReadAloud::StopSpeaking() {
  SetCaption(kSpeakCaption);
  if (m_speech.EngineReady() && m_speech.VoicesReady() && m_speech.Engine() != nullptr) {
    m_speech.Engine()->Purge();
  }
}

void TReadAloud::StopReading() {
  m_clips.StopPressed();
  m_countDown.HideCountDown();
  m_continue = false;
  StopSpeaking();
  m_chunks.Clear();
  m_playIndex = 0;
  EndReading();
}

void TReadAloud::OnVoiceEvents() {
  // A find in the editor may let messages run, and with them this handler again: the running
  // handler then fetches on, so no event is taken out of order or left behind.
  if (m_draining) {
    m_drainAgain = true;
    return;
  }
  TSpeechEngine* engine = m_speech.Engine();
  if (engine == nullptr) return;
  m_draining = true;
  do {
    m_drainAgain = false;
    SpeechEvent_Struct event;
    while (engine->GetEvent(event)) {
      // Events of a stream purged before the current chunk started are old news.
      if (event.StreamNumber != m_currentStream) continue;
      if (event.Kind == SpeechEventKind::EndInputStream) {
        if (m_continue) {
          PlayNextChunk();
        } else {
          SetCaption(kSpeakCaption);
          EndReading();
        }
      } else if (event.Kind == SpeechEventKind::WordBoundary) {
        // A word that is not followed is passed over; the events behind it are still taken.
        if (!m_host.ReadPosChecked() || !m_currentTracked || event.InputPos < 0) continue;
        const auto position = static_cast<std::size_t>(event.InputPos);
        if (position >= m_currentText.size() || event.InputLength <= 0) continue;
        FollowWord(std::u16string_view(m_currentText)
                       .substr(position, static_cast<std::size_t>(event.InputLength)));
      }
    }
  } while (m_drainAgain);
  m_draining = false;
}

void TReadAloud::ClipFinished() {
  m_host.Diagnostic("PlayEndMsg");
  if (m_continue) PlayNextChunk();
}

void TReadAloud::CountDownFinished() {
  m_host.PumpMessages();
  if (m_continue) PlayNextChunk();
}

void TReadAloud::PanelPlayPressed() {
  if (!m_speech.EngineReady() || !m_speech.VoicesReady() || m_speech.Engine() == nullptr) return;
  m_continue = false;
  m_countDown.SetCompletion({});
  m_speech.Engine()->Purge();
}

bool TReadAloud::InsideMarkRange(int position) {
  if (m_rangeIndex < 0) return false;
  const int count = static_cast<int>(m_ranges.size());
  while (m_rangeIndex < count && m_ranges[static_cast<std::size_t>(m_rangeIndex)].End <= position)
    ++m_rangeIndex;
  if (m_rangeIndex >= count) return false;
  const MarkRange_Struct& range = m_ranges[static_cast<std::size_t>(m_rangeIndex)];
  if (range.Start == range.End || range.Start >= position) return false;
  m_host.Diagnostic("InRange:" + std::to_string(range.Start) + "," + std::to_string(range.End));
  return true;
}

std::string TReadAloud::JudgeRange(std::string_view content) {
  int left = 0;
  int right = 0;
  if (!ParseEditorRange(content, left, right)) return "0";
  const int position = m_searchOffset + left;
  m_searchOffset += right;
  return InsideMarkRange(position) ? "0" : "1";
}

void TReadAloud::FollowWord(std::u16string_view word) {
  // Nothing to look for; an empty search would find nothing anyway.
  if (TrimBlanks(word).empty()) return;
  for (;;) {
    std::string result;
    int left = 0;
    int right = 0;
    if (!m_editor.FindText(word, true, result) || !ParseEditorRange(result, left, right) ||
        (left == 0 && right == 0)) {
      m_host.WordFollowed(word, false);
      return;
    }
    if (left != right) {
      m_host.WordFollowed(word, true);
      return;
    }
  }
}

}  // namespace vqtts
