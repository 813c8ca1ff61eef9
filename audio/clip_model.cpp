/*
 * Holds one clip as editable PCM with a cursor and a selection kept in seconds, and converts
 * between seconds, waveform columns and byte offsets for the editor. LoadClip copies a record and
 * decodes an MP3 clip to PCM. Each edit works on a byte range derived from the selection, aligned
 * to whole blocks through ClampRange, and sets m_modified. An edit that removes or inserts moves
 * the selection onto what changed, so the next edit starts from there. Many operations do nothing
 * and return false while m_busy is set.
 */
#include "audio/clip_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "Common/reporter.h"
#include "audio/audio_compress.h"
#include "audio/pcm_format.h"
#include "audio/wav_file.h"

namespace vqtts {
namespace {

constexpr std::string_view kNoDecoder = "解码器初始化失败！";
constexpr std::string_view kDecodeFailed = "音频解码出错！";
constexpr std::string_view kImportFailed = "wav失败";
constexpr std::string_view kLibraryFileFailed =
    "音频文件损坏或格式不支持,目前仅支持22k16位单声道wav文件！";

// Every message in this file is an error box with the default caption.
void Report(std::string_view text) {
  Reporter().ShowMessage(text, kDefaultCaption, MessageKind::Error);
}

// Bytes per second of clip PCM, the basis of every byte-to-seconds conversion below.
constexpr double kBytesPerSecond = TClipModel::kRate * TClipModel::kBlockAlign;
constexpr std::int64_t kB = TClipModel::kBlockAlign;

double SecondsOfByte(std::int64_t offset) { return static_cast<double>(offset) / kBytesPerSecond; }

// Tenths of a unit, rounded half up, as the texts show them.
std::int64_t Tenths(double value) {
  // Rounds half up: 1.25 gives floor(12.5 + 0.5) = 13, and -0.25 gives floor(-2.5 + 0.5) = -2.
  return static_cast<std::int64_t>(std::floor(value * 10.0 + 0.5));
}

std::string OneDecimal(double value) {
  const std::int64_t tenths = Tenths(value);
  char text[48];
  // The sign is written separately because integer division loses it for values under one: -0.5
  // has tenths -5, and llabs(-5) / 10 is 0, so the digits alone would read 0.5.
  std::snprintf(text, sizeof text, "%s%lld.%lld", tenths < 0 ? "-" : "",
                static_cast<long long>(std::llabs(tenths) / 10),
                static_cast<long long>(std::llabs(tenths) % 10));
  return text;
}

}  // namespace

// --- the clip ----------------------------------------------------------------------------------

bool TClipModel::LoadClip(const ResLink_Struct& record) {
  // The record is copied whole first; only an MP3 clip is rewritten below, and any other encoding
  // is kept as stored.
  CopyResource(record, m_clip);
  ResetPositions();
  if (!IsMp3EncodingName(m_clip.EncodeName)) return true;

  std::vector<std::uint8_t> pcm;
  bool decoded = false;
  // A configured codec location is used in place of the process's default registry.
  auto codec = m_codecLocations ? std::make_unique<audiocompress>(*m_codecLocations)
                                : std::make_unique<audiocompress>();
  if (codec->OpenDecoder() != 0) {
    Report(kNoDecoder);
  } else if (!m_clip.Data.empty()) {
    // The buffer is sized from the compressed length, then cut to the length the decoder reports.
    pcm.resize(Mp3DecodeBufferSize(m_clip.Data.size()));
    const int length = codec->Decode(m_clip.Data, pcm);
    decoded = length >= 0;
    pcm.resize(decoded ? static_cast<std::size_t>(length) : 0);
    codec->CloseDecoder();
    if (!decoded) Report(kDecodeFailed);
  } else {
    decoded = true;  // nothing to decode
  }
  // On any failure pcm is empty, so the clip has no samples yet is labelled as PCM, and false
  // follows the message already shown. An empty MP3 clip becomes an empty PCM clip and counts as
  // success.
  m_clip.Data = std::move(pcm);
  m_clip.EncodeName = kWavEncodingName;
  return decoded;
}

bool TClipModel::ImportWavFile(const std::string& path, ClipImport source) {
  std::vector<std::uint8_t> data;
  // On failure the clip is untouched; the message wording depends on where the file came from.
  if (!ReadWavFile(path, false, data)) {
    Report(source == ClipImport::MusicLibrary ? kLibraryFileFailed : kImportFailed);
    return false;
  }
  // ReplaceData resets cursor and selection and marks the clip modified.
  ReplaceData(std::move(data));
  return true;
}

void TClipModel::ReplaceData(std::vector<std::uint8_t> data) {
  m_clip.Data = std::move(data);
  ResetPositions();
  m_modified = true;
}

void TClipModel::ResetPositions() {
  // Zero cursor and selection and no active marker: the state after a load or a whole-data
  // replace.
  m_curSec = m_selStartSec = m_selEndSec = 0;
  m_active = ClipMarker::None;
}

double TClipModel::Duration() const { return SecondsOfByte(Length()); }

// --- cursor and selection ----------------------------------------------------------------------

void TClipModel::SetSelection(double start, double end) {
  m_selStartSec = start;
  m_selEndSec = end;
}

bool TClipModel::HasSelection() const {
  // A selection exists only when it is forward, non-empty and inside the clip; a reversed range
  // left by DragTo counts as none until it is normalised.
  return 0 <= m_selStartSec && m_selStartSec < m_selEndSec && m_selEndSec <= Duration();
}

std::string_view TClipModel::MarkerName(ClipMarker marker) {
  switch (marker) {
    case ClipMarker::Cursor:
      return "CurSec";
    case ClipMarker::SelStart:
      return "SelStartSec";
    case ClipMarker::SelEnd:
      return "SelEndSec";
    case ClipMarker::None:
      break;
  }
  // None, and any value outside the enum, has an empty name.
  return "";
}

bool TClipModel::PressAt(double seconds) {
  if (m_busy) return false;
  // A press collapses cursor and selection onto the pressed time and makes the cursor the active
  // marker.
  m_curSec = m_selStartSec = m_selEndSec = seconds;
  m_active = ClipMarker::Cursor;
  return true;
}

bool TClipModel::DragTo(double seconds) {
  if (m_busy) return false;
  // Only the end moves, so dragging left of the press leaves start above end.
  m_selEndSec = seconds;
  return true;
}

void TClipModel::NormalizeSelection() {
  // After the swap the cursor follows the selection's start.
  if (m_selStartSec > m_selEndSec) std::swap(m_selStartSec, m_selEndSec);
  m_curSec = m_selStartSec;
}

void TClipModel::ReleaseMarker(ClipMarker marker, double seconds) {
  switch (marker) {
    case ClipMarker::SelStart:
      m_selStartSec = seconds;
      NormalizeSelection();
      break;
    case ClipMarker::SelEnd:
      m_selEndSec = seconds;
      NormalizeSelection();
      break;
    case ClipMarker::Cursor:
      m_curSec = seconds;
      // A cursor released outside the selection collapses the selection onto it; inside, the
      // selection stays.
      if (seconds < m_selStartSec || seconds > m_selEndSec) m_selStartSec = m_selEndSec = seconds;
      break;
    case ClipMarker::None:
      break;
  }
}

bool TClipModel::NudgeActiveMarker(int direction) {
  if (m_busy || m_active == ClipMarker::None || direction == 0) return false;
  double now = m_curSec;
  if (m_active == ClipMarker::SelStart) now = m_selStartSec;
  if (m_active == ClipMarker::SelEnd) now = m_selEndSec;
  // One column's worth of time. The result is clamped to the clip and passed through
  // ReleaseMarker, so moving one selection end past the other swaps them.
  const double step = 1.0 / kZoom;
  ReleaseMarker(m_active, std::clamp(now + (direction < 0 ? -step : step), 0.0, Duration()));
  return true;
}

// --- conversions -------------------------------------------------------------------------------

int TClipModel::WaveWidth() const { return static_cast<int>(Duration() * kZoom + 1); }

double TClipModel::SecondsAtPixel(int x, int scroll) const {
  const int width = WaveWidth();
  // A clip shorter than one column's time has a single column, which is time zero.
  if (width <= 1) return 0;
  const int column = std::clamp(x + scroll, 0, width - 1);
  // The duration is spread over width - 1 steps, so column 0 is 0 s and the last column is exactly
  // Duration.
  return column * (Duration() / (width - 1));
}

// Compared in pixels rather than seconds: scroll / 50 is seldom exact in binary, and a time on
// a pixel boundary must land on that pixel.
int TClipModel::PixelOfTime(double seconds, int scroll) {
  // The cast truncates toward zero, so a time inside a column maps to that column.
  return static_cast<int>(seconds * kZoom - scroll);
}

bool TClipModel::IsTimeVisible(double seconds, int scroll, int clientWidth) {
  const double pixel = seconds * kZoom;
  // The range is half-open: the pixel at scroll + clientWidth lies just past the right edge.
  return scroll <= pixel && pixel < clientWidth + scroll;
}

int TClipModel::ColumnOfByte(std::int64_t offset) {
  // Converts bytes to seconds to columns, truncated like PixelOfTime but without scroll.
  return static_cast<int>(SecondsOfByte(offset) * kZoom);
}

std::int64_t TClipModel::ByteOffset(double seconds) {
  // The result is truncated and not aligned to a block; callers align it through ClampRange or
  // their own rounding.
  return static_cast<std::int64_t>(kRate * seconds * kBlockAlign);
}

void TClipModel::ClampRange(std::int64_t& start, std::int64_t& end) const {
  // Both ends are rounded down to a block boundary, so an offset of 3·kB + 1 becomes 3·kB.
  start -= start % kB;
  end -= end % kB;
  // A start at or past the end is pulled back to the last block's start; on an empty clip that is
  // negative and becomes 0 on the next line.
  if (start >= Length()) start = Length() - kB;
  if (start < 0) start = 0;
  // Only the end is capped at the clip's length.
  if (end > Length()) end = Length();
}

bool TClipModel::EditRange(ByteRange_Struct& range) const {
  if (!HasSelection()) return false;
  // The selection ends are truncated to bytes, then aligned down and clamped.
  range.Start = ByteOffset(m_selStartSec);
  range.End = ByteOffset(m_selEndSec);
  ClampRange(range.Start, range.End);
  return true;
}

ByteRange_Struct TClipModel::WholeSampleRange() const {
  // Without a selection the range is the whole clip.
  ByteRange_Struct range{0, Length()};
  if (HasSelection()) {
    range.Start = ByteOffset(m_selStartSec);
    range.Start -= range.Start % kB;
    const std::int64_t end = ByteOffset(m_selEndSec);
    // The end is rounded up past its block: 3·kB + 1 gives 4·kB, and an aligned 3·kB also gives
    // 4·kB. ClampRange then caps it at the clip length.
    range.End = end + kB - end % kB;
  }
  ClampRange(range.Start, range.End);
  return range;
}

std::int64_t TClipModel::InsertionPoint() const {
  const std::int64_t offset = ByteOffset(m_curSec);
  // The offset is rounded up to the next block boundary, as in WholeSampleRange. Only the start
  // matters here; the clip length stands in for the end.
  std::int64_t point = offset + kB - offset % kB;
  std::int64_t unused = Length();
  ClampRange(point, unused);
  return point;
}

// --- edits -------------------------------------------------------------------------------------

void TClipModel::RemoveRange(ByteRange_Struct range) {
  // An empty or reversed range erases nothing, but cursor and selection still collapse onto the
  // selection start and the clip is marked modified.
  if (range.End > range.Start) {
    m_clip.Data.erase(m_clip.Data.begin() + range.Start, m_clip.Data.begin() + range.End);
  }
  m_curSec = m_selEndSec = m_selStartSec;
  m_modified = true;
}

bool TClipModel::Delete(ByteRange_Struct* removed) {
  ByteRange_Struct range;
  // Refused while busy, on an empty clip, or when there is no selection; the removed range is
  // reported to the caller.
  if (m_busy || m_clip.Data.empty() || !EditRange(range)) return false;
  RemoveRange(range);
  if (removed != nullptr) *removed = range;
  return true;
}

bool TClipModel::Copy(std::vector<std::uint8_t>& bytes) const {
  ByteRange_Struct range;
  if (m_busy || m_clip.Data.empty() || !EditRange(range)) return false;
  // Even an aligned range can be empty or out of bounds after clamping, and such a copy is
  // refused.
  if (!(range.Start < range.End && range.End <= Length())) return false;
  bytes.assign(m_clip.Data.begin() + range.Start, m_clip.Data.begin() + range.End);
  return true;
}

bool TClipModel::Cut(std::vector<std::uint8_t>& bytes, ByteRange_Struct* removed) {
  ByteRange_Struct range;
  if (m_busy || m_clip.Data.empty() || !EditRange(range)) return false;
  // bytes is cleared first, so a copy that fails leaves it empty while the range is still removed.
  bytes.clear();
  Copy(bytes);
  RemoveRange(range);
  if (removed != nullptr) *removed = range;
  return true;
}

void TClipModel::InsertBytes(std::span<const std::uint8_t> bytes, ByteRange_Struct* inserted) {
  // Insertion goes at the block boundary after the cursor; the cursor itself does not move.
  const std::int64_t point = InsertionPoint();
  // A new buffer of the exact length: growing in place could double a long clip's memory.
  std::vector<std::uint8_t> data;
  data.reserve(m_clip.Data.size() + bytes.size());
  data.insert(data.end(), m_clip.Data.begin(), m_clip.Data.begin() + point);
  data.insert(data.end(), bytes.begin(), bytes.end());
  data.insert(data.end(), m_clip.Data.begin() + point, m_clip.Data.end());
  m_clip.Data = std::move(data);
  // The inserted bytes become the selection, so a following edit acts on them.
  ByteRange_Struct range{point, point + static_cast<std::int64_t>(bytes.size())};
  ClampRange(range.Start, range.End);
  m_selStartSec = SecondsOfByte(range.Start);
  m_selEndSec = SecondsOfByte(range.End);
  m_modified = true;
  if (inserted != nullptr) *inserted = range;
}

void TClipModel::Paste(std::span<const std::uint8_t> bytes, ByteRange_Struct* inserted) {
  Delete();
  // Any trailing partial block is dropped so samples stay aligned; the selection, if there is one,
  // is removed first.
  const std::span<const std::uint8_t> whole = bytes.first(bytes.size() - bytes.size() % kB);
  if (!whole.empty()) InsertBytes(whole, inserted);
  // The clip is marked modified even when nothing was left to insert.
  m_modified = true;
}

bool TClipModel::Amplify(double percent, ByteRange_Struct* changed) {
  if (m_busy || percent < 0) return false;
  // 100 keeps samples as they are and 50 halves them; a negative percent was refused above.
  const auto factor = static_cast<float>(percent * 0.01);
  const ByteRange_Struct range = WholeSampleRange();
  // Steps one block at a time, reading each block's first two bytes as a signed little-endian
  // sample; the at + 1 test keeps both bytes inside the range.
  for (std::int64_t at = range.Start; at + 1 < range.End; at += kB) {
    const auto sample = static_cast<std::int16_t>(m_clip.Data[at] | (m_clip.Data[at + 1] << 8));
    const auto scaled = static_cast<std::int64_t>(static_cast<double>(sample) * factor);
    // Only the low 16 bits are kept: loud results wrap around rather than clip.
    const auto stored = static_cast<std::uint16_t>(scaled & 0xFFFF);
    m_clip.Data[at] = static_cast<std::uint8_t>(stored & 0xFF);
    m_clip.Data[at + 1] = static_cast<std::uint8_t>(stored >> 8);
  }
  m_modified = true;
  if (changed != nullptr) *changed = range;
  return true;
}

bool TClipModel::InsertSilence(double seconds, ByteRange_Struct* inserted) {
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!(seconds > 0)) return false;
  Delete();
  std::int64_t count = static_cast<std::int64_t>(kRate * seconds * kBlockAlign);
  // Aligned down to whole blocks; the silence replaces any selection and is selected afterwards.
  count -= count % kB;
  InsertBytes(std::vector<std::uint8_t>(static_cast<std::size_t>(count), 0), inserted);
  return true;
}

