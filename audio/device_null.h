#pragma once
// The null sound device: plays into nothing and captures silence (or given samples), with
// cursors that move in real time from a clock, so the engine behaves as on a sound card. The
// clock can run faster than real time, and operations can be made to fail, for tests.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "audio/device.h"

namespace vqtts {

// Operations of the null device that can be made to fail (bits of NullAudioOptions_Struct::Faults
// and TNullAudioBackend::SetFaults).
enum NullAudioFault : std::uint32_t {
  kNullFailOpenOutput = 1U << 0,
  kNullFailFormat = 1U << 1,
  kNullFailCreateRing = 1U << 2,
  kNullFailRingNotify = 1U << 3,
  kNullFailRingLock = 1U << 4,
  kNullFailOpenCapture = 1U << 5,
  kNullFailCreateCapture = 1U << 6,
  kNullFailCaptureNotify = 1U << 7,
  kNullFailCaptureStart = 1U << 8,
  kNullFailCaptureStop = 1U << 9,
  kNullFailCaptureLock = 1U << 10,
  kNullFailInit = 1U << 11,  // Ready() is false
};

struct NullAudioOptions_Struct {
  // How many times faster than real time the cursors move; at most 1000.
  double Speed = 1.0;
  // What a capture buffer captures after each Start: these bytes, then silence.
  std::vector<std::uint8_t> CaptureSource;
  std::uint32_t Faults = 0;
  // Sees the bytes each ring plays, in order, on the device's clock thread (or the thread asking
  // for a cursor); it must not call back into the ring.
  std::function<void(std::span<const std::uint8_t>)> PlayTap;
};

class TNullAudioBackend final : public TAudioBackend {
 public:
  explicit TNullAudioBackend(NullAudioOptions_Struct options = {});
  ~TNullAudioBackend() override;

  std::string_view Name() const override { return "null"; }
  bool Ready() const override;
  std::unique_ptr<TOutputDevice> OpenOutput() override;
  std::unique_ptr<TCaptureDevice> OpenCapture() override;

  // Changes which operations fail from now on, for every device already handed out too.
  void SetFaults(std::uint32_t faults);

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace vqtts
