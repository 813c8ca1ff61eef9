#pragma once
// The PortAudio backend: the default output and input devices of the host's sound system. Rings
// and capture buffers are PortAudio callback streams that copy to and from their ring bytes.

#include <memory>

#include "audio/device.h"

namespace vqtts {

class TPortAudioBackend final : public TAudioBackend {
 public:
  // Initialises PortAudio (library noise of ALSA and JACK while probing is kept off standard
  // error). Ready() tells whether that worked.
  TPortAudioBackend();
  ~TPortAudioBackend() override;
  TPortAudioBackend(const TPortAudioBackend&) = delete;
  TPortAudioBackend& operator=(const TPortAudioBackend&) = delete;

  bool Ready() const override { return m_ready; }
  bool HasDefaultOutput() const;

  std::string_view Name() const override { return "portaudio"; }
  std::unique_ptr<TOutputDevice> OpenOutput() override;
  std::unique_ptr<TCaptureDevice> OpenCapture() override;

 private:
  bool m_ready = false;
};

}  // namespace vqtts
