#pragma once
// The audio export of a whole script ("音频导出"): the script's editor HTML is cut into play
// chunks, every chunk is rendered in order into one stream of system-format PCM (22050 Hz, mono,
// 16-bit) — speech synthesised at 16 kHz and resampled, clips as stored or decoded from MP3,
// pauses as silence — half a second of silence closes it, and the whole is written as a WAV file
// or as bare MP3 frames. Nothing is mixed: every chunk's samples follow the previous chunk's.
//
// An MP3 export encodes on a thread of its own while the chunks are still being rendered, so the
// synthesiser and the encoder keep two cores busy; the file holds exactly the bytes that encoding
// the whole rendered buffer at once would give. The output is written beside the target and put
// in its place only when complete: a failed or cancelled export leaves an existing file as it was.
//
// Threads: ExportAudio and RenderChunks run on the calling thread (the user-interface thread of
// the desktop program), which owns the speech state meanwhile; RenderChunks appends to its sink
// from a thread of its own, in order, and has joined it when it returns. Messages go through
// Reporter(), busy texts and progress through the request's callbacks, all on the calling
// thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Common/byte_stream.h"
#include "Common/reporter.h"
#include "audio/codec_registry.h"
#include "audio/timed_script.h"
#include "speech/segmenter.h"

namespace vqtts {

class TSpeechState;
class audiocompress;
class TVQTTSRes;
class TVoiceHost;

// Busy texts, shown while the export runs (not modal).
inline constexpr std::string_view kExportBusyText = "正在导出此过程可能花去几分钟，请稍候......";
inline constexpr std::string_view kExportProgressText = "语段导出进度：";
inline constexpr std::string_view kExportCompressText = "正在压缩成mp3文件，请稍候......";

// Messages.
inline constexpr std::string_view kExportFileBusyText = "导出文件是否正被其它程序所占用?";
inline constexpr std::string_view kExportStreamFailedText = "音频导出流初始化失败！";
inline constexpr std::string_view kExportFailedText = "音频导出失败！";
inline constexpr std::string_view kExportDoneText = "导出成功！";
inline constexpr std::string_view kExportWavWriteFailedText = "导出失败，文件是否打开或只读？";
inline constexpr std::string_view kExportEncoderFailedText = "解码器失败！";
inline constexpr std::string_view kExportMp3WriteFailedText = "MP3导出失败，文件是否打开或只读？";
inline constexpr std::string_view kExportClipDecoderFailedText = "解码器初始化失败！";
inline constexpr std::string_view kExportClipDecodeFailedText = "音频解码出错！";
inline constexpr std::string_view kExportDiskFullText = "磁盘空间已满，导出失败！请腾出空间后再导出。";

// What the export says when the engine refuses a speech passage: the reading's own message and
// the passage's first words (PassageOpening).
std::string ExportRefusedText(std::u16string_view passage);

// Bytes of silence after the last chunk: 0.5 s.
inline constexpr std::size_t kExportTailBytes = 22050;

// Whether a file name asks for WAV: its extension is ".wav" in any letter case. Anything else,
// no extension included, is MP3.
bool IsWavExportName(std::string_view fileName);

// The percentage of chunk index (0-based) of count: (index + 1) / count × 100, rounded.
int ExportChunkPercent(int index, int count);
// "语段导出进度：" followed by the percentage and "%".
std::string ExportProgressText(int percent);

// Where rendering appends its samples. Write returns the bytes taken; fewer than given is an
// incomplete append, which ends the export.
class TExportSink {
 public:
  virtual ~TExportSink() = default;
  virtual std::size_t Write(std::span<const std::uint8_t> pcm) = 0;
  // False for a sink that keeps only the length: speech is then not resampled, only counted
  // (ResampledLength is what resampling gives).
  virtual bool NeedsSamples() const { return true; }
};

// The export stream held in memory. Write takes nothing when memory runs out.
class TExportBuffer final : public TExportSink {
 public:
  std::size_t Write(std::span<const std::uint8_t> pcm) override;
  const std::vector<std::uint8_t>& Data() const { return m_data; }
  std::vector<std::uint8_t>& Data() { return m_data; }

 private:
  std::vector<std::uint8_t> m_data;
};

// The WAV output of an export, written as it is rendered so that no copy of the whole
// rendering is held: Start writes a header for no samples, Write appends to out, Finish puts
// the real lengths in the header. After a failed write, or once the samples would outgrow a
// RIFF size, Write takes nothing and Failed() says so.
class TWavExportWriter final : public TExportSink {
 public:
  explicit TWavExportWriter(TByteStream& out) : m_out(out) {}
  bool Start();
  std::size_t Write(std::span<const std::uint8_t> pcm) override;
  // May be asked from another thread than the one writing.
  bool Failed() const { return m_failed; }
  // The errno of the failed write (0 when none failed or it was the RIFF size).
  int ErrorNumber() const { return m_errorNumber; }
  bool Finish();

 private:
  bool WriteHeader();
  bool Fail();

  TByteStream& m_out;
  std::uint64_t m_length = 0;
  std::atomic<bool> m_failed = false;
  std::atomic<int> m_errorNumber = 0;
};

// The MP3 output of an export, encoded on a thread of its own while rendering goes on: the
// samples written are encoded in order (audiocompress::EncodePiece) and the frames written to
// out; all of them together are exactly what Encode gives for the whole rendering. Write holds
// rendering back while more than kLead bytes wait, so the progress shown follows the real work
// and memory stays small; the lead is long enough that the encoder never waits meanwhile. After
// a failure Write takes and drops everything, and Failed() says so.
//
// codec must have its encoder open and take pieces; codec and out belong to the encoder's
// thread from Start until Finish or Abort returns.
class TMp3ExportEncoder final : public TExportSink {
 public:
  enum class Outcome { Encoded, EncodeFailed, WriteFailed };
  static constexpr std::size_t kLead = 30 * 44100;  // 30 s of samples

