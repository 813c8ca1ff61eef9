/*
 * Runs the engine declared in the header. The constructor opens capture when asked and starts
 * three worker threads, each looping on its own event. Recording fills a looping capture buffer
 * whose notifications wake the capture worker, which drains whole notification slices into the
 * clip buffer; LoadMp3Clip decodes into the same buffer. Playback primes a ring from the data to
 * play; position events add to a played-bytes total and detect the end, and refill events rewrite
 * the half the cursor has left. Worker state is guarded by the busy lock, fills by the fill mutex,
 * and every Report call comes after both are released.
 */
#include "audio/sound_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Common/reporter.h"

namespace vqtts {
namespace {

// The messages of the engine. The platform's cooperative level and primary buffer have no
// counterpart in the device layer, and its notification interfaces cannot be missing, so the
// texts for those situations are never needed here.
constexpr std::string_view kNoSoundSystem = "COM初始化失败！";
constexpr std::string_view kNoCaptureDevice = "录音设备初始化失败！";
constexpr std::string_view kNoCaptureBuffer = "录音缓冲建立失败！";
constexpr std::string_view kCaptureNotifyFailed = "SetNotificationPositions失败！";
constexpr std::string_view kCaptureEventsFailed = "录音事件建立失败！";
constexpr std::string_view kDrainFailed = "处理DirectSound事件失败！";
constexpr std::string_view kCaptureStopFailed = "录音停止失败！";
constexpr std::string_view kLastDrainFailed = "录音数据获取失败！";
constexpr std::string_view kNoOutputDevice = "DirectSound建立失败！";
constexpr std::string_view kFormatRefused = "音频格式初始化失败！";
constexpr std::string_view kNoRing = "音频播放缓冲建立失败！";
constexpr std::string_view kRingNotifyFailed = "音频播放定位事件建立失败！";
constexpr std::string_view kRingLockFailed = "音频锁失败！";

// An empty view is the no-failure value of SetUpCapture and of the failure locals, so callers pass
// their result without checking it first.
void Report(std::string_view text) {
  if (!text.empty()) Reporter().ShowMessage(text, kDefaultCaption, MessageKind::Error);
}

// At 44100 bytes a second this gives a ring of 5 × 44100 = 220500 bytes.
constexpr std::uint32_t kRingSeconds = 5;
// The capture buffer is split into this many equal slices, each ending in a notification on the
// capture event.
constexpr std::uint32_t kCaptureNotifications = 16;

}  // namespace

// Null arguments are replaced by defaults, so m_backend and m_codec are never null afterwards; a
// failed capture open leaves m_captureDevice null, which StartRecording checks.
TSound::TSound(std::unique_ptr<TAudioBackend> backend, bool enableCapture,
               std::unique_ptr<audiocompress> codec)
    : m_backend(backend != nullptr ? std::move(backend) : ChooseAudioBackend()),
      m_codec(codec != nullptr ? std::move(codec) : std::make_unique<audiocompress>()),
      m_clip(kClipBufferSize) {
  if (enableCapture) {
    if (!m_backend->Ready()) {
      Report(kNoSoundSystem);
    } else {
      m_captureDevice = m_backend->OpenCapture();
      if (m_captureDevice == nullptr) Report(kNoCaptureDevice);
    }
  }
  // The workers start even without capture; each runs until its event's Wait returns false.
  m_captureThread = std::thread([this] { CaptureWorker(); });
  m_positionThread = std::thread([this] { PositionWorker(); });
  m_refillThread = std::thread([this] { RefillWorker(); });
}

TSound::~TSound() {
  // Buffers are released under both locks before the events are quit, so a worker that wakes
  // meanwhile finds them null and skips its work; the joins come after the Quit calls so the
  // workers can leave their loops.
  if (m_recording) StopRecording();
  {
    TBusyGuard busy(m_busy);
    std::lock_guard fill(m_fillMutex);
    CloseRing();
    m_captureBuffer.reset();
    m_captureDevice.reset();
  }
  m_captureEvent.Quit();
  m_positionEvent.Quit();
  m_refillEvent.Quit();
  m_captureThread.join();
  m_positionThread.join();
  m_refillThread.join();
}

// ---------------------------------------------------------------------------------------------
// Recording

std::string_view TSound::SetUpCapture() {
  m_captureBuffer.reset();
  // One notification per eighth of a second, at least 1024 bytes: 44100 / 8 = 5512, already a
  // multiple of the 2-byte block, giving a 16 × 5512 = 88192-byte buffer.
  const std::uint32_t eighth = kFormat.AvgBytesPerSec() / 8;
  m_captureNotifySize = eighth >= 1024 ? eighth : 1024;
  m_captureNotifySize -= m_captureNotifySize % kFormat.BlockAlign();
  const std::uint32_t size = kCaptureNotifications * m_captureNotifySize;
  m_captureBuffer = m_captureDevice->CreateBuffer(kFormat, size);
  if (m_captureBuffer == nullptr) return kNoCaptureBuffer;
  m_nextRead = 0;
  AudioNotify_Struct notifications[kCaptureNotifications];
  for (std::uint32_t i = 0; i < kCaptureNotifications; ++i) {
    // Each notification sits on the last byte of its slice, so the event fires as a slice fills.
    notifications[i] = {(i + 1) * m_captureNotifySize - 1, &m_captureEvent};
  }
  if (!m_captureBuffer->SetNotifications(notifications)) return kCaptureNotifyFailed;
  return {};
}

bool TSound::StartRecording() {
  // Playback and a running recording are ended before the busy lock is taken here, because
  // ClosePlayback and StopRecording take it themselves.
  if (m_captureDevice == nullptr) return false;
  if (m_playing) ClosePlayback();
  if (m_recording) StopRecording();
  std::string_view failure;
  {
    TBusyGuard busy(m_busy);
    failure = SetUpCapture();
    if (failure.empty()) {
      // The clip is emptied and the failed-drain flag cleared before capture starts, so the first
      // drain appends to an empty clip.
      m_clipLength = 0;
      m_drainFailed = false;
      m_captureEvent.Reset();
      if (!m_captureBuffer->Start()) return false;
      m_recording = true;
    }
  }
  // Messages wait until the lock is free: a message box must not hold up the workers.
  Report(failure);
  // A refused notification set gets a second message as well.
  if (failure == kCaptureNotifyFailed) Report(kCaptureEventsFailed);
  return failure.empty();
}

// Called with the busy lock held. Only whole slices between the last read and the capture cursor
// are taken. Example: with 5512-byte slices, m_nextRead 82680 and cursor 12000, available is 12000
// − 82680 + 88192 = 17512, trimmed to 16536, three slices.
bool TSound::Drain() {
  if (m_captureBuffer == nullptr) return false;
  const std::uint32_t size = m_captureBuffer->Size();
  std::uint32_t cursor = 0;
  if (!m_captureBuffer->GetReadCursor(cursor)) return false;
  std::int64_t available = static_cast<std::int64_t>(cursor) - m_nextRead;
  if (available < 0) available += size;
  available -= available % m_captureNotifySize;
  if (available == 0) return true;
  AudioRegions_Struct regions;
  if (!m_captureBuffer->Lock(m_nextRead, static_cast<std::uint32_t>(available), regions)) {
    return false;
  }
  // A span that wraps yields a second region at the buffer's start; each region moves the read
  // offset on by its size, modulo the buffer size.
  for (const std::span<std::uint8_t>& region : {regions.First, regions.Second}) {
    // Whole notifications at a time, so that a late wake-up drops at most one notification's
    // worth at the end of the clip buffer, as a timely one does.
    for (std::size_t at = 0; at < region.size(); at += m_captureNotifySize) {
      const std::size_t piece = std::min<std::size_t>(m_captureNotifySize, region.size() - at);
      const std::uint32_t length = m_clipLength.load();
      // A piece that would reach the clip's capacity is dropped, but the read offset still
      // advances, so capture continues without growing the clip.
      if (length + piece < kClipBufferSize) {
        std::memcpy(m_clip.data() + length, region.data() + at, piece);
        m_clipLength = static_cast<std::uint32_t>(length + piece);
      }
    }
    m_nextRead = static_cast<std::uint32_t>((m_nextRead + region.size()) % size);
  }
  return m_captureBuffer->Unlock(regions);
}

bool TSound::StopRecording() {
  // The flag is cleared before the lock is taken, so a capture wake-up that gets the lock
  // afterwards skips its drain; the drain below, after Stop, takes what is left.
  m_recording = false;
  std::string_view failure;
  {
    TBusyGuard busy(m_busy);
    if (m_captureBuffer == nullptr) return false;
    if (!m_captureBuffer->Stop()) {
      failure = kCaptureStopFailed;
    } else if (!Drain()) {
      failure = kLastDrainFailed;
    }
  }
  Report(failure);
  return failure.empty();
}

bool TSound::GetRecordedData(std::vector<std::uint8_t>& data) {
  TBusyGuard busy(m_busy);
  // Copying under the busy lock keeps a drain from growing the clip during the copy.
  data.assign(m_clip.begin(), m_clip.begin() + m_clipLength.load());
  return true;
}

std::size_t TSound::CopyLastSecond(std::span<std::int16_t> samples) {
  TBusyGuard busy(m_busy);
  const std::uint32_t length = m_clipLength.load();
  // Example: with 100000 bytes recorded, start is 55900 and 22050 samples are read; with 30001
  // bytes, start is 0 and 15000 samples. An even start keeps samples on 2-byte boundaries.
  std::uint32_t start = length > kBytesPerSecond ? length - kBytesPerSecond : 0;
  start -= start % 2;
  const std::size_t count = std::min<std::size_t>((length - start) / 2, samples.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* at = m_clip.data() + start + 2 * i;
    // Little-endian samples are built byte by byte, independent of host byte order and alignment.
    samples[i] = static_cast<std::int16_t>(at[0] | (at[1] << 8));
  }
  return count;
}

void TSound::CaptureWorker() {
  while (m_captureEvent.Wait()) {
    bool failed = false;
    {
      TBusyGuard busy(m_busy);
      if (m_captureBuffer == nullptr || !m_recording || m_drainFailed) continue;
      // After a failed drain this recording is not drained again (one message, not eight a
      // second); the next recording starts afresh.
      failed = m_drainFailed = !Drain();
    }
    if (failed) Report(kDrainFailed);
  }
}

// ---------------------------------------------------------------------------------------------
// MP3 clips

int TSound::LoadMp3Clip(std::span<const std::uint8_t> mp3) {
  // Stopping first keeps a drain from appending to the clip that is being replaced.
  if (m_recording) StopRecording();
  if (mp3.empty()) {
    TBusyGuard busy(m_busy);
    m_clipLength = 0;
    return 0;
  }
  // Opening may show the codec's message, so it happens before the lock is taken.
  if (m_codec->OpenDecoder() != 0) return -1;
  int decoded = -1;
  {
    TBusyGuard busy(m_busy);
    decoded = m_codec->Decode(mp3, std::span<std::uint8_t>(m_clip.data(), kClipBufferSize));
    // A failed decode leaves an empty clip rather than a negative length.
    m_clipLength = decoded > 0 ? static_cast<std::uint32_t>(decoded) : 0;
  }
  // The decoder is opened per clip and closed here even after a failed decode.
  m_codec->CloseDecoder();
  return decoded < 0 ? -1 : decoded;
}

// ---------------------------------------------------------------------------------------------
// Playback

void TSound::SetPlayData(std::span<const std::uint8_t> data) {
  // ClearPlayData closes playback and recording first; the copy is made under the fill mutex that
  // every fill step also holds.
  ClearPlayData();
  std::lock_guard fill(m_fillMutex);
  m_playData.assign(data.begin(), data.end());
  m_readPosition = 0;
}

void TSound::ClearPlayData() {
  if (m_playing) ClosePlayback();
  if (m_recording) StopRecording();
  std::lock_guard fill(m_fillMutex);
  // The memory goes too: the clip editor frees the engine's copy of a long clip before an edit.
  std::vector<std::uint8_t>().swap(m_playData);
  m_readPosition = 0;
}

// Every caller holds both locks, as changing the ring pointer requires; the ring is stopped before
// it is released, and the ring goes before the output device that created it.
void TSound::CloseRing() {
  if (m_ring != nullptr) m_ring->Stop();
  m_ring.reset();
  m_output.reset();
  m_ringSize = 0;
  m_playing = false;
}

int TSound::OpenPlayback(PlayEndCallback onEnd) {
  if (m_playing) ClosePlayback();
  if (m_recording) StopRecording();
  int result = kSoundOk;
  std::string_view failure;
  {
    TBusyGuard busy(m_busy);
    std::lock_guard fill(m_fillMutex);
    m_onEnd = std::move(onEnd);
    CloseRing();
    m_output = m_backend->OpenOutput();
    if (m_output == nullptr) {
      result = kSoundNoOutput;
      failure = kNoOutputDevice;
    } else if (!m_output->SupportsFormat(kFormat)) {
      result = kSoundBadFormat;
      failure = kFormatRefused;
    } else {
      m_lastCursor = 0;
      m_writePosition = 0;
      // A fresh playback has played nothing yet, whatever the previous one counted.
      m_totalPlayed = 0;
      const std::uint32_t ringSize = kRingSeconds * kFormat.AvgBytesPerSec();
      std::unique_ptr<TPlayRing> ring = m_output->CreateRing(kFormat, ringSize);
      if (ring == nullptr) {
        result = kSoundNoRing;
        failure = kNoRing;
      } else {
        // At 44100 bytes a second: a position notification every 689 bytes, 320 of them ending at
        // byte 220479, plus refill notifications at the ends of the halves, bytes 110249 and
        // 220499.
        const std::uint32_t step = kFormat.AvgBytesPerSec() / 64;
        std::vector<AudioNotify_Struct> notifications;
        for (std::uint32_t j = 0; j < ringSize / step; ++j) {
          notifications.push_back({(j + 1) * step - 1, &m_positionEvent});
        }
        for (std::uint32_t k = 0; k < 2; ++k) {
          notifications.push_back({(k + 1) * (ringSize / 2) - 1, &m_refillEvent});
        }
        if (!ring->SetNotifications(notifications)) {
          result = kSoundNoNotify;
          failure = kRingNotifyFailed;
        } else {
          m_ring = std::move(ring);
          m_ringSize = ringSize;
          m_readPosition = 0;
          m_positionEvent.Reset();
          m_refillEvent.Reset();
          // The ring is primed whole from the current read position; the cursor and volume are
          // still set when priming fails, and the ring is kept.
          if (!FillStep(true)) {
            result = kSoundLockFailed;
            failure = kRingLockFailed;
          }
          m_ring->SetPlayCursor(0);
          m_ring->SetVolume(m_volume);
        }
      }
    }
  }
  Report(failure);
  return result;
}

// Called with the fill mutex held. A half fill writes from the write position to the end of its
// half: from 0 to 110249 or from 110250 to 220499. Each region is zeroed and then overwritten with
// whatever data remains, so the space after the data's end plays silence.
bool TSound::FillStep(bool wholeRing) {
  const auto dataSize = static_cast<std::int64_t>(m_playData.size());
  std::int64_t read = m_readPosition.load();
  const bool nothingLeft = read >= dataSize;
  // A whole-ring fill past the end still clears the ring, so a Seek beyond the end plays
  // silence rather than whatever the ring held before.
  if (nothingLeft && !wholeRing) return true;
  if (m_writePosition >= m_ringSize - 1) m_writePosition = 0;
  std::uint32_t end = 0;
  if (wholeRing) {
    m_writePosition = 0;
    end = m_ringSize - 1;
  } else {
    end = m_ringSize / 2 - 1;
    if (m_writePosition >= end) end = m_ringSize - 1;
  }
  const std::uint32_t length = end - m_writePosition + 1;
  AudioRegions_Struct regions;
  if (!m_ring->Lock(m_writePosition, length, regions)) return false;
  std::uint32_t written = 0;
  for (const std::span<std::uint8_t>& region : {regions.First, regions.Second}) {
    std::memset(region.data(), 0, region.size());
    if (!nothingLeft) {
      const std::int64_t from = read + written;
      const auto copy = static_cast<std::size_t>(
          std::clamp<std::int64_t>(dataSize - from, 0, static_cast<std::int64_t>(region.size())));
      if (copy > 0) std::memcpy(region.data(), m_playData.data() + from, copy);
    }
    written += static_cast<std::uint32_t>(region.size());
  }
  // The read position advances by the whole locked span, capped at the data size, so it marks how
  // far the ring holds data.
  if (!nothingLeft) m_readPosition = std::min<std::int64_t>(read + length, dataSize);
  m_writePosition += length;
  return m_ring->Unlock(regions);
}

int TSound::Play() {
  // Already playing returns at once, without taking the lock.
  if (m_playing) return kSoundOk;
  TBusyGuard busy(m_busy);
  if (m_ring == nullptr) return kSoundNoRing;
  if (!m_ring->Play()) return kSoundDeviceFailed;
  m_playing = true;
  return kSoundOk;
}

int TSound::Pause() {
  if (!m_playing) return kSoundOk;
  TBusyGuard busy(m_busy);
  if (m_ring == nullptr) return kSoundNoRing;
  const bool stopped = m_ring->Stop();
  m_playing = false;
  return stopped ? kSoundOk : kSoundDeviceFailed;
}

int TSound::Seek(double seconds) {
  int result = kSoundOk;
  {
    // The whole move runs under the busy lock too: a position event handled between the reset
    // of the counters and the new cursor would count the old cursor as played.
    TBusyGuard busy(m_busy);
    std::lock_guard fill(m_fillMutex);
    if (m_ring == nullptr) return kSoundNoRing;
    m_ring->Stop();
    // Example: 2.5 s becomes 110250 bytes, already a whole sample; NaN or infinity becomes 0, and
    // other values are clamped to 0 through 1e9 seconds.
    const double bytes =
        std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) * kFormat.AvgBytesPerSec() : 0.0;
    auto position = static_cast<std::int64_t>(bytes);
    position -= position % kFormat.BlockAlign();
    m_readPosition = position;
    // The played total jumps to the target and the cursor base returns to 0, matching the cursor
    // set below, so GetPosition reports the target at once.
    m_totalPlayed = position;
    m_lastCursor = 0;
    m_positionEvent.Reset();
    m_refillEvent.Reset();
    if (!FillStep(true)) result = kSoundLockFailed;
    if (!m_ring->SetPlayCursor(0)) result = kSoundDeviceFailed;
    // A failed restart leaves playback marked stopped.
    if (m_playing && !m_ring->Play()) {
      m_playing = false;
      result = kSoundDeviceFailed;
    }
  }
  if (result == kSoundLockFailed) Report(kRingLockFailed);
  return result;
}

