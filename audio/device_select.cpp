// Which backend this process uses; see ChooseAudioBackend in device.h.

#include <atomic>
#include <cstdlib>
#include <string>

#include "audio/device.h"
#include "audio/device_null.h"
#include "audio/device_portaudio.h"
#include "audio/wav_file.h"

namespace vqtts {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// An unset or unparsable VQTTS_AUDIO_SPEED, or one that is not positive, keeps real time; trailing
// characters such as "2x" are refused.
NullAudioOptions_Struct NullOptionsFromEnvironment() {
  NullAudioOptions_Struct options;
  const std::string speed = Environment("VQTTS_AUDIO_SPEED");
  if (!speed.empty()) {
    char* end = nullptr;
    const double value = std::strtod(speed.c_str(), &end);
    if (end != speed.c_str() && *end == '\0' && value > 0) options.Speed = value;
  }
  const std::string captureFile = Environment("VQTTS_CAPTURE_FILE");
  // A capture file that cannot be read is reported and leaves CaptureSource empty, so capture
  // yields silence.
  if (!captureFile.empty() && !ReadWavFile(captureFile, true, options.CaptureSource)) {
    NoteAudioBackend("VQTTS_CAPTURE_FILE " + captureFile +
                     " is no readable 16-bit mono WAV file; the null device captures silence");
  }
  return options;
}

}  // namespace

std::unique_ptr<TAudioBackend> ChooseAudioBackend() {
  const std::string wanted = Environment("VQTTS_AUDIO");
  if (wanted == "null") return std::make_unique<TNullAudioBackend>(NullOptionsFromEnvironment());
  auto portAudio = std::make_unique<TPortAudioBackend>();
  // PortAudio is kept when explicitly asked for, even without an output device, or when it has a
  // default output.
  if (wanted == "portaudio" || portAudio->HasDefaultOutput()) return portAudio;
  portAudio.reset();

  // The fallback is reported only once per process, however many times a backend is chosen.
  static std::atomic<bool> announced{false};
  if (!announced.exchange(true)) {
    NoteAudioBackend("no sound device found; playing and recording use the silent null device");
  }
  return std::make_unique<TNullAudioBackend>(NullOptionsFromEnvironment());
}

}  // namespace vqtts
