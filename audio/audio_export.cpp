/*
 * Renders a document's chunk list of speech, stored clips and pauses into PCM at the system rate
 * and writes it to a WAV or MP3 file. RenderChunks segments the HTML, checks the length limit
 * before and during rendering, and queues every chunk's bytes through TOrderedAppender into one
 * TExportSink. That sink is TWavExportWriter, or TMp3ExportEncoder when the driver can encode in
 * pieces, or otherwise TExportBuffer, which is encoded in one call at the end. ExportAudio chooses
 * the sink, opens a replacing file, runs the rendering, sorts out failures in a fixed order,
 * commits the file and can then write a timed script from each chunk's recorded place.
 */
#include "audio/audio_export.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/replacing_file.h"
#include "Common/settings.h"
#include "audio/audio_compress.h"
#include "audio/export_length.h"
#include "audio/pcm_format.h"
#include "audio/resampler.h"
#include "audio/wav_file.h"
#include "speech/read_aloud.h"
#include "speech/speech_state.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

void Show(std::string_view text, MessageKind kind = MessageKind::Error) {
  Reporter().ShowMessage(text, kDefaultCaption, kind);
}

// These two error numbers get the disk-full message instead of the message that blames the file.
bool IsDiskFull(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT; }

// Appends count zero bytes in pieces; false when an append was incomplete.
bool AppendSilence(TExportSink& stream, std::size_t count) {
  // One second of zeros, built once; longer silences are written one second at a time. For
  // example, 2.5 seconds gives two full writes and a half.
  static const std::vector<std::uint8_t> zeros(kSystemBytesPerSecond, 0);
  while (count > 0) {
    const std::size_t piece = std::min(count, zeros.size());
    // A short write ends the silence at once, and the rest is not attempted.
    if (stream.Write({zeros.data(), piece}) != piece) return false;
    count -= piece;
  }
  return true;
}

bool AppendAll(TExportSink& stream, std::span<const std::uint8_t> bytes) {
  return bytes.empty() || stream.Write(bytes) == bytes.size();
}

// The bytes 16 kHz speech of speechBytes becomes at 22050 Hz.
std::size_t ResampledSpeechBytes(std::size_t speechBytes) {
  return 2 * ResampledLength(speechBytes / 2, kSystemSampleRate, kSpeechSampleRate);
}

// 16 kHz speech as 22050 Hz samples.
bool AppendSpeech(TExportSink& stream, const std::vector<std::uint8_t>& speech) {
  // An odd trailing byte is dropped, and speech without a whole sample appends nothing and counts
  // as success.
  const std::size_t frames = speech.size() / 2;
  if (frames == 0) return true;
  std::vector<std::int16_t> in(frames);
  // Copied into an int16_t vector so the resampler reads aligned samples.
  std::memcpy(in.data(), speech.data(), frames * 2);
  std::vector<std::int16_t> out(ResampledLength(frames, kSystemSampleRate, kSpeechSampleRate));
  // ResampleBuffer's results without its entry line on standard error, which would come once a
  // chunk, in the middle of the command line's progress bar.
  const std::size_t made = ResampleBufferWithBlock(in, out, kSystemSampleRate, kSpeechSampleRate,
                                                   1, 65536);
  // Only the samples the resampler actually made are written.
  return AppendAll(stream, {reinterpret_cast<const std::uint8_t*>(out.data()), made * 2});
}

