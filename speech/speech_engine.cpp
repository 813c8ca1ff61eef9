/*
 * Turns SAPI XML text into speech with espeak-ng on a background engine thread, and sends the
 * audio to an audio device, to a byte stream through a second "stage" thread, or nowhere, while
 * still reporting events. Speak parses the text into a Job under a snapshot of the voice, tokens
 * and output, and queues it; Main takes jobs in order, RunJob translates each to SSML and
 * synthesises it through a JobSink. The sink stamps each synthesiser event with the output frame
 * it belongs to, and Release hands those events on once that frame has been played (device),
 * written (stream) or synthesised (nowhere). Purge only bumps a counter: jobs queued before it see
 * themselves purged and stop, and the engine thread's FinishPurge closes the device and reports
 * the ended streams. An engine comes only from Create, which starts espeak-ng, the stage and the
 * engine thread in that order.
 */
#include "speech/speech_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "Common/byte_stream.h"
#include "Common/text_codec.h"
#include "speech/engine_espeak.h"
#include "speech/engine_resampler.h"
#include "speech/sapi_xml.h"

namespace vqtts {
namespace {

// Longest single wait while polling device progress or stage queue room, so a purge or new job is
// noticed within about this time.
constexpr auto kPoll = std::chrono::milliseconds(5);
// How far synthesis may run ahead of a device's playback: short, so that a rate or volume
// change reaches the next words, long enough to ride out a busy machine.
constexpr std::int64_t kDeviceLeadMs = 300;
// A device whose play position stands still this long while it has audio is given up.
constexpr auto kDeviceStall = std::chrono::milliseconds(2000);

std::string Utf8Of(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    AppendUtf8(out, c);
  }
  return out;
}

// The synthesiser reads "record" after "to" as a verb and alone as a noun (or modifier); we
// take the phonemes of that reading and hand them over as phoneme input.
std::string PhonemesAsPart(std::u32string_view word, PartOfSpeech part, const std::string& voice) {
  // Example for a verb: the phonemes of "to record" are taken and everything up to the first space
  // (the phonemes of "to") is dropped; with no space at all the result is empty.
  const std::string text = Utf8Of(word);
  std::string phonemes;
  if (part == PartOfSpeech::Verb) {
    phonemes = espeak::TextPhonemes("to " + text, voice);
    const std::size_t space = phonemes.find(' ');
    phonemes = space == std::string::npos ? std::string() : phonemes.substr(space + 1);
  } else {
    phonemes = espeak::TextPhonemes(text, voice);
  }
  // Trailing spaces and newlines come from the synthesiser's output and are trimmed before the
  // check below.
  while (!phonemes.empty() && (phonemes.back() == ' ' || phonemes.back() == '\n'))
    phonemes.pop_back();
  // A newline still inside means the word came back as more than one clause, so no phonemes are
  // given, as when no space was found above.
  if (phonemes.find('\n') != std::string::npos) return {};
  return phonemes;
}

// The voice a new engine has until SetVoice is called: the first token of a catalogue loaded from
// empty text.
VoiceToken_Struct DefaultVoice() {
  TVoiceCatalogue catalogue;
  catalogue.LoadFromText("");
  return catalogue.Tokens().front();
}

// Stream outputs are accepted only in this shape: for example 16-bit mono PCM (tag 1) at 22050
// passes, while stereo or 8-bit audio fails; SetOutput checks it.
bool ValidStreamFormat(const PcmFormat_Struct& format) {
  return format.FormatTag == 1 && format.Channels == 1 && format.BitsPerSample == 16 &&
         format.SamplesPerSec >= 8000 && format.SamplesPerSec <= 192000;
}

}  // namespace

// Rate steps are geometric around 175 words a minute, each step multiplying by the tenth root of
// 3: rate 0 gives 175, rate 5 gives 303, rate 10 gives 525 and is clamped to 450, rate -10 gives
// 58 and is clamped to 80.
int SpeechRateWordsPerMinute(int rate) {
  rate = std::clamp(rate, -10, 10);
  const double wpm = 175.0 * std::pow(3.0, rate / 10.0);
  return std::clamp(static_cast<int>(std::lround(wpm)), 80, 450);
}

// Fields before "The engine thread's own" are read and written under mutex by both sides, apart
// from the atomics; the rest are touched only by the engine thread.
struct TSpeechEngine::Impl {
  class JobSink;
  class StreamStage;

  struct Job {
    std::uint32_t stream = 0;
    std::uint64_t generation = 0;  // purges asked for before it was queued
    SapiDocument_Struct document;
    std::vector<VoiceToken_Struct> tokens;
    VoiceToken_Struct voice;
    SpeechOutput_Struct output;
  };
  struct Pending {
    std::int64_t frame = 0;  // output frame (device stream or job) at which it is reached
    SpeechEvent_Struct event;
  };

