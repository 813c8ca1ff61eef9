/*
 * Backs rings and capture buffers with PortAudio callback streams on the default output and input
 * devices. Each stream's callback runs on a PortAudio thread. It takes the object's m_mutex and
 * advances a TRingCore by the callback's frames times the block align, copying passed bytes out to
 * the device or in from it. Lock, Unlock, cursor and notification calls take the same mutex. A
 * second mutex orders start and stop, which must not hold the first while PortAudio waits for a
 * callback that needs it.
 */
#include "audio/device_portaudio.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include "audio/device_ring.h"

namespace vqtts {
namespace {

// ALSA and JACK print their probing of absent cards and servers on standard error; none of it
// concerns the user, who learns from us which device is used.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

// The samples are interleaved 16-bit integers. If the device has no info, the zero-initialised
// latency and host-specific pointer stay 0 and null.
PaStreamParameters StreamParameters(PaDeviceIndex device, const DeviceFormat_Struct& format,
                                    bool input) {
  PaStreamParameters parameters{};
  parameters.device = device;
  parameters.channelCount = format.Channels;
  parameters.sampleFormat = paInt16;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (info != nullptr) {
    parameters.suggestedLatency =
        input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  }
  return parameters;
}

// Looser than the null device's check: PortAudio itself refuses rates and channel counts the
// device cannot open.
bool UsablePcm(const DeviceFormat_Struct& format, std::uint32_t size) {
  return format.BitsPerSample == 16 && format.Channels >= 1 && size > 0 &&
         size % format.BlockAlign() == 0;
}

class TPaPlayRing final : public TPlayRing {
 public:
  TPaPlayRing(std::uint32_t size, std::uint16_t blockAlign)
      : m_core(size), m_blockAlign(blockAlign) {}
  // The destructor body runs before any member is destroyed, so closing the stream here stops
  // callbacks before m_core and the mutexes go away.
  ~TPaPlayRing() override {
    if (m_stream != nullptr) Pa_CloseStream(m_stream);
  }

  bool Open(PaDeviceIndex device, const DeviceFormat_Struct& format) {
    const PaStreamParameters output = StreamParameters(device, format, false);
    return Pa_OpenStream(&m_stream, nullptr, &output, format.SamplesPerSec,
                         paFramesPerBufferUnspecified, paNoFlag, &TPaPlayRing::Callback,
                         this) == paNoError;
  }

  std::uint32_t Size() const override { return m_core.Size(); }

  bool SetNotifications(std::span<const AudioNotify_Struct> notifications) override {
    std::lock_guard lock(m_mutex);
    return m_core.SetNotifications(notifications);
  }

  bool Lock(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions) override {
    std::lock_guard lock(m_mutex);
    return m_core.LockForWrite(offset, length, regions);
  }

  bool Unlock(const AudioRegions_Struct& regions) override {
    std::lock_guard lock(m_mutex);
    return m_core.UnlockForWrite(regions);
  }

  // Starting and stopping wait for the callback, so they run without the ring's mutex.
  bool Play() override {
    // Holding m_mutex here would deadlock: PortAudio would wait for a callback that is itself
    // waiting for m_mutex.
    std::lock_guard control(m_control);
    if (Pa_IsStreamActive(m_stream) == 1) return true;
    return Pa_StartStream(m_stream) == paNoError;
  }

  bool Stop() override {
    std::lock_guard control(m_control);
    if (Pa_IsStreamStopped(m_stream) == 1) return true;
    // Abort, not drain: a stopped ring must fall silent at once.
    return Pa_AbortStream(m_stream) == paNoError;
  }

  // The cursor is what the last callback left, so it moves in steps of one callback's frames
  // rather than continuously.
  bool GetPlayCursor(std::uint32_t& cursor) override {
    std::lock_guard lock(m_mutex);
    cursor = m_core.Cursor();
    return true;
  }

  // The move takes effect at the next callback.
  bool SetPlayCursor(std::uint32_t cursor) override {
    std::lock_guard lock(m_mutex);
    if (cursor >= m_core.Size()) return false;
    m_core.SetCursor(cursor);
    return true;
  }