// The rendering's appends, carried out in order on a thread of its own: there the speech is
// resampled while the engine already synthesises the next chunk on the calling thread. Without
// a thread every append happens at once. The calling thread waits while more than kMaxQueued
// bytes are queued, so memory stays small when the sink is slow.
class TOrderedAppender {
 public:
  // If the thread cannot start, m_thread stays unjoinable and Queue carries out each append on the
  // calling thread.
  explicit TOrderedAppender(TExportSink& sink) : m_sink(sink) {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // Appends run on the calling thread.
    }
  }
  // Drops whatever is still queued and joins the thread, so borrowed spans and the sink reference
  // are not used after destruction.
  ~TOrderedAppender() { Abort(); }
  TOrderedAppender(const TOrderedAppender&) = delete;
  TOrderedAppender& operator=(const TOrderedAppender&) = delete;

  void Speech(std::vector<std::uint8_t> speech) { Queue({Kind::Speech, std::move(speech), {}, 0}); }
  // bytes must stay as they are until Finish or Abort.
  void Borrowed(std::span<const std::uint8_t> bytes) { Queue({Kind::Bytes, {}, bytes, 0}); }
  void Owned(std::vector<std::uint8_t> bytes) { Queue({Kind::Owned, std::move(bytes), {}, 0}); }
  void Silence(std::size_t count) { Queue({Kind::Silence, {}, {}, count}); }
  // The bytes the appends queued so far give the sink, known before they are carried out.
  std::uint64_t Position() const { return m_position; }
  // Locked because the worker thread sets m_failed.
  bool Failed() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
  }
  // Waits for every append; true when all were complete.
  bool Finish() {
    Stop(false);
    return !m_failed;
  }
  void Abort() { Stop(true); }

 private:
  enum class Kind { Speech, Bytes, Owned, Silence };
  // Data holds owned bytes and View holds borrowed ones; a job fills at most one of them. A
  // silence job's Count is not part of Size, so silence never counts toward kMaxQueued.
  struct Job {
    Kind What;
    std::vector<std::uint8_t> Data;
    std::span<const std::uint8_t> View;
    std::size_t Count;
    std::size_t Size() const { return Data.size() + View.size(); }
  };
  static constexpr std::size_t kMaxQueued = 4u << 20;

  // A sink that needs no samples gets silence of the resampled length instead, so it still
  // receives the byte count Queue added to the position.
  bool Append(const Job& job) {
    switch (job.What) {
      case Kind::Speech:
        if (!m_sink.NeedsSamples()) {
          return AppendSilence(m_sink, ResampledSpeechBytes(job.Data.size()));
        }
        return AppendSpeech(m_sink, job.Data);
      case Kind::Bytes:
        return AppendAll(m_sink, job.View);
      case Kind::Owned:
        return AppendAll(m_sink, job.Data);
      case Kind::Silence:
        return AppendSilence(m_sink, job.Count);
    }
    return false;
  }

  // The position advances before anything else, even for jobs dropped after a failure, so Position
  // always matches the queued length. Without a worker thread the append happens here, and after
  // the first failure later appends are skipped.
  void Queue(Job job) {
    m_position += job.What == Kind::Speech    ? ResampledSpeechBytes(job.Data.size())
                  : job.What == Kind::Silence ? job.Count
                                              : job.Size();
    if (!m_thread.joinable()) {
      if (!m_failed && !Append(job)) m_failed = true;
      return;
    }
    std::unique_lock lock(m_mutex);
    // Waits only while the queue is full. A single job larger than kMaxQueued is still taken once
    // the queue drops below the limit.
    m_changed.wait(lock, [&] { return m_queued < kMaxQueued || m_failed || m_stopping; });
    if (m_failed || m_stopping) return;
    m_queued += job.Size();
    m_jobs.push_back(std::move(job));
    m_changed.notify_all();
  }

  // With drop, pending jobs are discarded, but a job Run has already taken still finishes before
  // the join returns.
  void Stop(bool drop) {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      if (drop) {
        m_jobs.clear();
        m_queued = 0;
      }
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  // The job is appended outside the lock, so Queue can add more work while resampling runs. Run
  // returns only when stopping and the queue is empty.
  void Run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_jobs.empty() || m_stopping; });
        if (m_jobs.empty()) return;  // stopping, nothing left
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      bool appended = false;
      try {
        appended = Append(job);
      } catch (const std::bad_alloc&) {
        // Resampling a long speech chunk found no memory: the rendering ends as incomplete.
      }
      std::lock_guard lock(m_mutex);
      // Stop(true) may already have zeroed m_queued while this job was being appended; min keeps
      // the count from wrapping below zero.
      m_queued -= std::min(m_queued, job.Size());
      // A failure discards the rest of the queue and, through notify_all, wakes any Queue caller
      // waiting for room.
      if (!appended) {
        m_failed = true;
        m_jobs.clear();
        m_queued = 0;
      }
      m_changed.notify_all();
    }
  }

  TExportSink& m_sink;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Job> m_jobs;
  std::size_t m_queued = 0;
  std::uint64_t m_position = 0;  // calling thread only
  bool m_failed = false;
  bool m_stopping = false;
  std::thread m_thread;
};