  // Shared with the controlling thread, under mutex.
  mutable std::mutex mutex;
  std::condition_variable wake;  // to the engine thread
  std::condition_variable idle;  // from it
  std::deque<Job> jobs;
  bool busy = false;
  bool stop = false;
  // Atomic so that Purged can be checked without the mutex from inside synthesis callbacks; each
  // Purge adds one, and purgeDone catches up to it when FinishPurge has run.
  std::atomic<std::uint64_t> purgeRequested{0};
  std::uint64_t purgeDone = 0;
  std::atomic<int> rate{0};
  std::atomic<int> volume{100};
  std::vector<VoiceToken_Struct> tokens;
  VoiceToken_Struct voice;
  SpeechOutput_Struct output;
  // Bit mask of SpeechEventBit values: events outside it still update status, but are not queued
  // for GetEvent.
  std::uint64_t interest = 0;
  std::function<void()> notify;
  std::deque<SpeechEvent_Struct> events;
  SpeechStatus_Struct status;
  // Stream numbers are handed out by pre-increment, so the first stream is 1.
  std::uint32_t streams = 0;
  std::thread thread;

  // The engine thread's own.
  std::deque<Pending> pending;
  TSpeechAudioDevice* openDevice = nullptr;
  std::int64_t deviceWritten = 0;  // frames written to openDevice since it was opened
  // Used only for the device target; the stream stage converts with its own resampler on its own
  // thread.
  TSpeechResampler resampler;
  std::vector<std::int16_t> converted;
  std::unique_ptr<StreamStage> stage;  // started with the engine

  void Main();
  void RunJob(Job& job);
  // A job is purged once any Purge has been asked for after it was queued, since generation holds
  // the counter value at queueing.
  bool Purged(const Job& job) const { return purgeRequested.load() != job.generation; }
  void FinishPurge(std::unique_lock<std::mutex>& lock);
  void Release(std::int64_t upToFrame);
  void Deliver(std::vector<SpeechEvent_Struct>& ready);
  bool DeliverLocked(const std::vector<SpeechEvent_Struct>& ready);
  void CallNotify();
  bool WriteDevice(const Job& job, std::span<const std::int16_t> samples);
  void DrainDevice(bool untilPlayed);
  void CloseDevice();
  void Pause(const Job* job, bool wakeOnJobs);
};

// Resamples and writes stream output on a thread of its own, so that it overlaps the synthesis
// (an export renders minutes of speech while the user waits). Events travel with their audio and
// are released once it has been written.
class TSpeechEngine::Impl::StreamStage {
 public:
  // m_thread is declared last, so the thread starts only after every other member it uses has been
  // constructed.
  explicit StreamStage(Impl& engine) : m_engine(engine), m_thread([this] { Run(); }) {}
  ~StreamStage() {
    {
      // Setting m_quit makes Run return at its next wake even if pieces are still queued; they are
      // not written.
      std::lock_guard lock(m_mutex);
      m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  // Starts a job's stream; the stage is idle.
  void Begin(TByteStream* stream, unsigned synthRate, unsigned outRate) {
    std::string error;
    // When the resampler cannot convert to outRate, it is opened to pass synthRate through
    // unchanged.
    if (!m_resampler.Open(synthRate, outRate, error)) m_resampler.Open(synthRate, synthRate, error);
    m_stream = stream;
    m_frames = 0;
    m_failed = false;
    m_events.clear();
  }

  // Queues a piece of synthesised audio and its events; waits while the stage is behind. False
  // when the job is purged or the stream refused to take the audio.
  bool Push(const Job& job, std::span<const std::int16_t> samples, std::vector<Pending>& events) {
    std::unique_lock lock(m_mutex);
    // Back-pressure: at most kMaxQueued pieces wait; the wait polls because a purge does not
    // signal m_idle.
    while (m_queue.size() >= kMaxQueued && !m_failed && !m_engine.Purged(job)) {
      m_idle.wait_for(lock, kPoll);
    }
    if (m_failed || m_engine.Purged(job)) return false;
    m_queue.push_back(
        {std::vector<std::int16_t>(samples.begin(), samples.end()), std::move(events), false});
    // The events now travel with the piece, so the sink starts its next batch with an empty list.
    events.clear();
    m_wake.notify_all();
    return true;
  }

  // Writes what the resampler still holds and releases every event; returns when done.
  void Finish() {
    std::unique_lock lock(m_mutex);
    // The flush piece goes behind every queued piece, so the resampler's tail is written last and
    // all remaining events are released with it.
    m_queue.push_back({{}, {}, true});
    m_wake.notify_all();
    m_idle.wait(lock, [&] { return m_queue.empty() && !m_working; });
  }

  // Drops what is queued (a purge); returns when the stage is idle.
  void Abort() {
    std::unique_lock lock(m_mutex);
    // Pieces not yet taken are dropped; the one in hand is allowed to finish first, and the events
    // still held are then discarded undelivered.
    m_queue.clear();
    m_idle.wait(lock, [&] { return !m_working; });
    m_events.clear();
  }

  std::int64_t Frames() const { return m_frames; }
  std::thread::id ThreadId() const { return m_thread.get_id(); }

 private:
  static constexpr std::size_t kMaxQueued = 8;  // batches of about 0.4 s

  struct Piece {
    std::vector<std::int16_t> samples;
    std::vector<Pending> events;
    bool flush = false;
  };

  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      // The lock is released while a piece is processed so that Push can queue the next one
      // meanwhile; m_working tells Finish and Abort that a piece is in hand.
      m_wake.wait(lock, [&] { return m_quit || !m_queue.empty(); });
      if (m_quit) return;
      Piece piece = std::move(m_queue.front());
      m_queue.pop_front();
      m_working = true;
      lock.unlock();
      Process(piece);
      lock.lock();
      m_working = false;
      m_idle.notify_all();
    }
  }

