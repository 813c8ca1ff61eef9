#pragma once
// The speech engine's sound device (TSpeechAudioDevice) over a play ring of the device layer.
// The ring loops, so what has been played is cleared behind the play cursor: when the speech
// runs dry the ring plays silence, and writing goes on after the cursor.

#include <cstdint>
#include <memory>
#include <span>

#include "audio/device.h"
#include "speech/engine_output.h"

namespace vqtts {

class TSpeechRingDevice final : public TSpeechAudioDevice {
 public:
  // Plays on output. With backend set the device owns it (and output was opened from it).
  TSpeechRingDevice(std::unique_ptr<TOutputDevice> output,
                    std::unique_ptr<TAudioBackend> backend = nullptr);
  ~TSpeechRingDevice() override;

  bool SetFormat(const PcmFormat_Struct& format) override;
  PcmFormat_Struct Format() const override { return m_format; }
  bool Open() override;
  std::size_t Write(std::span<const std::int16_t> frames) override;
  std::int64_t PlayedFrames() override;
  void Close() override;

 private:
  void CatchUp();

  std::unique_ptr<TAudioBackend> m_backend;  // declared first: destroyed last
  std::unique_ptr<TOutputDevice> m_output;
  PcmFormat_Struct m_format = kSpeechFormat16k;
  std::unique_ptr<TPlayRing> m_ring;
  std::uint32_t m_ringFrames = 0;
  std::uint32_t m_cursor = 0;       // play cursor at the last look, in bytes
  std::int64_t m_cursorFrames = 0;  // frames the cursor moved since Open
  std::int64_t m_ringWritten = 0;   // ring frames filled since Open, silence skipped over included
  std::int64_t m_written = 0;       // frames taken by Write since Open
  std::int64_t m_skipped = 0;       // frames of silence skipped over when the speech ran dry
  std::int64_t m_played = 0;        // written frames played
};

// The process's default output as a speech device (ChooseAudioBackend: PortAudio, or the null
// device without a sound card); nullptr when there is none.
std::unique_ptr<TSpeechAudioDevice> OpenSpeechDevice();

// A speech device that plays nowhere, for rendering into a buffer (the export); nullptr when it
// cannot be opened.
std::unique_ptr<TSpeechAudioDevice> OpenSilentSpeechDevice();

}  // namespace vqtts