enum class ClipOutcome { Appended, DecoderFailed, DecodeFailed };

// Non-MP3 clips are borrowed without a copy, so the clip's storage has to outlive the appender's
// Finish. Taking only whole samples turns a 1001-byte record into 1000 bytes. Each MP3 clip builds
// its own codec, which repeats the driver search in Init.
ClipOutcome AppendClip(TOrderedAppender& stream, const ResLink_Struct& clip,
                       const CodecLocations_Struct* codecs) {
  if (!IsMp3EncodingName(clip.EncodeName)) {
    // Raw samples as stored. A stray odd byte (a damaged record) would put every later sample
    // off by one byte, so only whole samples are taken.
    stream.Borrowed({clip.Data.data(), clip.Data.size() & ~std::size_t{1}});
    return ClipOutcome::Appended;
  }
  std::unique_ptr<audiocompress> codec =
      codecs != nullptr ? std::make_unique<audiocompress>(*codecs)
                        : std::make_unique<audiocompress>();
  if (codec->OpenDecoder() != 0) return ClipOutcome::DecoderFailed;
  std::vector<std::uint8_t> pcm;
  try {
    // A clip too large for its decode buffer counts as a decode failure rather than an exception.
    pcm.resize(Mp3DecodeBufferSize(clip.Data.size()));
  } catch (const std::bad_alloc&) {
    return ClipOutcome::DecodeFailed;
  }
  const int decoded = codec->Decode(clip.Data, pcm);
  if (decoded < 0) return ClipOutcome::DecodeFailed;
  pcm.resize(static_cast<std::size_t>(decoded));
  stream.Owned(std::move(pcm));
  return ClipOutcome::Appended;
}

// Whether something exists at path that this process may not write to. Opening for writing
// without O_TRUNC keeps its contents; O_NONBLOCK keeps a named pipe from holding us up.
bool ExistsButNotWritable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  ::close(fd);
  return !S_ISREG(info.st_mode);
}

}  // namespace

// Case-insensitive ".wav" ending: "A.WAV" passes, while "wav" (too short) and "a.wave" do not.
bool IsWavExportName(std::string_view fileName) {
  if (fileName.size() < 4) return false;
  const std::string_view tail = fileName.substr(fileName.size() - 4);
  static constexpr std::string_view kWav = ".wav";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWav[i]) return false;
  }
  return true;
}

std::string ExportRefusedText(std::u16string_view passage) {
  return std::string(kSpeakRefusedText) + "\n语段：“" + PassageOpening(passage) + "”";
}

// Called before chunk index is rendered, with a 0-based index. For count 3, index 0 gives 33 and
// index 2 gives 100, and a count of zero or less gives 100.
int ExportChunkPercent(int index, int count) {
  if (count <= 0) return 100;
  return static_cast<int>(std::lround((index + 1) * 100.0 / count));
}

std::string ExportProgressText(int percent) {
  return std::string(kExportProgressText) + std::to_string(percent) + "%";
}