  void Process(Piece& piece) {
    m_converted.clear();
    if (piece.flush) {
      m_resampler.Flush(m_converted);
    } else {
      // Volume is read per piece, so a SetVolume reaches the next batch rather than the next job.
      m_resampler.Process(piece.samples, static_cast<float>(m_engine.volume.load()) / 100.0f,
                          m_converted);
    }
    if (!m_failed && m_stream != nullptr && !m_converted.empty()) {
      const std::span<const std::uint8_t> bytes(
          reinterpret_cast<const std::uint8_t*>(m_converted.data()),
          m_converted.size() * sizeof(std::int16_t));
      // m_failed is set under the lock because Push reads it there; later pieces still count
      // frames but are not written.
      if (!m_stream->WriteAll(bytes)) {
        std::lock_guard lock(m_mutex);
        m_failed = true;
      }
    }
    // Frames are counted at the output rate after resampling; one mono 16-bit sample is one frame.
    m_frames += static_cast<std::int64_t>(m_converted.size());
    m_events.insert(m_events.end(), piece.events.begin(), piece.events.end());
    // Written is played for a stream.
    std::vector<SpeechEvent_Struct> ready;
    // An event is released once the frames written reach its frame; a flush releases everything
    // left.
    while (!m_events.empty() && (piece.flush || m_events.front().frame <= m_frames)) {
      ready.push_back(m_events.front().event);
      m_events.pop_front();
    }
    if (!ready.empty()) m_engine.Deliver(ready);
  }

  Impl& m_engine;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Piece> m_queue;
  bool m_working = false;
  bool m_quit = false;
  bool m_failed = false;
  // The stage thread's own while it works.
  TByteStream* m_stream = nullptr;
  TSpeechResampler m_resampler;
  std::vector<std::int16_t> m_converted;
  std::deque<Pending> m_events;
  std::int64_t m_frames = 0;
  std::thread m_thread;
};

// Feeds one job's synthesis to its output, turning synthesiser events into pending events.
class TSpeechEngine::Impl::JobSink final : public espeak::TSynthSink {
 public:
  // Nowhere is used when the job has no output, or its device could not be opened: synthesis still
  // runs and events are released as soon as their audio is synthesised.
  enum class Target { Device, Stream, Nowhere };

  JobSink(TSpeechEngine::Impl& engine, TSpeechEngine::Impl::Job& job, const SsmlText_Struct& ssml,
          Target target, unsigned synthRate, unsigned outRate, std::int64_t base)
      : m_engine(engine),
        m_job(job),
        m_ssml(ssml),
        m_target(target),
        m_synthRate(synthRate),
        m_outRate(outRate),
        m_base(base) {}

