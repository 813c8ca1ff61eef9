#pragma once
// The sound device as the engine sees it, and nothing more: a looping playback ring with a play
// cursor and a looping capture buffer with a read cursor, each signalling events when its cursor
// passes chosen offsets, plus locking of regions and volume in hundredths of a decibel.
// Backends: PortAudio for real devices (device_portaudio.h) and a clock-paced null device for
// machines without one (device_null.h). ChooseAudioBackend picks one.
//
// Thread safety: every ring and capture buffer may be called from several threads at once; the
// backend's own thread (audio callback or clock) moves the cursor and signals the events.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace vqtts {

// The PCM layout a ring or capture buffer carries (16-bit signed little-endian samples).
struct DeviceFormat_Struct {
  std::uint16_t Channels = 1;
  std::uint32_t SamplesPerSec = 22050;
  std::uint16_t BitsPerSample = 16;

  std::uint16_t BlockAlign() const {
    return static_cast<std::uint16_t>(Channels * BitsPerSample / 8);
  }
  std::uint32_t AvgBytesPerSec() const { return SamplesPerSec * BlockAlign(); }
};

// An auto-reset event: Set wakes one waiter (or the next one to wait) and clears itself when a
// waiter takes it. Quit wakes every waiter for good. Set may be called from any thread,
// including an audio callback (it only takes a short internal lock).
class TAudioEvent {
 public:
  void Set();
  // Clears a pending signal.
  void Reset();
  void Quit();
  // Blocks until the event is set (true, the signal is consumed) or Quit was called (false).
  bool Wait();

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_set = false;
  bool m_quit = false;
};

// One position notification: Event is set when the cursor passes byte Offset of the buffer.
// The event must outlive the buffer's notification list.
struct AudioNotify_Struct {
  std::uint32_t Offset = 0;
  TAudioEvent* Event = nullptr;
};

// A locked range of a buffer: two pieces when the range wraps past the end, else Second is empty.
struct AudioRegions_Struct {
  std::span<std::uint8_t> First;
  std::span<std::uint8_t> Second;
};

// The looping playback ring (a secondary buffer). Offsets and sizes are bytes.
class TPlayRing {
 public:
  virtual ~TPlayRing() = default;
  virtual std::uint32_t Size() const = 0;
  // Replaces the notification list. False, keeping the old list, when an offset is not inside
  // the ring or an event is missing.
  virtual bool SetNotifications(std::span<const AudioNotify_Struct> notifications) = 0;
  // Locks length bytes from offset for writing; the caller fills the regions and unlocks them,
  // and only then does the ring hold the new bytes. False when the range does not fit the ring
  // or a lock is already held.
  virtual bool Lock(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions) = 0;
  virtual bool Unlock(const AudioRegions_Struct& regions) = 0;
  // Starts looping playback from the play cursor; true when already playing.
  virtual bool Play() = 0;
  // Stops playback; the play cursor stays where it is.
  virtual bool Stop() = 0;
  virtual bool GetPlayCursor(std::uint32_t& cursor) = 0;
  virtual bool SetPlayCursor(std::uint32_t cursor) = 0;
  // Attenuation in hundredths of a decibel, -10000 (silent) to 0 (full volume); values outside
  // are clamped.
  virtual bool SetVolume(std::int32_t hundredthsOfDb) = 0;
};

// The looping capture buffer. The read cursor is the end of the bytes captured so far.
class TCaptureBuffer {
 public:
  virtual ~TCaptureBuffer() = default;
  virtual std::uint32_t Size() const = 0;
  virtual bool SetNotifications(std::span<const AudioNotify_Struct> notifications) = 0;
  // Locks length bytes from offset for reading; the regions hold the captured bytes.
  virtual bool Lock(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions) = 0;
  virtual bool Unlock(const AudioRegions_Struct& regions) = 0;
  // Starts looping capture from the beginning of the buffer.
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool GetReadCursor(std::uint32_t& cursor) = 0;
};

// The default output device, open for as long as the object lives.
class TOutputDevice {
 public:
  virtual ~TOutputDevice() = default;
  // Whether the device plays this format.
  virtual bool SupportsFormat(const DeviceFormat_Struct& format) = 0;
  // A ring of size bytes (a whole number of blocks), zeroed, stopped, cursor 0; null on failure.
  virtual std::unique_ptr<TPlayRing> CreateRing(const DeviceFormat_Struct& format,
                                                std::uint32_t size) = 0;
};

// The default capture device, open for as long as the object lives.
class TCaptureDevice {
 public:
  virtual ~TCaptureDevice() = default;
  // A capture buffer of size bytes (a whole number of blocks), stopped; null on failure.
  virtual std::unique_ptr<TCaptureBuffer> CreateBuffer(const DeviceFormat_Struct& format,
                                                       std::uint32_t size) = 0;
};

// A sound system: hands out its default output and capture devices. Devices, rings and buffers
// must not outlive the backend that made them.
class TAudioBackend {
 public:
  virtual ~TAudioBackend() = default;
  // "portaudio" or "null".
  virtual std::string_view Name() const = 0;
  // Whether the sound system itself came up (devices may still be missing).
  virtual bool Ready() const = 0;
  // Null when there is no default output (or capture) device.
  virtual std::unique_ptr<TOutputDevice> OpenOutput() = 0;
  virtual std::unique_ptr<TCaptureDevice> OpenCapture() = 0;
};

// The backend for this process, from the environment:
//   VQTTS_AUDIO=null        the null backend; VQTTS_AUDIO=portaudio forces PortAudio;
//   otherwise PortAudio when it has a default output device, else the null backend, which is
//   then announced once per process (NoteAudioBackend).
//   VQTTS_AUDIO_SPEED=x     the null backend's clock runs x times real time (tests).
//   VQTTS_CAPTURE_FILE=path the null backend captures that WAV file's samples, then silence.
std::unique_ptr<TAudioBackend> ChooseAudioBackend();

// Where the device layer says which backend it fell back to. One line, UTF-8, no newline.
// Standard error for now; the single place to redirect to the log.
void NoteAudioBackend(std::string_view text);

// The gain factor for an attenuation in hundredths of a decibel, clamped to -10000..0; -10000
// is silence.
float GainOfVolume(std::int32_t hundredthsOfDb);

}  // namespace vqtts