// Running out of memory returns 0, which the appender treats as an incomplete append.
std::size_t TExportBuffer::Write(std::span<const std::uint8_t> pcm) {
  try {
    m_data.insert(m_data.end(), pcm.begin(), pcm.end());
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  return pcm.size();
}

// Writes the header at offset 0 with the current m_length. Start writes it with length 0 to
// reserve the space, and Finish rewrites it with the final length.
bool TWavExportWriter::WriteHeader() {
  std::array<std::uint8_t, kWavHeaderSize> header{};
  return MakeWavHeader(m_length, SystemPcmFormat(), header) && m_out.Seek(0) &&
         m_out.WriteAll(header);
}

// errno is taken first, before any other call can change it.
bool TWavExportWriter::Fail() {
  m_errorNumber = errno;
  m_failed = true;
  return false;
}

bool TWavExportWriter::Start() {
  m_length = 0;
  m_failed = false;
  m_errorNumber = 0;
  return WriteHeader() || Fail();
}

std::size_t TWavExportWriter::Write(std::span<const std::uint8_t> pcm) {
  if (m_failed) return 0;
  // Written as a subtraction so the sum cannot overflow. Passing the limit fails without errno, so
  // ErrorNumber stays 0 and the message is the file's and not disk-full.
  if (pcm.size() > kMaxWavDataLength - m_length) {
    m_failed = true;
    return 0;
  }
  if (!m_out.WriteAll(pcm)) {
    Fail();
    return 0;
  }
  m_length += pcm.size();
  return pcm.size();
}

// After a failure the header is not rewritten.
bool TWavExportWriter::Finish() {
  if (!m_failed && !WriteHeader()) Fail();
  return !m_failed;
}

TMp3ExportEncoder::TMp3ExportEncoder(audiocompress& codec, TByteStream& out)
    : m_codec(codec), m_out(out) {}

TMp3ExportEncoder::~TMp3ExportEncoder() { Abort(); }

bool TMp3ExportEncoder::Start() {
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// Blocks while more than kLead bytes wait for the encoder thread. An empty write returns 0 without
// queuing anything.
std::size_t TMp3ExportEncoder::Write(std::span<const std::uint8_t> pcm) {
  if (pcm.empty()) return 0;
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return m_waiting <= kLead || m_stopped; });
  // After a failure the samples have nowhere to go; the export stops at the next chunk.
  if (m_stopped) return pcm.size();
  try {
    m_queue.emplace_back(pcm.begin(), pcm.end());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_waiting += pcm.size();
  m_changed.notify_all();
  return pcm.size();
}

// Any outcome other than Encoded counts as failed.
bool TMp3ExportEncoder::Failed() const {
  std::lock_guard lock(m_mutex);
  return m_outcome != Outcome::Encoded;
}

int TMp3ExportEncoder::ErrorNumber() const {
  std::lock_guard lock(m_mutex);
  return m_errorNumber;
}

// The worker encodes what is still queued, giving the last piece kEncodeEnd so the encoder writes
// its rest, and Finish returns after the join.
TMp3ExportEncoder::Outcome TMp3ExportEncoder::Finish() {
  {
    std::lock_guard lock(m_mutex);
    m_finishing = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
  return m_outcome;
}

// Setting m_stopped makes Run return at its next wake without an end piece, and it also releases
// any Write waiting for room.
void TMp3ExportEncoder::Abort() {
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

// The first piece taken gets kEncodeStart. A piece is last when finishing is set and the queue is
// empty after taking it. If the queue was already empty when Finish came, the last piece is empty
// and only flushes the encoder.
void TMp3ExportEncoder::Run() {
  bool first = true;
  std::vector<std::uint8_t> piece;
  std::vector<std::uint8_t> frames;
  for (;;) {
    bool last = false;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [&] { return !m_queue.empty() || m_finishing || m_stopped; });
      if (m_stopped) return;
      if (!m_queue.empty()) {
        piece = std::move(m_queue.front());
        m_queue.pop_front();
      } else {
        piece.clear();
      }
      last = m_finishing && m_queue.empty();
    }
    const unsigned flags = (first ? kEncodeStart : 0u) | (last ? kEncodeEnd : 0u);
    first = false;
    Outcome outcome = Outcome::Encoded;
    int errorNumber = 0;
    if (!piece.empty() || last) {
      try {
        frames.resize(Mp3PieceBufferSize(piece.size()));
      } catch (const std::bad_alloc&) {
        frames.clear();
      }
      // Silent here: the calling thread tells the user.
      const int produced = frames.empty() ? -1 : m_codec.EncodePiece(piece, frames, flags, false);
      if (produced < 0) {
        outcome = Outcome::EncodeFailed;
      } else if (!m_out.WriteAll({frames.data(), static_cast<std::size_t>(produced)})) {
        outcome = Outcome::WriteFailed;
        // errno is read right after the failed write, before the lock or any other call.
        errorNumber = errno;
      }
    }
    std::lock_guard lock(m_mutex);
    // The waiting count drops only after the piece is encoded and written, which is what lets a
    // blocked Write continue.
    m_waiting -= piece.size();
    if (outcome != Outcome::Encoded) {
      m_outcome = outcome;
      m_errorNumber = errorNumber;
      m_stopped = true;
    }
    m_changed.notify_all();
    if (m_stopped || last) return;
  }
}

// The length starts with everything except the speech and grows as each chunk is synthesised, so
// an over-long text stops before more is rendered. A false progress result marks the rendering as
// cancelled. Returning early destroys the appender, which drops everything still queued.
bool RenderChunks(const ExportSources_Struct& sources, std::u16string_view html,
                  TPlayChunkList& chunks, TExportSink& stream, const ProgressCallback& progress,
                  bool& cancelled) {
  cancelled = false;
  chunks.Clear();
  const TVQTTSRes& resources = *sources.Resources;
  TSegmenter segmenter(chunks, *sources.Voices,
                       [&resources](std::int32_t id) { return resources.HasResource(id); });
  segmenter.Segment(html);

  // The length is known before the first sample but for the speech, which can only add to it.
  std::uint64_t length = ExportLengthBeforeSpeech(chunks, resources, kExportTailBytes);
  // Reports the length through the TooLong callback once it passes MaxBytes.
  auto tooLong = [&] {
    if (length <= sources.MaxBytes) return false;
    if (sources.TooLong) sources.TooLong(length);
    return true;
  };
  if (tooLong()) return false;

  const int count = chunks.Count();
  TOrderedAppender appender(stream);
  for (int i = 0; i < count; ++i) {
    if (progress && !progress(ExportChunkPercent(i, count))) {
      cancelled = true;
      return false;
    }
    const _PlayChunk_Struct& chunk = *chunks.Item(i);
    // Positions are taken at queue time. Placed gets them in samples (bytes / 2), so a start at
    // 44100 bytes is sample 22050.
    const std::uint64_t start = appender.Position();
    if (chunk.Kind == kSpeechChunk) {
      std::vector<std::uint8_t> speech;
      if (sources.Speech->SynthesizeToBuffer(chunk.Text, speech)) {
        // The same formula the appender uses for speech, so the limit check and the bytes appended
        // agree.
        length += 2 * ResampledLength(speech.size() / 2, kSystemSampleRate, kSpeechSampleRate);
        if (tooLong()) return false;
        appender.Speech(std::move(speech));
      } else {
        // Leaving the passage out would make a file that is said to be complete and is not.
        Show(ExportRefusedText(chunk.Text));
        return false;
      }
    } else if (chunk.Kind > 0) {
      const ResLink_Struct* clip = resources.FindResource(chunk.Kind);
      // A missing or empty clip is skipped without a message and takes no time.
      if (clip != nullptr && !clip->Data.empty()) {
        switch (AppendClip(appender, *clip, sources.Codecs)) {
          case ClipOutcome::Appended:
            break;
          case ClipOutcome::DecoderFailed:
            Show(kExportClipDecoderFailedText);
            return false;
          case ClipOutcome::DecodeFailed:
            Show(kExportClipDecodeFailedText);
            return false;
        }
      }
    } else if (const std::uint64_t bytes = PauseChunkBytes(chunk); bytes > 0) {
      appender.Silence(static_cast<std::size_t>(bytes));
    }
    // A sink failure found here ends the rendering after the current chunk.
    if (appender.Failed()) return false;
    if (sources.Placed) sources.Placed({i, start / 2, appender.Position() / 2});
  }
  // The tail silence comes after every chunk and was already counted in the starting length.
  appender.Silence(kExportTailBytes);
  return appender.Finish();
}

// Checks run in a fixed order before any rendering: speech readiness, a busy target, opening the
// replacing file, the WAV header and then the MP3 encoder. Commit is reached only after every
// write has succeeded.
AudioExportResult ExportAudio(TSpeechState& speech, const AudioExportRequest_Struct& request) {
  if (speech.CheckSpeechReady()) return AudioExportResult::SpeechUnavailable;
  const std::string& path = request.OutputPath;
  const bool wav = IsWavExportName(path);
  // A failed write is the file's fault, unless the disk is full.
  auto writeFailed = [wav](int errorNumber) {
    if (IsDiskFull(errorNumber)) return kExportDiskFullText;
    return wav ? kExportWavWriteFailedText : kExportMp3WriteFailedText;
  };
  auto busy = [&](std::string_view text) {
    if (request.ShowBusy) request.ShowBusy(text);
  };

  if (ExistsButNotWritable(path)) {
    Show(kExportFileBusyText, MessageKind::Warning);
    return AudioExportResult::FileBusy;
  }
  // The new file is made beside the target; a folder that takes no new file is found out now,
  // not after minutes of rendering.
  TReplacingFile output;
  if (!output.Open(path)) {
    Show(writeFailed(output.ErrorNumber()));
    return AudioExportResult::WriteFailed;
  }
  // The writer exists for MP3 exports too, because the progress callback asks it whether it
  // failed.
  TWavExportWriter wavWriter(output.Stream());
  if (wav && !wavWriter.Start()) {
    Show(writeFailed(wavWriter.ErrorNumber()));
    return AudioExportResult::WriteFailed;
  }

  // The MP3 encoder is opened first: without one there is no point in rendering.
  std::unique_ptr<audiocompress> codec;
  // Declared after codec so it is destroyed first; its destructor joins the encoder thread while
  // the codec it uses still exists.
  std::unique_ptr<TMp3ExportEncoder> pipe;
  if (!wav) {
    codec = request.Codecs != nullptr ? std::make_unique<audiocompress>(*request.Codecs)
                                      : std::make_unique<audiocompress>();
    if (codec->OpenEncoder() != 0) {
      Show(kExportEncoderFailedText);
      return AudioExportResult::EncoderFailed;
    }
    if (request.EncodeWhileRendering && codec->CanEncodeInPieces()) {
      pipe = std::make_unique<TMp3ExportEncoder>(*codec, output.Stream());
      if (!pipe->Start()) {
        Show(kExportStreamFailedText);
        return AudioExportResult::StreamFailed;
      }
    }
  }

  busy(kExportBusyText);
  TPlayChunkList ownChunks;
  // A caller-supplied list keeps the segmentation after the export, and the timed script below
  // reads it too.
  TPlayChunkList& chunks = request.Chunks != nullptr ? *request.Chunks : ownChunks;
  TSpeechVoices speechVoices(speech);
  ExportSources_Struct sources;
  sources.Speech = &speech;
  sources.Resources = request.Resources;
  sources.Voices = request.Voices != nullptr ? request.Voices : &speechVoices;
  sources.Codecs = request.Codecs;
  const ExportLimit_Struct limit =
      ExportLimit(wav, request.MaxHours > 0 ? request.MaxHours : ProgramExportMaxHours());
  sources.MaxBytes = limit.MaxBytes;
  std::uint64_t tooLong = 0;
  // A nonzero value tells a too-long text apart from other rendering failures.
  sources.TooLong = [&tooLong](std::uint64_t bytes) { tooLong = bytes; };
  std::vector<_ChunkPlace_Struct> places;
  if (request.TimedScript != TimedScriptFormat::None) {
    sources.Placed = [&places](const _ChunkPlace_Struct& place) { places.push_back(place); };
  }
  TExportBuffer buffer;
  TExportSink& stream = wav    ? static_cast<TExportSink&>(wavWriter)
                        : pipe ? static_cast<TExportSink&>(*pipe)
                               : buffer;
  // A failed sink stops the rendering through this callback, which RenderChunks reports as
  // cancelled. That is why the sink checks below come before the cancelled check.
  auto progress = [&](int percent) {
    // A file or encoder that has failed makes the rest of the rendering pointless.
    if (wavWriter.Failed() || (pipe && pipe->Failed())) return false;
    busy(ExportProgressText(percent));
    return !request.Progress || request.Progress(percent);
  };
  bool cancelled = false;
  const bool rendered = RenderChunks(sources, request.Html, chunks, stream, progress, cancelled);
  auto done = [&](AudioExportResult result) {
    busy({});
    return result;
  };

  // Checked even when rendering succeeded. Finish joins the encoder thread and returns its
  // recorded outcome.
  if (pipe && pipe->Failed()) {
    const TMp3ExportEncoder::Outcome outcome = pipe->Finish();
    if (outcome == TMp3ExportEncoder::Outcome::EncodeFailed) Show(kEncodeFailedText);
    Show(writeFailed(pipe->ErrorNumber()));
    return done(outcome == TMp3ExportEncoder::Outcome::EncodeFailed
                    ? AudioExportResult::EncodeFailed
                    : AudioExportResult::WriteFailed);
  }
  if (wav && wavWriter.Failed()) {
    Show(writeFailed(wavWriter.ErrorNumber()));
    return done(AudioExportResult::WriteFailed);
  }
  if (!rendered) {
    // Aborting means no end piece is encoded for a rendering that did not finish.
    if (pipe) pipe->Abort();
    if (cancelled) return done(AudioExportResult::Cancelled);
    if (tooLong > 0) {
      Show(ExportTooLongText(tooLong, limit));
      return done(AudioExportResult::TooLong);
    }
    Show(kExportFailedText);
    return done(AudioExportResult::RenderFailed);
  }

  if (wav) {
    // Finish rewrites the header with the final data length before the file is committed.
    if (!wavWriter.Finish()) {
      Show(writeFailed(wavWriter.ErrorNumber()));
      return done(AudioExportResult::WriteFailed);
    }
    if (!output.Commit()) {
      Show(writeFailed(output.ErrorNumber()));
      return done(AudioExportResult::WriteFailed);
    }
  } else {
    busy(kExportCompressText);
    if (pipe) {
      const TMp3ExportEncoder::Outcome outcome = pipe->Finish();
      if (outcome != TMp3ExportEncoder::Outcome::Encoded) {
        if (outcome == TMp3ExportEncoder::Outcome::EncodeFailed) Show(kEncodeFailedText);
        Show(writeFailed(pipe->ErrorNumber()));
        return done(outcome == TMp3ExportEncoder::Outcome::EncodeFailed
                        ? AudioExportResult::EncodeFailed
                        : AudioExportResult::WriteFailed);
      }
    } else {
      // The destination is as large as the PCM source, as Encode requires.
      std::vector<std::uint8_t> frames;
      try {
        frames.resize(buffer.Data().size());
      } catch (const std::bad_alloc&) {
        Show(kExportStreamFailedText);
        return done(AudioExportResult::StreamFailed);
      }
      // Encode shows kEncodeFailedText itself, so the MP3 write text that follows is a second
      // message.
      const int produced = codec->Encode(buffer.Data(), frames);  // tells its own failure
      if (produced < 0) {
        Show(kExportMp3WriteFailedText);
        return done(AudioExportResult::EncodeFailed);
      }
      if (!output.Stream().WriteAll({frames.data(), static_cast<std::size_t>(produced)})) {
        Show(writeFailed(errno));
        return done(AudioExportResult::WriteFailed);
      }
    }
    if (!output.Commit()) {
      Show(writeFailed(output.ErrorNumber()));
      return done(AudioExportResult::WriteFailed);
    }
  }
  busy({});
  if (request.TimedScript != TimedScriptFormat::None) {
    const std::string script = TimedScriptPath(path, request.TimedScript);
    // The last chunk's end in samples plus the tail in samples; with no placed chunks only the
    // tail remains.
    const std::uint64_t total = (places.empty() ? 0 : places.back().End) + kExportTailBytes / 2;
    if (!WriteTimedScript(script, request.TimedScript, chunks, places, total,
                          wav ? 0 : kMp3DecodedDelaySamples)) {
      Show(TimedScriptFailedText(script));
      // The audio has already been committed, so the export is still announced even though the
      // script failed.
      if (request.Exported) request.Exported(path);
      return AudioExportResult::TimedScriptFailed;
    }
  }
  Show(kExportDoneText, MessageKind::Information);
  if (request.Exported) request.Exported(path);
  return AudioExportResult::Exported;
}

}  // namespace vqtts