  bool Audio(std::span<const std::int16_t> samples,
             std::span<const espeak::SynthEvent_Struct> events) override {
    // Returning false here and on a refused write is how a purge or failure is reported back to
    // the synthesiser.
    if (m_engine.Purged(m_job)) return false;
    // Events are converted before the audio is handed on, so they travel with or before the
    // samples they belong to.
    for (const espeak::SynthEvent_Struct& event : events) Convert(event);
    switch (m_target) {
      case Target::Stream:
        // Handed over in batches: waking the stage for every piece would cost more than the
        // resampling it saves.
        m_batch.insert(m_batch.end(), samples.begin(), samples.end());
        if (m_batch.size() < kBatchSamples) return true;
        return PushBatch();
      case Target::Device:
        // Events join the engine's pending list before the write, so WriteDevice can release them
        // as the device plays their frames.
        m_engine.pending.insert(m_engine.pending.end(), m_events.begin(), m_events.end());
        m_events.clear();
        m_engine.converted.clear();
        m_engine.resampler.Process(samples, static_cast<float>(m_engine.volume.load()) / 100.0f,
                                   m_engine.converted);
        return WriteDevice();
      case Target::Nowhere:
        m_engine.pending.insert(m_engine.pending.end(), m_events.begin(), m_events.end());
        m_events.clear();
        // With no resampling for this target, frames are synthesiser samples, and every event up
        // to the end of this piece is released at once.
        m_frames += static_cast<std::int64_t>(samples.size());
        m_engine.Release(m_base + m_frames);
        return true;
    }
    return true;
  }

  // Asked by the synthesiser, so a SetRate during speech is picked up without restarting the job.
  int RateWpm() override { return SpeechRateWordsPerMinute(m_engine.rate.load()); }

  // After a synthesis that ran to its end: the rest of the audio.
  void Finish() {
    if (m_target == Target::Stream) {
      PushBatch();
      m_engine.stage->Finish();
    } else if (m_target == Target::Device) {
      m_engine.converted.clear();
      m_engine.resampler.Flush(m_engine.converted);
      WriteDevice();
    }
  }

  std::int64_t Frames() const {
    // For a stream the stage counts frames as it writes them, after resampling, so the sink's own
    // count is not used.
    return m_target == Target::Stream ? m_engine.stage->Frames() : m_frames;
  }

 private:
  static constexpr std::size_t kBatchSamples = 8192;

  bool PushBatch() {
    const bool taken = m_engine.stage->Push(m_job, m_batch, m_events);
    m_batch.clear();
    return taken;
  }

  void Convert(const espeak::SynthEvent_Struct& event) {
    // End events are skipped; the job's end is reported by RunJob as EndInputStream.
    if (event.Kind == espeak::SynthEvent_Struct::End) return;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    // Events whose SSML position maps to no place in the source text are dropped.
    if (!m_ssml.SourceOf(event.TextPosition, event.Length, begin, end)) return;
    const bool word = event.Kind == espeak::SynthEvent_Struct::Word;
    // One event per piece of the text as given, in order: the words the normaliser made of
    // "12/05/2024" all stand for that one token.
    std::uint32_t& reached = word ? m_wordEnd : m_sentenceEnd;
    // Example: "12/05/2024" normalised into several words, each mapping to the same source range:
    // the first sets reached to its end, and the rest begin before that and are dropped.
    if (begin < reached) return;
    reached = end;
    TSpeechEngine::Impl::Pending pending;
    // Example: an event at synthesiser sample 11025 with synthRate 22050 and outRate 44100 lands
    // at output frame 22050; AudioOffset is that in bytes, 2 per frame, counted from the job's
    // start, while pending.frame adds the device base.
    const std::int64_t frame = event.Sample * m_outRate / m_synthRate;
    pending.frame = m_base + frame;
    pending.event.Kind = word ? SpeechEventKind::WordBoundary : SpeechEventKind::SentenceBoundary;
    pending.event.StreamNumber = m_job.stream;
    pending.event.AudioOffset = frame * 2;
    pending.event.InputPos = static_cast<std::int32_t>(begin);
    pending.event.InputLength = static_cast<std::int32_t>(end - begin);
    m_events.push_back(pending);
  }

  bool WriteDevice() {
    const std::vector<std::int16_t>& samples = m_engine.converted;
    if (m_engine.openDevice != nullptr) {
      // The engine's WriteDevice may close the device after a stall, so openDevice is checked
      // again after it.
      if (!m_engine.WriteDevice(m_job, samples)) return false;
    }
    m_frames += static_cast<std::int64_t>(samples.size());
    // A device given up while speaking: what it would have played is reached now.
    if (m_engine.openDevice == nullptr) m_engine.Release(m_base + m_frames);
    return true;
  }

  TSpeechEngine::Impl& m_engine;
  TSpeechEngine::Impl::Job& m_job;
  const SsmlText_Struct& m_ssml;
  Target m_target;
  std::int64_t m_synthRate;
  std::int64_t m_outRate;
  std::int64_t m_base;
  std::int64_t m_frames = 0;
  std::vector<Pending> m_events;
  std::vector<std::int16_t> m_batch;
  std::uint32_t m_wordEnd = 0;
  std::uint32_t m_sentenceEnd = 0;
};

