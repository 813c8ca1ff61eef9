/*
 * Simulates a sound card without hardware. TNullAudioBackend owns one Shared block of options and
 * fault bits, and every device, ring and capture buffer it hands out keeps a pointer to that
 * block, so SetFaults reaches all of them. Rings and capture buffers derive from TNullPaced, which
 * moves a TRingCore cursor in whole blocks at the format's byte rate times Speed, measured from a
 * steady clock. The cursor catches up whenever a caller asks for it, and also on a thread that
 * starts with the first play and sleeps until the next notification is due. Each piece the cursor
 * passes goes to PlayTap or is filled from CaptureSource.
 */
#include "audio/device_null.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/device_ring.h"

namespace vqtts {

// Speed, CaptureSource and PlayTap are written only in the backend's constructor; Faults is atomic
// because SetFaults may change it while devices on other threads check it.
struct TNullAudioBackend::Shared {
  double Speed = 1.0;
  std::vector<std::uint8_t> CaptureSource;
  std::function<void(std::span<const std::uint8_t>)> PlayTap;
  std::atomic<std::uint32_t> Faults{0};

  // True when any bit of fault is in the current mask; a mask of 0x6 fails both format checks and
  // ring creation.
  bool Fails(std::uint32_t fault) const { return (Faults.load() & fault) != 0; }
};

namespace {

using Clock = std::chrono::steady_clock;
using Shared = TNullAudioBackend::Shared;

// A buffer whose cursor a clock moves while it runs. A thread of its own sleeps until the next
// notification is due, so an idle or notification-free buffer costs nothing; cursor queries
// catch up with the clock themselves.
class TNullPaced {
 public:
  // The byte rate is the format's average rate scaled by Speed: at 176400 bytes a second and Speed
  // 2 the cursor moves 352800 bytes a second. A block align of 0 is raised to 1 so the divisions
  // in CatchUp and Run stay defined.
  TNullPaced(std::shared_ptr<Shared> shared, const DeviceFormat_Struct& format, std::uint32_t size)
      : m_shared(std::move(shared)),
        m_core(size),
        m_blockAlign(std::max<std::uint16_t>(1, format.BlockAlign())),
        m_bytesPerSecond(format.AvgBytesPerSec() * m_shared->Speed) {}
  TNullPaced(const TNullPaced&) = delete;
  TNullPaced& operator=(const TNullPaced&) = delete;
  virtual ~TNullPaced() = default;

 protected:
  // Called with the mutex held for each piece of the buffer the cursor passes.
  virtual void Pass(std::span<std::uint8_t> piece) = 0;

  // Derived destructors call this first, so that the thread never calls Pass on a half
  // destroyed object.
  void EndClock() {
    {
      std::lock_guard lock(m_mutex);
      m_quit = true;
    }
    m_wake.notify_all();
    // Destroying a joinable std::thread terminates the program, so the thread is woken with m_quit
    // set and joined here before any member goes away.
    if (m_thread.joinable()) m_thread.join();
  }

  // With the mutex held: brings the cursor up to the clock.
  void CatchUp() {
    if (!m_running) return;
    // The position is recomputed from the start time instead of being summed step by step, so
    // rounding never drifts. At 176400 bytes a second and block align 4, 0.0100003 s gives 441
    // whole blocks, a target of 1764 bytes; a partial block waits for a later call.
    const double elapsed = std::chrono::duration<double>(Clock::now() - m_startTime).count();
    std::uint64_t blocks = static_cast<std::uint64_t>(elapsed * m_bytesPerSecond / m_blockAlign);
    const std::uint64_t target = blocks * m_blockAlign;
    // Nothing moves until at least one more whole block is due.
    if (target <= m_passed) return;
    m_core.Advance(target - m_passed, [this](std::span<std::uint8_t> piece) { Pass(piece); });
    m_passed = target;
  }

  // Needs m_mutex held. The thread is created on the first start only; it blocks on m_mutex until
  // the caller releases it. The cursor stays where it was and counting restarts from zero bytes.
  void StartClock() {
    m_running = true;
    m_startTime = Clock::now();
    m_passed = 0;
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    m_wake.notify_all();
  }

  // Catching up first passes and notifies the bytes up to the stop; once m_running is false
  // CatchUp returns at once, so the cursor freezes.
  void StopClock() {
    CatchUp();
    m_running = false;
    m_wake.notify_all();
  }

  // With the mutex held, after the cursor was moved by hand: the clock counts from here.
  void RestartClock() {
    // Both must reset, or the time before the hand move would be counted again from the new
    // position.
    m_startTime = Clock::now();
    m_passed = 0;
    m_wake.notify_all();
  }

  // Guards the TRingCore and all clock state; every public method of the derived classes takes it.
  std::mutex m_mutex;
  std::shared_ptr<Shared> m_shared;
  TRingCore m_core;
  bool m_running = false;

