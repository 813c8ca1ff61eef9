/*
 * Converts mono 16-bit speech between sample rates with a libsoxr handle kept in Library, scaling
 * by a gain on the way. Open replaces any earlier handle and creates one only when the rates
 * differ; without one, Process only scales and clamps. With one, Process makes floats, Drain
 * pushes them through the filter and back to 16-bit samples, and Flush empties the filter at a
 * stream's end.
 */
#include "speech/engine_resampler.h"

#include <cmath>

#include <soxr.h>

namespace vqtts {

struct TSpeechResampler::Library {
  soxr_t handle = nullptr;
  ~Library() {
    if (handle != nullptr) soxr_delete(handle);
  }
};

TSpeechResampler::TSpeechResampler() : m_library(std::make_unique<Library>()) {}
TSpeechResampler::~TSpeechResampler() = default;

bool TSpeechResampler::Open(unsigned inRate, unsigned outRate, std::string& error) {
  // The old handle goes first, so a refused Open leaves none and Process falls back to scaling
  // only.
  if (m_library->handle != nullptr) {
    soxr_delete(m_library->handle);
    m_library->handle = nullptr;
  }
  m_inRate = inRate;
  m_outRate = outRate;
  if (inRate == 0 || outRate == 0) {
    error = "sample rates must not be zero";
    return false;
  }
  // Equal rates need no filter: the handle stays null and Process only applies the gain.
  if (inRate == outRate) return true;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t failure = nullptr;
  m_library->handle = soxr_create(inRate, outRate, 1, &failure, &io, &quality, nullptr);
  if (failure != nullptr || m_library->handle == nullptr) {
    error = std::string("soxr: ") + (failure != nullptr ? failure : "cannot create a resampler");
    m_library->handle = nullptr;
    return false;
  }
  return true;
}

namespace {

// Full scale is 1.0: rounds to the nearest sample and clamps, so 1.0 gives 32768, stored as 32767.
std::int16_t ToSample(float value) {
  const float scaled = std::rint(value * 32768.0f);
  if (scaled > 32767.0f) return 32767;
  if (scaled < -32768.0f) return -32768;
  return static_cast<std::int16_t>(scaled);
}

}  // namespace

void TSpeechResampler::Process(std::span<const std::int16_t> samples, float gain,
                               std::vector<std::int16_t>& out) {
  if (samples.empty()) return;
  if (m_library->handle == nullptr) {
    const std::size_t at = out.size();
    out.resize(at + samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
      out[at + i] = ToSample(samples[i] * gain / 32768.0f);
    return;
  }
  m_input.resize(samples.size());
  const float scale = gain / 32768.0f;
  for (std::size_t i = 0; i < samples.size(); ++i) m_input[i] = samples[i] * scale;
  Drain(m_input.data(), m_input.size(), out);
}

void TSpeechResampler::Flush(std::vector<std::int16_t>& out) {
  if (m_library->handle != nullptr) Drain(nullptr, 0, out);
}

void TSpeechResampler::Drain(const float* input, std::size_t count,
                             std::vector<std::int16_t>& out) {
  // Room for the expected output plus slack: 1000 samples from 22050 to 16000 Hz give 1000 × 16000
  // / 22050 = 725, plus 256, so 981.
  const std::size_t room = count * m_outRate / m_inRate + 256;
  m_output.resize(room);
  std::size_t consumed = 0;
  // A flush (no input) may need several calls to empty the filter.
  for (int round = 0; round < 64; ++round) {
    std::size_t used = 0;
    std::size_t made = 0;
    soxr_process(m_library->handle, input == nullptr ? nullptr : input + consumed, count - consumed,
                 &used, m_output.data(), m_output.size(), &made);
    consumed += used;
    const std::size_t at = out.size();
    out.resize(at + made);
    for (std::size_t i = 0; i < made; ++i) out[at + i] = ToSample(m_output[i]);
    // With input, stops when all of it is taken and the buffer was not filled, since a full buffer
    // may mean more output waits; on a flush, stops at the first call that makes nothing.
    if (input != nullptr ? consumed >= count && made < m_output.size() : made == 0) break;
  }
}

}  // namespace vqtts