// Order matters: a purge is handled before any queued job, and busy is cleared only when no job is
// left and the device has played out, so WaitUntilDone also waits for playback to end.
void TSpeechEngine::Impl::Main() {
  std::unique_lock lock(mutex);
  for (;;) {
    if (purgeRequested.load() != purgeDone) {
      FinishPurge(lock);
      continue;
    }
    if (!jobs.empty()) {
      Job job = std::move(jobs.front());
      jobs.pop_front();
      busy = true;
      lock.unlock();
      RunJob(job);
      lock.lock();
      continue;
    }
    // The device is left open between jobs so consecutive speech plays without a gap;
    // DrainDevice(false) returns as soon as a job arrives.
    if (openDevice != nullptr) {
      // Nothing more to say: let the device play out, unless new work arrives first.
      lock.unlock();
      DrainDevice(false);
      lock.lock();
      continue;
    }
    if (busy) {
      busy = false;
      idle.notify_all();
    }
    // stop is checked only when idle; the destructor purges first, so no jobs are left by then.
    if (stop) return;
    // Woken by Speak, Purge and the destructor; the loop re-checks every condition, so a spurious
    // wake is harmless.
    wake.wait(lock);
  }
}

void TSpeechEngine::Impl::RunJob(Job& job) {
  const unsigned synthRate = static_cast<unsigned>(espeak::SampleRate());
  // Speech still playing on another output finishes before this one starts.
  if (openDevice != nullptr && openDevice != job.output.Device) DrainDevice(true);
  JobSink::Target target = JobSink::Target::Nowhere;
  unsigned outRate = synthRate;
  std::int64_t base = 0;
  if (job.output.Device != nullptr && !Purged(job)) {
    // Reusing the device already open keeps deviceWritten counting, so this job's frames follow on
    // from the last job's; a newly opened device starts at 0.
    if (openDevice == nullptr && job.output.Device->Open()) {
      openDevice = job.output.Device;
      deviceWritten = 0;
    }
    if (openDevice != nullptr) {
      target = JobSink::Target::Device;
      outRate = openDevice->Format().SamplesPerSec;
      base = deviceWritten;
    }
  } else if (job.output.Device == nullptr && job.output.Stream != nullptr) {
    target = JobSink::Target::Stream;
    outRate = job.output.StreamFormat.SamplesPerSec;
  }
  if (outRate == 0) outRate = synthRate;
  std::string error;
  // If the device rate cannot be resampled to, the device gets synthesiser-rate audio unconverted.
  if (target == JobSink::Target::Device && !resampler.Open(synthRate, outRate, error)) {
    outRate = synthRate;
    resampler.Open(synthRate, synthRate, error);
  }
  if (target == JobSink::Target::Stream) stage->Begin(job.output.Stream, synthRate, outRate);

  // The start event sits at base: on a device it is released when playback reaches this job's
  // first frame; for other targets it is released at once.
  pending.push_back({base, {SpeechEventKind::StartInputStream, job.stream, 0, -1, 0}});
  if (target != JobSink::Target::Device) Release(base);
  // Translation runs on the engine thread, after the start event is queued, using the job's
  // snapshot of voice and tokens.
  const SsmlText_Struct ssml = TranslateToSsml(job.document, job.tokens, job.voice, PhonemesAsPart);
  JobSink sink(*this, job, ssml, target, synthRate, outRate, base);
  bool stopped = false;
  bool completed = false;
  // A job purged before synthesis is not synthesised; completed stays false and only its start and
  // end are reported.
  if (!Purged(job)) {
    completed =
        espeak::Synthesize(ssml.Ssml, ssml.BaseVoice, ssml.PhonemeInput, sink, stopped, error) &&
        !stopped;
  }
  if (completed) {
    sink.Finish();
  } else if (target == JobSink::Target::Stream) {
    stage->Abort();
  }
  const std::int64_t frames = sink.Frames();
  // The end event's offset is the job's length in bytes, 2 per frame, as far as audio actually
  // went out.
  pending.push_back(
      {base + frames, {SpeechEventKind::EndInputStream, job.stream, frames * 2, -1, 0}});
  // With a device still open the end event waits for playback, released later by WriteDevice,
  // DrainDevice or CloseDevice; otherwise all pending events are released now.
  if (target != JobSink::Target::Device || openDevice == nullptr)
    Release(std::numeric_limits<std::int64_t>::max());
}