bool TClipModel::Clear() {
  if (m_busy) return false;
  m_selStartSec = 0;
  // Selects the whole clip so that Delete empties it; an empty clip has no selection, so the call
  // returns false.
  m_selEndSec = Duration();
  return Delete();
}

bool TClipModel::InsertFrom(const TClipModel& other, ByteRange_Struct* inserted) {
  if (m_busy) return false;
  // Takes the other clip's selection widened to whole blocks, or the whole clip when it has no
  // selection.
  const ByteRange_Struct range = other.WholeSampleRange();
  if (range.End <= range.Start) return false;
  // Copied first: the other clip may be this one.
  const std::vector<std::uint8_t> piece(other.m_clip.Data.begin() + range.Start,
                                        other.m_clip.Data.begin() + range.End);
  Delete();
  InsertBytes(piece, inserted);
  return true;
}

// --- texts -------------------------------------------------------------------------------------

std::string TClipModel::TimeText(double seconds) {
  // Rounded to the tenth first, so 59.96 s reads 01:00.0 rather than 00:60.0.
  const std::int64_t tenths = std::max<std::int64_t>(0, Tenths(seconds));
  char text[48];
  // Minutes are not wrapped into hours: 3700 s is 37000 tenths, which reads 61:40.0.
  std::snprintf(text, sizeof text, "%02lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                static_cast<long long>(tenths % 600 / 10), static_cast<long long>(tenths % 10));
  return text;
}

std::string TClipModel::SelectionLabel() const {
  // fabs makes a reversed selection still show a positive length.
  return "选长:" + TimeText(std::fabs(m_selEndSec - m_selStartSec));
}

std::string TClipModel::ProgressLabel(double seconds) const {
  const double total = Duration();
  // A clip of zero length reads 0% instead of dividing by zero.
  const double percent = total > 0 ? seconds / total * 100.0 : 0.0;
  return "进度:" + OneDecimal(percent) + "% (" + TimeText(seconds) + "/" + TimeText(total) + ")";
}

}  // namespace vqtts
