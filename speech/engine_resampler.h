#pragma once
// Streaming sample-rate conversion of mono 16-bit speech with libsoxr, with a gain applied on
// the way (the engine's volume). Equal rates only apply the gain.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vqtts {

class TSpeechResampler {
 public:
  TSpeechResampler();
  ~TSpeechResampler();
  TSpeechResampler(const TSpeechResampler&) = delete;
  TSpeechResampler& operator=(const TSpeechResampler&) = delete;

  // Starts a new stream from inRate to outRate (samples per second). False with the reason
  // when the library refuses the rates.
  bool Open(unsigned inRate, unsigned outRate, std::string& error);
  // Converts samples, scaled by gain (0 to 1), appending the output to out.
  void Process(std::span<const std::int16_t> samples, float gain, std::vector<std::int16_t>& out);
  // Ends the stream: appends what the filter still holds.
  void Flush(std::vector<std::int16_t>& out);

 private:
  void Drain(const float* input, std::size_t count, std::vector<std::int16_t>& out);

  struct Library;
  std::unique_ptr<Library> m_library;
  unsigned m_inRate = 0;
  unsigned m_outRate = 0;
  std::vector<float> m_input;
  std::vector<float> m_output;
};

}  // namespace vqtts