  // Gain is atomic and read once per callback before the lock, so a change applies from the next
  // callback without taking m_mutex.
  bool SetVolume(std::int32_t hundredthsOfDb) override {
    m_gain = GainOfVolume(hundredthsOfDb);
    return true;
  }

 private:
  // The output buffer is filled piece by piece in ring order, so a wrap at the ring's end still
  // yields one contiguous block of frames×block-align bytes.
  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
    auto* ring = static_cast<TPaPlayRing*>(user);
    auto* out = static_cast<std::uint8_t*>(output);
    const float gain = ring->m_gain.load();
    std::lock_guard lock(ring->m_mutex);
    ring->m_core.Advance(frames * ring->m_blockAlign, [&](std::span<std::uint8_t> piece) {
      if (gain == 1.0F) {
        std::memcpy(out, piece.data(), piece.size());
      } else {
        // Samples are little-endian; at gain 0.5 the sample 4096 becomes 2048 and is written back
        // as bytes 0x00, 0x08.
        for (std::size_t i = 0; i + 1 < piece.size(); i += 2) {
          const auto sample = static_cast<std::int16_t>(piece[i] | (piece[i + 1] << 8));
          const auto scaled = static_cast<std::int16_t>(static_cast<float>(sample) * gain);
          out[i] = static_cast<std::uint8_t>(scaled & 0xFF);
          out[i + 1] = static_cast<std::uint8_t>((scaled >> 8) & 0xFF);
        }
      }
      out += piece.size();
    });
    return paContinue;
  }

  std::mutex m_mutex;    // the ring bytes, cursor and notifications
  std::mutex m_control;  // start and stop
  TRingCore m_core;
  std::uint16_t m_blockAlign;
  std::atomic<float> m_gain{1.0F};
  PaStream* m_stream = nullptr;
};

class TPaCaptureBuffer final : public TCaptureBuffer {
 public:
  TPaCaptureBuffer(std::uint32_t size, std::uint16_t blockAlign)
      : m_core(size), m_blockAlign(blockAlign) {}
  ~TPaCaptureBuffer() override {
    if (m_stream != nullptr) Pa_CloseStream(m_stream);
  }

  bool Open(PaDeviceIndex device, const DeviceFormat_Struct& format) {
    const PaStreamParameters input = StreamParameters(device, format, true);
    return Pa_OpenStream(&m_stream, &input, nullptr, format.SamplesPerSec,
                         paFramesPerBufferUnspecified, paNoFlag, &TPaCaptureBuffer::Callback,
                         this) == paNoError;
  }

  std::uint32_t Size() const override { return m_core.Size(); }

  bool SetNotifications(std::span<const AudioNotify_Struct> notifications) override {
    std::lock_guard lock(m_mutex);
    return m_core.SetNotifications(notifications);
  }

  bool Lock(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions) override {
    std::lock_guard lock(m_mutex);
    return m_core.LockForRead(offset, length, regions);
  }

  bool Unlock(const AudioRegions_Struct& regions) override {
    std::lock_guard lock(m_mutex);
    return m_core.UnlockForRead(regions);
  }

  // The cursor is rewound under m_mutex before the stream starts, so the first callback writes at
  // offset 0; older ring bytes stay until overwritten.
  bool Start() override {
    std::lock_guard control(m_control);
    if (Pa_IsStreamActive(m_stream) == 1) return true;
    {
      std::lock_guard lock(m_mutex);
      m_core.SetCursor(0);
    }
    return Pa_StartStream(m_stream) == paNoError;
  }

  bool Stop() override {
    std::lock_guard control(m_control);
    if (Pa_IsStreamStopped(m_stream) == 1) return true;
    // Unlike playback, which aborts, capture stops with Pa_StopStream.
    return Pa_StopStream(m_stream) == paNoError;
  }

  bool GetReadCursor(std::uint32_t& cursor) override {
    std::lock_guard lock(m_mutex);
    cursor = m_core.Cursor();
    return true;
  }