 private:
  // Sleeps while stopped or without notifications, and otherwise until the next notification is
  // due, catching up on each wake. Start, stop, notification and cursor changes notify m_wake, so
  // the deadline is recomputed after each.
  void Run() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
      if (!m_running) {
        m_wake.wait(lock);
        continue;
      }
      CatchUp();
      const std::uint64_t toNext = m_core.BytesToNextNotification();
      if (toNext == 0) {
        m_wake.wait(lock);
        continue;
      }
      // The cursor moves in whole blocks: the notification fires at the first block boundary
      // at or past it.
      const std::uint64_t due =
          (m_passed + toNext + m_blockAlign - 1) / m_blockAlign * m_blockAlign;
      // With 100 bytes passed, 10 to go and block align 4, due is 112, so the wait ends 112/176400
      // s after the start time at 176400 bytes a second.
      const auto wait = std::chrono::duration<double>(static_cast<double>(due) / m_bytesPerSecond);
      // Rounding up to the clock's tick keeps the thread from waking just short of due, finding no
      // new block and spinning.
      m_wake.wait_until(lock, m_startTime + std::chrono::ceil<Clock::duration>(wait));
    }
  }

  std::uint16_t m_blockAlign;
  double m_bytesPerSecond;
  Clock::time_point m_startTime;
  std::uint64_t m_passed = 0;  // bytes the cursor moved since the clock last (re)started
  bool m_quit = false;
  std::condition_variable m_wake;
  std::thread m_thread;
};

// A playback ring: bytes written through Lock and Unlock reach PlayTap as the clock passes them.
class TNullPlayRing final : public TPlayRing, private TNullPaced {
 public:
  TNullPlayRing(std::shared_ptr<Shared> shared, const DeviceFormat_Struct& format,
                std::uint32_t size)
      : TNullPaced(std::move(shared), format, size) {}
  ~TNullPlayRing() override { EndClock(); }

  std::uint32_t Size() const override { return m_core.Size(); }

  // Catching up before the list is replaced fires the old notifications for time already elapsed.
  // The restart then wakes the thread to plan with the new list. A list TRingCore rejects leaves
  // the old one in place.
  bool SetNotifications(std::span<const AudioNotify_Struct> notifications) override {
    if (m_shared->Fails(kNullFailRingNotify)) return false;
    std::lock_guard lock(m_mutex);
    CatchUp();
    const bool set = m_core.SetNotifications(notifications);
    RestartClock();
    return set;
  }

  bool Lock(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions) override {
    if (m_shared->Fails(kNullFailRingLock)) return false;
    std::lock_guard lock(m_mutex);
    return m_core.LockForWrite(offset, length, regions);
  }

  bool Unlock(const AudioRegions_Struct& regions) override {
    std::lock_guard lock(m_mutex);
    return m_core.UnlockForWrite(regions);
  }

  // Play on a running ring does nothing, so repeated calls do not restart the count.
  bool Play() override {
    std::lock_guard lock(m_mutex);
    if (!m_running) StartClock();
    return true;
  }

  bool Stop() override {
    std::lock_guard lock(m_mutex);
    StopClock();
    return true;
  }

  bool GetPlayCursor(std::uint32_t& cursor) override {
    std::lock_guard lock(m_mutex);
    CatchUp();
    cursor = m_core.Cursor();
    return true;
  }

  // Time before the move is passed at the old position first, so its notifications still fire; the
  // skipped bytes notify nothing.
  bool SetPlayCursor(std::uint32_t cursor) override {
    std::lock_guard lock(m_mutex);
    if (cursor >= m_core.Size()) return false;
    CatchUp();
    m_core.SetCursor(cursor);
    RestartClock();
    return true;
  }

  bool SetVolume(std::int32_t hundredthsOfDb) override {
    std::lock_guard lock(m_mutex);
    m_volume = std::clamp<std::int32_t>(hundredthsOfDb, -10000, 0);
    return true;
  }

 private:
  void Pass(std::span<std::uint8_t> piece) override {
    if (m_shared->PlayTap) m_shared->PlayTap(piece);
  }

  std::int32_t m_volume = 0;
};

class TNullCaptureBuffer final : public TCaptureBuffer, private TNullPaced {
 public:
  TNullCaptureBuffer(std::shared_ptr<Shared> shared, const DeviceFormat_Struct& format,
                     std::uint32_t size)
      : TNullPaced(std::move(shared), format, size) {}
  ~TNullCaptureBuffer() override { EndClock(); }

  std::uint32_t Size() const override { return m_core.Size(); }

  bool SetNotifications(std::span<const AudioNotify_Struct> notifications) override {
    if (m_shared->Fails(kNullFailCaptureNotify)) return false;
    std::lock_guard lock(m_mutex);
    CatchUp();
    const bool set = m_core.SetNotifications(notifications);
    RestartClock();
    return set;
  }

  bool Lock(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions) override {
    if (m_shared->Fails(kNullFailCaptureLock)) return false;
    std::lock_guard lock(m_mutex);
    return m_core.LockForRead(offset, length, regions);
  }