// Runs with the lock held; the device is closed directly rather than through CloseDevice, so
// waiting word and start events are discarded instead of delivered.
void TSpeechEngine::Impl::FinishPurge(std::unique_lock<std::mutex>& lock) {
  // Sound stops first; then every stream that will not play to its end reports its end.
  if (openDevice != nullptr) openDevice->Close();
  openDevice = nullptr;
  deviceWritten = 0;
  std::vector<SpeechEvent_Struct> ended;
  for (const Pending& waiting : pending) {
    if (waiting.event.Kind == SpeechEventKind::EndInputStream) ended.push_back(waiting.event);
  }
  pending.clear();
  for (const Job& job : jobs)
    ended.push_back({SpeechEventKind::EndInputStream, job.stream, 0, -1, 0});
  jobs.clear();
  // purgeDone is set before idle is notified so that Purge's waiter sees its target reached.
  purgeDone = purgeRequested.load();
  const bool queued = DeliverLocked(ended);
  idle.notify_all();
  if (queued) {
    // The callback runs without the lock because it may call back into the engine, for example
    // GetEvent, which takes it.
    lock.unlock();
    CallNotify();
    lock.lock();
  }
}

void TSpeechEngine::Impl::Release(std::int64_t upToFrame) {
  std::vector<SpeechEvent_Struct> ready;
  // Events are delivered from the front while their frame is reached; the first one not yet
  // reached stops the loop.
  while (!pending.empty() && pending.front().frame <= upToFrame) {
    ready.push_back(pending.front().event);
    pending.pop_front();
  }
  if (!ready.empty()) Deliver(ready);
}

// Takes the engine mutex, so it must not be called with it held; it is called from the engine and
// stage threads.
void TSpeechEngine::Impl::Deliver(std::vector<SpeechEvent_Struct>& ready) {
  bool queued = false;
  {
    std::lock_guard lock(mutex);
    queued = DeliverLocked(ready);
  }
  if (queued) CallNotify();
}

// Status follows every event whatever the interest mask; only the event queue is filtered.
bool TSpeechEngine::Impl::DeliverLocked(const std::vector<SpeechEvent_Struct>& ready) {
  bool queued = false;
  for (const SpeechEvent_Struct& event : ready) {
    switch (event.Kind) {
      case SpeechEventKind::StartInputStream:
        // A new stream clears the word and sentence positions to -1 and length 0 until its first
        // boundary arrives.
        status.Speaking = true;
        status.CurrentStream = event.StreamNumber;
        status.InputWordPos = -1;
        status.InputWordLength = 0;
        status.InputSentencePos = -1;
        status.InputSentenceLength = 0;
        break;
      case SpeechEventKind::EndInputStream:
        status.Speaking = false;
        break;
      case SpeechEventKind::WordBoundary:
        status.InputWordPos = event.InputPos;
        status.InputWordLength = event.InputLength;
        break;
      case SpeechEventKind::SentenceBoundary:
        status.InputSentencePos = event.InputPos;
        status.InputSentenceLength = event.InputLength;
        break;
    }
    if ((interest & SpeechEventBit(event.Kind)) != 0) {
      events.push_back(event);
      queued = true;
    }
  }
  return queued;
}

void TSpeechEngine::Impl::CallNotify() {
  std::function<void()> callback;
  {
    std::lock_guard lock(mutex);
    // The callback is copied under the lock and run outside it, so SetNotifyCallback and the
    // callback itself can take the lock.
    callback = notify;
  }
  if (callback) callback();
}

// Waits a moment for playback to move on; a purge (or new work, if asked) cuts it short.
void TSpeechEngine::Impl::Pause(const Job* job, bool wakeOnJobs) {
  std::unique_lock lock(mutex);
  // Cut short by wake notifications when the predicate holds, which Speak and Purge send.
  wake.wait_for(lock, kPoll, [&] {
    return (job != nullptr && Purged(*job)) || purgeRequested.load() != purgeDone ||
           (wakeOnJobs && !jobs.empty());
  });
}