int TSound::ClosePlayback() {
  TBusyGuard busy(m_busy);
  std::lock_guard fill(m_fillMutex);
  const bool opened = m_ring != nullptr;
  CloseRing();
  return opened ? kSoundOk : kSoundNoRing;
}

// Reads the atomic total without a lock. The cap matters because the total keeps growing through
// the silence after the end until the position worker stops the ring.
double TSound::GetPosition() const {
  const auto size = static_cast<std::int64_t>(m_playData.size());
  const std::int64_t played = std::min(m_totalPlayed.load(), size);
  return static_cast<double>(played) / kFormat.AvgBytesPerSec();
}

double TSound::GetDuration() const {
  return static_cast<double>(m_playData.size()) / kFormat.AvgBytesPerSec();
}

void TSound::SetVolume(std::int32_t hundredthsOfDb) {
  // Stored even without a ring, so OpenPlayback applies it to the next one.
  m_volume = hundredthsOfDb;
  if (m_ring != nullptr) m_ring->SetVolume(hundredthsOfDb);
}

void TSound::PositionWorker() {
  while (m_positionEvent.Wait()) {
    PlayEndCallback notify;
    {
      TBusyGuard busy(m_busy);
      if (m_ring == nullptr) continue;
      std::uint32_t cursor = 0;
      if (!m_ring->GetPlayCursor(cursor)) continue;
      // A wrap counts a full ring: cursor 600 after 220000 adds 600 + 220500 − 220000 = 1100. Once
      // the total passes the read position, everything sent to the ring has played, so the ring
      // stops.
      std::int64_t ahead = cursor;
      if (cursor < m_lastCursor) ahead += m_ringSize;
      m_totalPlayed += ahead - m_lastCursor;
      m_lastCursor = cursor;
      if (m_playing && m_readPosition.load() < m_totalPlayed.load()) {
        m_ring->Stop();
        m_playing = false;
        // The callback is copied under the lock and called after the lock is released, so
        // OpenPlayback cannot replace it during the call.
        notify = m_onEnd;
      }
    }
    if (notify) notify();
  }
}

void TSound::RefillWorker() {
  while (m_refillEvent.Wait()) {
    bool failed = false;
    {
      // Only the fill mutex is held; the ring pointer is still stable, since changing it needs
      // both locks.
      std::lock_guard fill(m_fillMutex);
      if (m_ring == nullptr) continue;
      std::uint32_t cursor = 0;
      if (!m_ring->GetPlayCursor(cursor)) continue;
      // The half the fill step would write next; a cursor inside it means this event is left
      // over from before the ring was primed anew, and that half is still to be played.
      const std::uint32_t start = m_writePosition >= m_ringSize - 1 ? 0 : m_writePosition;
      // Example: after a whole-ring fill the write position is 220500, so start is 0 and end is
      // 110249; a leftover event with the cursor at 300 is skipped, while one at 110300 refills
      // the first half.
      const std::uint32_t end = start >= m_ringSize / 2 - 1 ? m_ringSize - 1 : m_ringSize / 2 - 1;
      if (cursor >= start && cursor <= end) continue;
      failed = !FillStep(false);
    }
    if (failed) Report(kRingLockFailed);
  }
}

}  // namespace vqtts
