#pragma once
// The clip editor's data without its window: one clip of system-format PCM (22050 Hz, mono,
// 16-bit) with a cursor, a selection and the edits the editor offers, each working on whole
// samples. Times are seconds (double), offsets and lengths bytes, pixels those of the waveform
// drawn at 50 pixels per second. Float-to-integer conversions truncate.
//
// The editor refuses most edits while the engine plays or records; it says so with
// SetTransportBusy, and the model then refuses them too. One thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/codec_registry.h"
#include "storage/document_container.h"

namespace vqtts {

// A byte range [Start, End) of the clip.
struct ByteRange_Struct {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

enum class ClipMarker { None, Cursor, SelStart, SelEnd };

// Where an imported WAV file comes from; each has its own failure message.
enum class ClipImport { File, MusicLibrary };

class TClipModel {
 public:
  static constexpr std::uint32_t kRate = 22050;
  static constexpr std::uint32_t kBlockAlign = 2;
  static constexpr float kZoom = 50.0F;  // pixels per second

  // --- the clip: a private copy of a document's resource record ---
  // Copies the record with its data; cursor and selection go to 0. The modified flag is left
  // alone (the editor clears it when it opens). An "MP322K1C16B" clip is decoded and relabelled
  // "WAV22K1C16B"; when that fails ("解码器初始化失败！" for a decoder that cannot be opened,
  // "音频解码出错！" for frames that do not decode) the clip is empty and the result false.
  bool LoadClip(const ResLink_Struct& record);
  // Imports a WAV file (16-bit mono, 22050 or 16000 Hz) as the whole clip, like ReplaceData. On
  // failure the clip is unchanged and the message of the source is shown: "wav失败" for a file,
  // the library's own text for the music library.
  bool ImportWavFile(const std::string& path, ClipImport source);
  // The codec registry to decode MP3 clips with; by default the process's.
  void UseCodecLocations(CodecLocations_Struct locations) {
    m_codecLocations = std::move(locations);
  }
  // The edited record, to be copied back into the document when modified.
  const ResLink_Struct& Record() const { return m_clip; }
  // Replaces the clip's samples (a finished recording or an imported file); cursor and
  // selection go to 0; sets the modified flag.
  void ReplaceData(std::vector<std::uint8_t> data);
  const std::string& EncodingName() const { return m_clip.EncodeName; }
  const std::vector<std::uint8_t>& Data() const { return m_clip.Data; }
  std::int64_t Length() const { return static_cast<std::int64_t>(m_clip.Data.size()); }
  // T: the clip's duration in seconds.
  double Duration() const;

  bool Modified() const { return m_modified; }
  void SetModified() { m_modified = true; }
  void ClearModified() { m_modified = false; }

  void SetTransportBusy(bool busy) { m_busy = busy; }
  bool TransportBusy() const { return m_busy; }

  // --- cursor and selection ---
  double CurSec() const { return m_curSec; }
  double SelStartSec() const { return m_selStartSec; }
  double SelEndSec() const { return m_selEndSec; }
  void SetCurSec(double seconds) { m_curSec = seconds; }
  void SetSelection(double start, double end);
  // 0 <= start < end <= T.
  bool HasSelection() const;
  ClipMarker ActiveMarker() const { return m_active; }
  void SetActiveMarker(ClipMarker marker) { m_active = marker; }
  static std::string_view MarkerName(ClipMarker marker);

  // Mouse and keys on the waveform (refused while the transport is busy, as the editor refuses
  // them while recording or playing).
  // Pressing at a time: the cursor goes there, the selection collapses to it, the cursor marker
  // becomes active.
  bool PressAt(double seconds);
  // Dragging: the selection's end follows.
  bool DragTo(double seconds);
  // Releasing: a reversed selection is put the right way round and the cursor goes to its start.
  void NormalizeSelection();
  // A marker let go at a time: the selection markers then normalise the selection; the cursor
  // collapses the selection to itself only when it lands outside the selection.
  void ReleaseMarker(ClipMarker marker, double seconds);
  // An arrow key: the active marker moves one pixel (20 ms) left (-1) or right (+1), within the
  // clip, with the effects of a release.
  bool NudgeActiveMarker(int direction);

  // --- conversions ---
  // W: the waveform's width in pixels.
  int WaveWidth() const;
  // The time at view pixel x with the view scrolled by scroll pixels, within the clip.
  double SecondsAtPixel(int x, int scroll) const;
  static int PixelOfTime(double seconds, int scroll);
  static bool IsTimeVisible(double seconds, int scroll, int clientWidth);
  // The waveform column of a byte offset.
  static int ColumnOfByte(std::int64_t offset);
  static std::int64_t ByteOffset(double seconds);
  // Both ends to whole samples, the start inside the clip (0 for an empty one), the end at most
  // the clip's length.
  void ClampRange(std::int64_t& start, std::int64_t& end) const;
  // The selection's bytes for copy, cut and delete; false without a selection.
  bool EditRange(ByteRange_Struct& range) const;
  // The selection widened to take in the sample at its end (the whole clip without a
  // selection), for amplify and for taking a piece into another clip.
  ByteRange_Struct WholeSampleRange() const;
  // Where inserted bytes go: after the sample under the cursor.
  std::int64_t InsertionPoint() const;

  // --- edits ---
  // Each returns false when refused (transport busy, no selection, empty clip) and otherwise
  // gives the bytes it changed in the clip as it is afterwards (removed ranges as they were).
  bool Delete(ByteRange_Struct* removed = nullptr);
  // The selected bytes for the clipboard; no change to the clip.
  bool Copy(std::vector<std::uint8_t>& bytes) const;
  bool Cut(std::vector<std::uint8_t>& bytes, ByteRange_Struct* removed = nullptr);
  // Replaces the selection with the clipboard's bytes (inserted at the insertion point, then
  // selected). A trailing odd byte is dropped: a clip holds whole samples. Marks the clip
  // modified even when there is nothing to paste.
  void Paste(std::span<const std::uint8_t> bytes, ByteRange_Struct* inserted = nullptr);
  // Inserts at the insertion point and selects the inserted bytes (allowed while busy).
  void InsertBytes(std::span<const std::uint8_t> bytes, ByteRange_Struct* inserted = nullptr);
  // Scales the whole-sample range by percent / 100; results beyond 16 bits wrap around.
  bool Amplify(double percent, ByteRange_Struct* changed = nullptr);
  // Replaces the selection with seconds of silence (seconds > 0).
  bool InsertSilence(double seconds, ByteRange_Struct* inserted = nullptr);
  // Deletes the whole clip.
  bool Clear();
  // Replaces the selection with the whole-sample range of another clip.
  bool InsertFrom(const TClipModel& other, ByteRange_Struct* inserted = nullptr);

  // --- texts ---
  // "01:05.3": minutes and seconds to a tenth.
  static std::string TimeText(double seconds);
  // "选长:00:01.0".
  std::string SelectionLabel() const;
  // "进度:25.0% (00:01.0/00:04.0)" for the play line at a time.
  std::string ProgressLabel(double seconds) const;

 private:
  void ResetPositions();
  void RemoveRange(ByteRange_Struct range);

  ResLink_Struct m_clip;
  std::optional<CodecLocations_Struct> m_codecLocations;
  double m_curSec = 0;
  double m_selStartSec = 0;
  double m_selEndSec = 0;
  ClipMarker m_active = ClipMarker::None;
  bool m_modified = false;
  bool m_busy = false;
};

}  // namespace vqtts
