#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vqtts {
namespace {

// π as the filter design has always used it; the last digits differ from M_PI, and the
// coefficients depend on them.
constexpr double kPi = 3.1415926535897922;
constexpr double kCutoffMargin = 7.5;
constexpr std::int64_t kMaxHalfLength = 8192;
constexpr float kKaiserBeta = 10.0f;
constexpr float kSeriesTolerance = 1e-21f;
constexpr std::int64_t kBlock = 65536;
constexpr float kLimit = 32767.0f;
// Polyphase tables beyond this many coefficients (64 MB) are refused rather than allocated.
constexpr std::int64_t kMaxTable = std::int64_t{1} << 24;

void Diagnostic(const char* text) { std::fputs(text, stderr); }

// Both factors divided by every common factor from 2 up to half of the smaller one.
void Reduce(std::uint32_t& up, std::uint32_t& down) {
  const std::uint32_t half = std::min(up, down) / 2;
  // Past the smaller reduced factor nothing divides both any more.
  for (std::uint32_t i = 2; i <= half && i <= std::min(up, down); ++i) {
    while (up % i == 0 && down % i == 0) {
      up /= i;
      down /= i;
    }
  }
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Modified Bessel function of order 0 by its power series, in single precision.
float BesselI0(float x) {
  float sum = 1.0f;
  float term = 1.0f;
  for (int k = 1;; ++k) {
    const float half = x / 2.0f / static_cast<float>(k);
    term = term * (half * half);
    sum = sum + term;
    if (term < sum * kSeriesTolerance) break;
  }
  return sum;
}

// Outputs computed side by side. Each lane still sums its own products one after another in the
// order of the formula, so the result is the same sample for sample as one output at a time.
constexpr std::int64_t kLanes = 8;
// Lane tables beyond this many coefficients (16 MB) are not built; the plain loop serves.
constexpr std::int64_t kMaxLaneTable = std::int64_t{1} << 22;

struct Filter {
  std::int64_t up = 0, down = 0;
  std::int64_t halfLength = 0;   // L
  std::int64_t phaseLength = 0;  // P
  std::vector<float> table;      // up rows of phaseLength coefficients

  // For kLanes outputs starting at phase φ: lane q has phase (φ + qD) mod U and reads from
  // k + (φ + qD) / U. laneTable[φ] holds, for every input offset i < laneSpan[φ], the kLanes
  // coefficients that multiply x[k + i] (zero where a lane's filter does not reach).
  std::int64_t laneStride = 0;
  std::vector<float> laneTable;
  std::vector<std::int64_t> laneSpan;
  std::vector<std::int64_t> lastLaneOffset;  // (φ + (kLanes − 1)D) / U
};

bool DesignFilter(std::uint32_t up, std::uint32_t down, Filter& filter) {
  const float fc = 0.5f / static_cast<float>(std::max(up, down));
  const std::int64_t L = std::min(kMaxHalfLength, static_cast<std::int64_t>(kCutoffMargin / fc));
  const std::int64_t U = up;
  const std::int64_t P = (2 * L - 1 + U - 1) / U;
  if (U * P > kMaxTable) return false;

  std::vector<float> h(static_cast<std::size_t>(L));
  h[0] = 2.0f * fc * static_cast<float>(U);
  const float i0Beta = BesselI0(kKaiserBeta);
  const float step = 1.0f / static_cast<float>(L - 1);
  for (std::int64_t i = 1; i < L; ++i) {
    const auto pii = static_cast<float>(kPi * static_cast<double>(i));
    const float sinc = static_cast<float>(std::sin(static_cast<double>(2.0f * fc * pii)) / pii);
    const float x = step * static_cast<float>(i);
    float e = 1.0f - x * x;
    if (e < 0.0f) e = 0.0f;
    const float w = BesselI0(kKaiserBeta * std::sqrt(e)) / i0Beta;
    h[static_cast<std::size_t>(i)] = static_cast<float>(U) * w * sinc;
  }

  filter.table.assign(static_cast<std::size_t>(U * P), 0.0f);
  for (std::int64_t r = 0; r < U; ++r) {
    // Row r holds the symmetric filter at m = i, i − U, i − 2U, … down to just above −L.
    const std::int64_t i = L - U + r;
    float* row = filter.table.data() + r * P;
    std::int64_t count = 0;
    for (std::int64_t m = i; m > -L && count < P; m -= U)
      row[count++] = h[static_cast<std::size_t>(m < 0 ? -m : m)];
  }
  filter.up = U;
  filter.down = down;
  filter.halfLength = L;
  filter.phaseLength = P;
  return true;
}

void BuildLaneTable(Filter& f, bool wanted) {
  f.laneTable.clear();
  const std::int64_t U = f.up, D = f.down, P = f.phaseLength;
  const std::int64_t stride = (U - 1 + (kLanes - 1) * D) / U + P;
  if (!wanted || U * stride * kLanes > kMaxLaneTable) return;
  f.laneStride = stride;
  f.laneTable.assign(static_cast<std::size_t>(U * stride * kLanes), 0.0f);
  f.laneSpan.resize(static_cast<std::size_t>(U));
  f.lastLaneOffset.resize(static_cast<std::size_t>(U));
  for (std::int64_t phase = 0; phase < U; ++phase) {
    float* block = f.laneTable.data() + phase * stride * kLanes;
    for (std::int64_t q = 0; q < kLanes; ++q) {
      const std::int64_t t = phase + q * D;
      const float* row = f.table.data() + (t % U) * P;
      for (std::int64_t j = 0; j < P; ++j) block[(t / U + j) * kLanes + q] = row[j];
    }
    const std::int64_t last = (phase + (kLanes - 1) * D) / U;
    f.lastLaneOffset[static_cast<std::size_t>(phase)] = last;
    f.laneSpan[static_cast<std::size_t>(phase)] = last + P;
  }
}

typedef float LaneVector __attribute__((vector_size(kLanes * sizeof(float))));

// kLanes outputs from x[0 .. span): one chosen at start-up by the processor's abilities.
#if defined(__x86_64__)
__attribute__((target_clones("avx", "default")))
#endif
void LaneSums(const float* coefficients, const float* x, std::int64_t span, std::int16_t* out) {
  LaneVector sum = {};
  for (std::int64_t i = 0; i < span; ++i) {
    LaneVector c;
    std::memcpy(&c, coefficients + i * kLanes, sizeof c);
    sum = sum + c * x[i];
  }
  for (std::int64_t q = 0; q < kLanes; ++q) {
    const float y = std::clamp(static_cast<float>(sum[q]), -kLimit, kLimit);
    out[q] = static_cast<std::int16_t>(y);
  }
}

// Runs the filter over buffer x of m samples, carrying the phase across calls. Writes at most
// maxOut samples; returns how many.
std::int64_t Kernel(const Filter& f, const float* x, std::int64_t m, std::int64_t& phase,
                    std::int16_t* out, std::int64_t maxOut) {
  const std::int64_t U = f.up, D = f.down, P = f.phaseLength;
  const std::int64_t end = m - P;
  std::int64_t k = 0;
  while (phase >= U && k < end) {
    phase -= U;
    ++k;
  }
  std::int64_t n = 0;
  const bool lanes = !f.laneTable.empty();
  while (k < end && n < maxOut) {
    if (lanes && n + kLanes <= maxOut) {
      const std::int64_t last = k + f.lastLaneOffset[static_cast<std::size_t>(phase)];
      if (last < end) {
        LaneSums(f.laneTable.data() + phase * f.laneStride * kLanes, x + k,
                 f.laneSpan[static_cast<std::size_t>(phase)], out + n);
        n += kLanes;
        // Where the last lane stood, then one step on as below.
        phase = (phase + (kLanes - 1) * D) % U + D;
        k = last;
        while (phase >= U && k < end) {
          ++k;
          phase -= U;
        }
        continue;
      }
    }
    const float* c = f.table.data() + phase * P;
    const float* s = x + k;
    float y = 0.0f;
    for (std::int64_t j = 0; j < P; ++j) y += c[j] * s[j];
    y = std::clamp(y, -kLimit, kLimit);
    out[n++] = static_cast<std::int16_t>(y);
    phase += D;
    while (phase >= U && k < end) {
      ++k;
      phase -= U;
    }
  }
  return n;
}

float Frame(std::span<const std::int16_t> input, std::size_t frame, std::uint32_t channels) {
  if (channels == 1) return static_cast<float>(input[frame]);
  return (static_cast<float>(input[2 * frame]) + static_cast<float>(input[2 * frame + 1])) * 0.5f;
}

std::size_t Convert(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                    std::uint32_t up, std::uint32_t down, std::uint32_t channels,
                    std::int64_t block, bool lanes) {
  const std::size_t frames = input.size() / channels;
  if (frames == 0 || up == 0 || down == 0 || output.size() < ResampledLength(frames, up, down)) {
    Diagnostic("[ERROR!]: Invalid parameters!\n");
    return 0;
  }
  Reduce(up, down);
  if (up == down) {
    for (std::size_t i = 0; i < frames; ++i)
      output[i] = static_cast<std::int16_t>(Frame(input, i, channels));
    return frames;
  }
  Filter f;
  if (!DesignFilter(up, down, f) || 2 * f.phaseLength > block) {
    Diagnostic("[ERROR!]: Invalid parameters!\n");
    return 0;
  }
  BuildLaneTable(f, lanes);
  std::unique_ptr<float[]> work(new (std::nothrow) float[static_cast<std::size_t>(block)]());
  if (!work) {
    Diagnostic("[ERROR!]: Invalid parameters!\n");
    return 0;
  }
  const std::int64_t U = f.up, D = f.down, L = f.halfLength, P = f.phaseLength;
  const auto capacity = static_cast<std::int64_t>(output.size());
  float* x = work.get();
  std::int16_t* out = output.data();

  std::int64_t history = CeilDiv(L - U, U);
  std::int64_t phase = history * U + U - L;
  std::int64_t produced = 0;
  std::size_t taken = 0;
  auto take = [&](std::int64_t room) {
    return std::min<std::int64_t>(room, static_cast<std::int64_t>(frames - taken));
  };
  auto fill = [&](std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
      x[history + i] = Frame(input, taken + static_cast<std::size_t>(i), channels);
    taken += static_cast<std::size_t>(count);
  };

  std::int64_t o = take(block - history);
  while (P < o + history) {
    fill(o);
    produced += Kernel(f, x, o + history, phase, out + produced, capacity - produced);
    std::memmove(x, x + (o + history - P), static_cast<std::size_t>(P) * sizeof(float));
    history = P;
    o = take(block - P);
  }

  // The tail: the samples still in the buffer, followed by P zeros.
  std::int64_t t = 0;
  if (history == P) {
    t = CeilDiv(P * U + U - L - phase, D);
  } else if (o > 0) {
    t = CeilDiv(o * U, D);
  }
  t = std::clamp<std::int64_t>(t, 0, capacity - produced);
  std::fill(x + o + history, x + o + history + P, 0.0f);
  std::fill(out + produced, out + produced + t, std::int16_t{0});
  fill(o);
  const std::int64_t span = std::min(o + history + P, (t - 1) * D / U + P);
  Kernel(f, x, span, phase, out + produced, t);
  produced += t;
  return static_cast<std::size_t>(produced);
}

}  // namespace

std::size_t ResampledLength(std::size_t frames, std::uint32_t up, std::uint32_t down) {
  if (up == 0 || down == 0) return 0;
  Reduce(up, down);
  const unsigned __int128 total = static_cast<unsigned __int128>(frames) * up + (down - 1);
  return static_cast<std::size_t>(total / down);
}

std::size_t ResampleBuffer(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                           std::uint32_t up, std::uint32_t down, std::uint32_t channels) {
  std::fprintf(stderr, "%s\nResampleBuf, Ufactor %u, Dfactor %u\n", std::string(76, '-').c_str(),
               up, down);
  if (input.empty() || output.empty() || up == 0 || down == 0) {
    Diagnostic("[ERROR!]: Invalid input parameters.\n");
    return 0;
  }
  if (channels != 1 && channels != 2) {
    Diagnostic("[ERROR!]: Only mono and 2Chan stereo are supported.\n");
    return 0;
  }
  return Convert(input, output, up, down, channels, kBlock, true);
}

std::size_t ResampleBufferWithBlock(std::span<const std::int16_t> input,
                                    std::span<std::int16_t> output, std::uint32_t up,
                                    std::uint32_t down, std::uint32_t channels, std::size_t block,
                                    bool sideBySide) {
  if (input.empty() || output.empty() || up == 0 || down == 0 || (channels != 1 && channels != 2))
    return 0;
  return Convert(input, output, up, down, channels, static_cast<std::int64_t>(block), sideBySide);
}

}  // namespace vqtts