  bool Unlock(const AudioRegions_Struct& regions) override {
    std::lock_guard lock(m_mutex);
    return m_core.UnlockForRead(regions);
  }

  // A Start while running changes nothing; any other Start rewinds the cursor and the source
  // position, so CaptureSource lands again from its first byte at offset 0.
  bool Start() override {
    if (m_shared->Fails(kNullFailCaptureStart)) return false;
    std::lock_guard lock(m_mutex);
    if (m_running) return true;
    m_core.SetCursor(0);
    m_sourceAt = 0;
    StartClock();
    return true;
  }

  bool Stop() override {
    if (m_shared->Fails(kNullFailCaptureStop)) return false;
    std::lock_guard lock(m_mutex);
    StopClock();
    return true;
  }

  bool GetReadCursor(std::uint32_t& cursor) override {
    std::lock_guard lock(m_mutex);
    CatchUp();
    cursor = m_core.Cursor();
    return true;
  }

 private:
  // With a 1000-byte source, m_sourceAt 900 and a 256-byte piece, 100 source bytes are copied, 156
  // zeroed and m_sourceAt becomes 1000; later pieces are all zeros.
  void Pass(std::span<std::uint8_t> piece) override {
    const std::vector<std::uint8_t>& source = m_shared->CaptureSource;
    const std::size_t take =
        std::min(piece.size(), source.size() - std::min(source.size(), m_sourceAt));
    if (take > 0) std::memcpy(piece.data(), source.data() + m_sourceAt, take);
    std::memset(piece.data() + take, 0, piece.size() - take);
    m_sourceAt += take;
  }

  std::size_t m_sourceAt = 0;
};

// The null device accepts 16-bit samples, mono or stereo, at 8000 to 192000 Hz.
bool PlainPcm(const DeviceFormat_Struct& format) {
  return format.BitsPerSample == 16 && format.Channels >= 1 && format.Channels <= 2 &&
         format.SamplesPerSec >= 8000 && format.SamplesPerSec <= 192000;
}

class TNullOutputDevice final : public TOutputDevice {
 public:
  explicit TNullOutputDevice(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

  bool SupportsFormat(const DeviceFormat_Struct& format) override {
    return !m_shared->Fails(kNullFailFormat) && PlainPcm(format);
  }

  std::unique_ptr<TPlayRing> CreateRing(const DeviceFormat_Struct& format,
                                        std::uint32_t size) override {
    // The size must be a nonzero multiple of BlockAlign(). With block align 4, 4096 is taken and
    // 4098 refused, so whole-block advances wrap exactly at the end.
    if (m_shared->Fails(kNullFailCreateRing) || !PlainPcm(format) || size == 0 ||
        size % format.BlockAlign() != 0) {
      return nullptr;
    }
    return std::make_unique<TNullPlayRing>(m_shared, format, size);
  }

 private:
  std::shared_ptr<Shared> m_shared;
};

class TNullCaptureDevice final : public TCaptureDevice {
 public:
  explicit TNullCaptureDevice(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

  std::unique_ptr<TCaptureBuffer> CreateBuffer(const DeviceFormat_Struct& format,
                                               std::uint32_t size) override {
    if (m_shared->Fails(kNullFailCreateCapture) || !PlainPcm(format) || size == 0 ||
        size % format.BlockAlign() != 0) {
      return nullptr;
    }
    return std::make_unique<TNullCaptureBuffer>(m_shared, format, size);
  }

 private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace

TNullAudioBackend::TNullAudioBackend(NullAudioOptions_Struct options)
    : m_shared(std::make_shared<Shared>()) {
  // Non-finite speeds fall back to real time; others are clamped, so 0 or a negative speed becomes
  // 0.001.
  m_shared->Speed = std::isfinite(options.Speed) ? std::clamp(options.Speed, 0.001, 1000.0) : 1.0;
  m_shared->CaptureSource = std::move(options.CaptureSource);
  m_shared->PlayTap = std::move(options.PlayTap);
  m_shared->Faults = options.Faults;
}

TNullAudioBackend::~TNullAudioBackend() = default;

// The device shares the backend's Shared block and keeps it alive after the backend is destroyed.
std::unique_ptr<TOutputDevice> TNullAudioBackend::OpenOutput() {
  if (m_shared->Fails(kNullFailOpenOutput)) return nullptr;
  return std::make_unique<TNullOutputDevice>(m_shared);
}

std::unique_ptr<TCaptureDevice> TNullAudioBackend::OpenCapture() {
  if (m_shared->Fails(kNullFailOpenCapture)) return nullptr;
  return std::make_unique<TNullCaptureDevice>(m_shared);
}

bool TNullAudioBackend::Ready() const { return !m_shared->Fails(kNullFailInit); }

void TNullAudioBackend::SetFaults(std::uint32_t faults) { m_shared->Faults = faults; }

}  // namespace vqtts
