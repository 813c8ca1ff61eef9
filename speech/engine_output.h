#pragma once
// Where the speech engine sends its audio: a PCM format record, the seam to the sound device
// and the output choice (device, byte stream, or none).

#include <cstddef>
#include <cstdint>
#include <span>

namespace vqtts {

class TByteStream;

// A standard wave format record (PCM only).
struct PcmFormat_Struct {
  std::uint16_t FormatTag = 1;  // PCM
  std::uint16_t Channels = 1;
  std::uint32_t SamplesPerSec = 16000;
  std::uint32_t AvgBytesPerSec = 32000;  // rate × channels × bits / 8
  std::uint16_t BlockAlign = 2;          // channels × bits / 8
  std::uint16_t BitsPerSample = 16;
  std::uint16_t ExtraSize = 0;

  friend bool operator==(const PcmFormat_Struct&, const PcmFormat_Struct&) = default;
};

inline constexpr PcmFormat_Struct MakeSpeechFormat(std::uint32_t samplesPerSec,
                                                   std::uint16_t channels = 1,
                                                   std::uint16_t bitsPerSample = 16) {
  PcmFormat_Struct format;
  format.Channels = channels;
  format.SamplesPerSec = samplesPerSec;
  format.BitsPerSample = bitsPerSample;
  format.BlockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
  format.AvgBytesPerSec = samplesPerSec * format.BlockAlign;
  return format;
}

// The formats speech is produced in: 16 kHz for rendering, 22.05 kHz (the synthesiser's own
// rate and the system PCM format) as the device's second choice.
inline constexpr PcmFormat_Struct kSpeechFormat16k = MakeSpeechFormat(16000);
inline constexpr PcmFormat_Struct kSpeechFormat22k = MakeSpeechFormat(22050);

// The speech engine's only view of a sound device. The engine calls it from its own thread
// and never from two threads at once. Samples are 16-bit signed mono frames in Format().
class TSpeechAudioDevice {
 public:
  virtual ~TSpeechAudioDevice() = default;
  // Chooses the format of the next stream; false when the device cannot play it.
  virtual bool SetFormat(const PcmFormat_Struct& format) = 0;
  virtual PcmFormat_Struct Format() const = 0;
  // Starts a stream: nothing queued, nothing played. False when the device cannot start.
  virtual bool Open() = 0;
  // Queues frames behind those already queued; returns how many were taken (fewer when the
  // device's buffer is full). Never blocks for long.
  virtual std::size_t Write(std::span<const std::int16_t> frames) = 0;
  // Frames of this stream that have reached the listener so far.
  virtual std::int64_t PlayedFrames() = 0;
  // Ends the stream at once; queued frames that have not been played are dropped.
  virtual void Close() = 0;
};

// Where speech goes. Neither pointer set: the audio is dropped (events are still produced).
// Neither object is owned; both must outlive every speak call that uses them.
struct SpeechOutput_Struct {
  TSpeechAudioDevice* Device = nullptr;
  TByteStream* Stream = nullptr;
  PcmFormat_Struct StreamFormat = kSpeechFormat16k;  // for Stream only
};

}  // namespace vqtts