bool TSpeechEngine::Impl::WriteDevice(const Job& job, std::span<const std::int16_t> samples) {
  // Example: at 48000 samples a second the device may hold at most 48000 * 300 / 1000 = 14400
  // frames not yet played.
  const std::int64_t lead =
      static_cast<std::int64_t>(openDevice->Format().SamplesPerSec) * kDeviceLeadMs / 1000;
  std::size_t offset = 0;
  std::int64_t lastPlayed = -1;
  auto stillSince = std::chrono::steady_clock::now();
  while (offset < samples.size()) {
    if (Purged(job)) return false;
    const std::int64_t played = openDevice->PlayedFrames();
    // Events are released as playback reaches their frames, which keeps word events in step with
    // the sound.
    Release(played);
    const std::int64_t queued = deviceWritten - played;
    if (queued < lead) {
      const std::size_t room = static_cast<std::size_t>(lead - queued);
      const std::size_t took =
          openDevice->Write(samples.subspan(offset, std::min(samples.size() - offset, room)));
      deviceWritten += static_cast<std::int64_t>(took);
      offset += took;
      // A write that took nothing falls through to the stall check and a short pause.
      if (took > 0) continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (played != lastPlayed) {
      lastPlayed = played;
      stillSince = now;
    } else if (now - stillSince > kDeviceStall) {
      // The device has stopped playing: give it up; the rest of the speech is dropped.
      CloseDevice();
      // True, so synthesis carries on; the sink sees the device gone and releases events as it
      // synthesises.
      return true;
    }
    Pause(&job, false);
  }
  return true;
}

// Lets the device play what it holds, then closes it. Returns early, leaving it open, at a
// purge, or when new work arrives and untilPlayed is false (the next speech follows on).
void TSpeechEngine::Impl::DrainDevice(bool untilPlayed) {
  std::int64_t lastPlayed = -1;
  auto stillSince = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard lock(mutex);
      // The lock is taken only for this check; the device is polled without it.
      if (purgeRequested.load() != purgeDone || (!untilPlayed && !jobs.empty())) return;
    }
    const std::int64_t played = openDevice->PlayedFrames();
    Release(played);
    // Everything written has been played: the device is closed below.
    if (played >= deviceWritten) break;
    const auto now = std::chrono::steady_clock::now();
    if (played != lastPlayed) {
      lastPlayed = played;
      stillSince = now;
    } else if (now - stillSince > kDeviceStall) {
      break;
    }
    // With untilPlayed false the pause also ends when a job is queued, so the next speech can
    // follow on.
    Pause(nullptr, !untilPlayed);
  }
  CloseDevice();
}

void TSpeechEngine::Impl::CloseDevice() {
  if (openDevice != nullptr) {
    openDevice->Close();
    openDevice = nullptr;
  }
  deviceWritten = 0;
  // What was waiting for the device is reached now: nothing more of it will play.
  Release(std::numeric_limits<std::int64_t>::max());
}

// ---- the controlling side ----

TSpeechEngine::TSpeechEngine() : m_impl(std::make_unique<Impl>()) {}

std::unique_ptr<TSpeechEngine> TSpeechEngine::Create(std::string& error) {
  // espeak-ng is started before anything else; on failure error holds the reason and no engine is
  // made.
  if (!espeak::Start(error)) return nullptr;
  std::unique_ptr<TSpeechEngine> engine(new TSpeechEngine());
  engine->m_impl->voice = DefaultVoice();
  Impl* impl = engine->m_impl.get();
  // The stage is made before the engine thread starts, because RunJob uses it for stream output.
  impl->stage = std::make_unique<Impl::StreamStage>(*impl);
  impl->thread = std::thread([impl] { impl->Main(); });
  return engine;
}

TSpeechEngine::~TSpeechEngine() {
  // From the controlling thread Purge waits until the engine thread has finished the purge, so no
  // job is left when stop is set; the stage, and its thread, go with m_impl after the engine
  // thread is joined.
  Purge();
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->stop = true;
  }
  m_impl->wake.notify_all();
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

void TSpeechEngine::SetTokens(std::vector<VoiceToken_Struct> tokens) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->tokens = std::move(tokens);
}

bool TSpeechEngine::SetVoice(const VoiceToken_Struct& token, std::string& error) {
  for (const std::string* voice : {&token.Voice, &token.LatinVoice, &token.HanVoice}) {
    // The main voice is always checked; the Latin and Han voices only when named.
    if ((voice == &token.Voice || !voice->empty()) && !espeak::HasVoice(*voice)) {
      error = "espeak-ng has no voice '" + *voice + "' for " + token.Description;
      return false;
    }
  }
  std::lock_guard lock(m_impl->mutex);
  m_impl->voice = token;
  return true;
}

VoiceToken_Struct TSpeechEngine::Voice() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->voice;
}

// Rate and volume are atomics, set without the mutex and read per piece during synthesis.
void TSpeechEngine::SetRate(int rate) { m_impl->rate = std::clamp(rate, -10, 10); }
int TSpeechEngine::Rate() const { return m_impl->rate; }
void TSpeechEngine::SetVolume(int volume) { m_impl->volume = std::clamp(volume, 0, 100); }
int TSpeechEngine::Volume() const { return m_impl->volume; }

bool TSpeechEngine::SetOutput(const SpeechOutput_Struct& output, std::string& error) {
  // The format is checked only when the stream is what will be used, that is, when no device is
  // set.
  if (output.Device == nullptr && output.Stream != nullptr &&
      !ValidStreamFormat(output.StreamFormat)) {
    error = "speech streams take 16-bit mono PCM at 8000 to 192000 samples a second";
    return false;
  }
  std::lock_guard lock(m_impl->mutex);
  m_impl->output = output;
  return true;
}