 private:
  static int Callback(const void* input, void*, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
    auto* buffer = static_cast<TPaCaptureBuffer*>(user);
    const auto* in = static_cast<const std::uint8_t*>(input);
    std::lock_guard lock(buffer->m_mutex);
    buffer->m_core.Advance(frames * buffer->m_blockAlign, [&](std::span<std::uint8_t> piece) {
      // Without an input buffer the passed bytes are zeroed, so the ring holds silence instead of
      // stale audio.
      if (in != nullptr) {
        std::memcpy(piece.data(), in, piece.size());
        in += piece.size();
      } else {
        std::memset(piece.data(), 0, piece.size());
      }
    });
    return paContinue;
  }

  std::mutex m_mutex;
  std::mutex m_control;
  TRingCore m_core;
  std::uint16_t m_blockAlign;
  PaStream* m_stream = nullptr;
};

class TPaOutputDevice final : public TOutputDevice {
 public:
  explicit TPaOutputDevice(PaDeviceIndex device) : m_device(device) {}

  // Only 16-bit formats are asked about; PortAudio decides the channel count and rate.
  bool SupportsFormat(const DeviceFormat_Struct& format) override {
    if (format.BitsPerSample != 16) return false;
    const PaStreamParameters output = StreamParameters(m_device, format, false);
    return Pa_IsFormatSupported(nullptr, &output, format.SamplesPerSec) == paFormatIsSupported;
  }

  std::unique_ptr<TPlayRing> CreateRing(const DeviceFormat_Struct& format,
                                        std::uint32_t size) override {
    if (!UsablePcm(format, size)) return nullptr;
    // The ring lives on the heap before Open because its address is passed to PortAudio as the
    // callback's user pointer and must not move.
    auto ring = std::make_unique<TPaPlayRing>(size, format.BlockAlign());
    if (!ring->Open(m_device, format)) return nullptr;
    return ring;
  }

 private:
  PaDeviceIndex m_device;
};

class TPaCaptureDevice final : public TCaptureDevice {
 public:
  explicit TPaCaptureDevice(PaDeviceIndex device) : m_device(device) {}

  std::unique_ptr<TCaptureBuffer> CreateBuffer(const DeviceFormat_Struct& format,
                                               std::uint32_t size) override {
    if (!UsablePcm(format, size)) return nullptr;
    auto buffer = std::make_unique<TPaCaptureBuffer>(size, format.BlockAlign());
    if (!buffer->Open(m_device, format)) return nullptr;
    return buffer;
  }

 private:
  PaDeviceIndex m_device;
};

}  // namespace

// The quiet handlers are installed before Pa_Initialize, which probes ALSA and JACK. The ALSA
// handler is reset to its default afterwards; the JACK functions stay quiet.
TPortAudioBackend::TPortAudioBackend() {
  jack_set_error_function(QuietJack);
  jack_set_info_function(QuietJack);
  snd_lib_error_set_handler(QuietAlsa);
  m_ready = Pa_Initialize() == paNoError;
  snd_lib_error_set_handler(nullptr);
}

TPortAudioBackend::~TPortAudioBackend() {
  if (m_ready) Pa_Terminate();
}

// ChooseAudioBackend uses this to decide whether PortAudio is worth keeping.
bool TPortAudioBackend::HasDefaultOutput() const {
  return m_ready && Pa_GetDefaultOutputDevice() != paNoDevice;
}

std::unique_ptr<TOutputDevice> TPortAudioBackend::OpenOutput() {
  if (!m_ready) return nullptr;
  const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  if (device == paNoDevice) return nullptr;
  return std::make_unique<TPaOutputDevice>(device);
}

std::unique_ptr<TCaptureDevice> TPortAudioBackend::OpenCapture() {
  if (!m_ready) return nullptr;
  const PaDeviceIndex device = Pa_GetDefaultInputDevice();
  if (device == paNoDevice) return nullptr;
  return std::make_unique<TPaCaptureDevice>(device);
}

}  // namespace vqtts