  TMp3ExportEncoder(audiocompress& codec, TByteStream& out);
  // Aborts.
  ~TMp3ExportEncoder() override;
  TMp3ExportEncoder(const TMp3ExportEncoder&) = delete;
  TMp3ExportEncoder& operator=(const TMp3ExportEncoder&) = delete;

  // Starts the thread; false when it cannot be started.
  bool Start();
  std::size_t Write(std::span<const std::uint8_t> pcm) override;
  bool Failed() const;
  // The errno of a failed write (ENOSPC: the disk is full); 0 otherwise.
  int ErrorNumber() const;
  // Encodes what waits, ends the sequence and waits for the thread.
  Outcome Finish();
  // Stops the thread at once; what it wrote is to be thrown away.
  void Abort();

 private:
  void Run();

  audiocompress& m_codec;
  TByteStream& m_out;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::vector<std::uint8_t>> m_queue;
  std::size_t m_waiting = 0;
  bool m_finishing = false;
  bool m_stopped = false;
  Outcome m_outcome = Outcome::Encoded;
  int m_errorNumber = 0;
  std::thread m_thread;
};

// What a rendering needs: the speech state (ready, see CheckSpeechReady), the document's clips,
// and which voice marks the segmenter turns into voice tags (with the status text for missing
// voices). All must outlive the renderer.
struct ExportSources_Struct {
  TSpeechState* Speech = nullptr;
  const TVQTTSRes* Resources = nullptr;
  TVoiceHost* Voices = nullptr;
  // The codec registry for MP3 clips (and the MP3 output); null: this process's.
  const CodecLocations_Struct* Codecs = nullptr;
  // The longest rendering allowed, in bytes (see ExportLimit). Once the script's pauses and
  // clips, or these and the speech synthesised so far, come to more, rendering stops and TooLong
  // hears the length reached.
  std::uint64_t MaxBytes = UINT64_MAX;
  std::function<void(std::uint64_t bytes)> TooLong;
  // Hears every chunk's place in the output once it is rendered, in list order. May be empty.
  std::function<void(const _ChunkPlace_Struct& place)> Placed;
};

// Clears chunks, segments html into it and appends every chunk's samples to stream in list
// order, then kExportTailBytes of silence. progress(percent) runs as each chunk starts; false
// from it stops rendering (cancelled is then set). A clip that is missing or empty adds nothing.
// Before the first chunk the length without speech is held against MaxBytes, and after each
// speech chunk the length so far. Returns true when every append was complete; false after
// "解码器初始化失败！" or "音频解码出错！" for an MP3 clip that cannot be decoded, after the refusal
// message naming a speech passage the engine cannot speak (ExportRefusedText), on an incomplete
// append, when too long, or when cancelled.
bool RenderChunks(const ExportSources_Struct& sources, std::u16string_view html,
                  TPlayChunkList& chunks, TExportSink& stream, const ProgressCallback& progress,
                  bool& cancelled);

enum class AudioExportResult {
  Exported,
  SpeechUnavailable,  // CheckSpeechReady has told why
  FileBusy,           // the existing file cannot be written to
  StreamFailed,       // the export stream (or the encoder's thread) could not be set up
  RenderFailed,       // a clip could not be decoded or an append was incomplete
  EncoderFailed,      // no MP3 encoder
  EncodeFailed,       // the MP3 encoder failed on the samples
  WriteFailed,        // the file could not be written
  TooLong,            // beyond the WAV format or the length limit; nothing was written
  Cancelled,          // the progress callback said stop; nothing was written, nothing shown
  TimedScriptFailed,  // the audio was written, the timed script beside it could not be
};

struct AudioExportRequest_Struct {
  std::u16string_view Html;               // the document's editor HTML
  const TVQTTSRes* Resources = nullptr;   // the document's clips; required
  std::string OutputPath;                 // ".wav" in any case: WAV; anything else: MP3
  // Receives the script's chunks (the frame's list); a list of the export's own when null.
  TPlayChunkList* Chunks = nullptr;
  // Which voice marks give voice tags, and where missing voices are announced (the frame's
  // status bar); null: the speech state's voices, no announcement.
  TVoiceHost* Voices = nullptr;
  const CodecLocations_Struct* Codecs = nullptr;  // null: this process's codec registry
  // The busy panel's text (kExportBusyText, ExportProgressText(…), kExportCompressText); an
  // empty text hides it. May be empty.
  std::function<void(std::string_view text)> ShowBusy;
  // Progress per chunk, 0 to 100; false stops the export (nothing is written). May be empty.
  ProgressCallback Progress;
  // Called after "导出成功！" with the path written (the desktop program opens its folder).
  std::function<void(const std::string& path)> Exported;
  // MP3 only: encode while rendering (when the codec driver can take pieces). False encodes the
  // whole buffer after rendering, as the codec's first interface must; the bytes are the same.
  bool EncodeWhileRendering = true;
  // The longest export in hours; 0: the program settings' [Export] MaxHours (12 by default).
  double MaxHours = 0;
  // Also the timed listening script beside the audio (TimedScriptPath), after the audio.
  TimedScriptFormat TimedScript = TimedScriptFormat::None;
};

// The export command without its dialog: checks speech, checks that an existing file can be
// written (without truncating it), renders, writes. Every failure is told through Reporter()
// with its fixed text (a full disk as kExportDiskFullText, an export beyond the limits with
// ExportTooLongText); success shows "导出成功！".
AudioExportResult ExportAudio(TSpeechState& speech, const AudioExportRequest_Struct& request);

}  // namespace vqtts