SpeechOutput_Struct TSpeechEngine::Output() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->output;
}

void TSpeechEngine::SetInterest(std::uint64_t events) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->interest = events;
}

void TSpeechEngine::SetNotifyCallback(std::function<void()> callback) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->notify = std::move(callback);
}

bool TSpeechEngine::Speak(std::u16string_view text, unsigned flags, std::uint32_t* streamNumber,
                          std::string& error) {
  // The job takes a snapshot of tokens, voice and output, so later setter calls do not change
  // speech already queued.
  Impl::Job job;
  {
    std::lock_guard lock(m_impl->mutex);
    job.tokens = m_impl->tokens;
    job.voice = m_impl->voice;
    job.output = m_impl->output;
  }
  // Parsing comes before any purge, so text that fails to parse leaves current speech playing.
  if (!ParseSapiXml(text, (flags & kSpeakIsXml) != 0, job.tokens, job.document, error))
    return false;
  if ((flags & kSpeakPurgeBeforeSpeak) != 0) Purge();
  std::uint32_t stream = 0;
  {
    std::lock_guard lock(m_impl->mutex);
    stream = ++m_impl->streams;
    job.stream = stream;
    // The generation is read after the purge above, so this job is not purged by it.
    job.generation = m_impl->purgeRequested.load();
    m_impl->status.LastStreamQueued = stream;
    // busy is set here so a WaitUntilDone just after Speak waits even before the engine thread
    // takes the job.
    m_impl->busy = true;
    m_impl->jobs.push_back(std::move(job));
  }
  m_impl->wake.notify_all();
  if (streamNumber != nullptr) *streamNumber = stream;
  // A synchronous Speak waits for every queued job to finish, not just this one.
  if ((flags & kSpeakAsync) == 0) WaitUntilDone(-1);
  return true;
}

void TSpeechEngine::Purge() {
  std::unique_lock lock(m_impl->mutex);
  const std::uint64_t target = ++m_impl->purgeRequested;
  m_impl->wake.notify_all();
  // From the engine's own threads (a notification callback) the purge cannot be waited for.
  const std::thread::id caller = std::this_thread::get_id();
  // On the engine or stage thread the wait could never end, since those threads do the purging;
  // the purge is then only requested.
  if (caller == m_impl->thread.get_id() || caller == m_impl->stage->ThreadId()) return;
  m_impl->idle.wait(lock, [&] { return m_impl->purgeDone >= target; });
}

bool TSpeechEngine::WaitUntilDone(int timeoutMs) {
  std::unique_lock lock(m_impl->mutex);
  auto done = [&] { return !m_impl->busy && m_impl->jobs.empty(); };
  if (timeoutMs < 0) {
    // A negative timeout waits without limit; otherwise false means the time ran out with work
    // still to do.
    m_impl->idle.wait(lock, done);
    return true;
  }
  return m_impl->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

bool TSpeechEngine::GetEvent(SpeechEvent_Struct& event) {
  std::lock_guard lock(m_impl->mutex);
  // Events come out in the order they were delivered; false means none is waiting.
  if (m_impl->events.empty()) return false;
  event = m_impl->events.front();
  m_impl->events.pop_front();
  return true;
}

SpeechStatus_Struct TSpeechEngine::Status() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->status;
}

// The same parse and translation Speak uses, with the current tokens and voice, but nothing is
// queued or spoken.
bool TSpeechEngine::Translate(std::u16string_view text, unsigned flags, SsmlText_Struct& ssml,
                              std::string& error) const {
  std::vector<VoiceToken_Struct> tokens;
  VoiceToken_Struct voice;
  {
    std::lock_guard lock(m_impl->mutex);
    tokens = m_impl->tokens;
    voice = m_impl->voice;
  }
  SapiDocument_Struct document;
  if (!ParseSapiXml(text, (flags & kSpeakIsXml) != 0, tokens, document, error)) return false;
  ssml = TranslateToSsml(document, tokens, voice, PhonemesAsPart);
  return true;
}

bool TSpeechEngine::Phonemes(std::u16string_view text, unsigned flags, std::string& phonemes,
                             std::string& error) const {
  SsmlText_Struct ssml;
  if (!Translate(text, flags, ssml, error)) return false;
  // espeak-ng gives the phonemes of the translated SSML, with the same base voice and phoneme
  // input as synthesis would use.
  return espeak::Phonemes(ssml.Ssml, ssml.BaseVoice, ssml.PhonemeInput, phonemes, error);
}

}  // namespace vqtts
