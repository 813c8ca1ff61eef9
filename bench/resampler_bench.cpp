// ResampleBuffer 16000 → 22050 on a minute of synthetic speech-like signal, in process.
// items/s are input samples; 16000 of them are one second of speech.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/resampler.h"

namespace {

// Builds n samples of a 190 Hz tone whose level swings four times a second between 0.2 and 1.0 of
// 5000, plus Gaussian noise with standard deviation 600. The fixed seed 3 makes every run resample
// exactly the same input.
std::vector<std::int16_t> Signal(std::size_t n) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 600);
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 16000;
    s[i] = static_cast<std::int16_t>(5000 * std::sin(2 * M_PI * 190 * t) *
                                         (0.6 + 0.4 * std::sin(2 * M_PI * 4 * t)) +
                                     noise(random));
  }
  return s;
}

void BM_Resample16kTo22050(benchmark::State& state, bool sideBySide) {
  const std::vector<std::int16_t> in = Signal(60 * 16000);
  // The output buffer is sized and allocated once, before the timed loop, so each iteration times
  // only the resampling.
  std::vector<std::int16_t> out(vqtts::ResampledLength(in.size(), 22050, 16000));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vqtts::ResampleBufferWithBlock(in, out, 22050, 16000, 1, 65536, sideBySide));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  // Each iteration covers 60 s of audio, and kIsRate divides by elapsed time. Two iterations in
  // 0.5 s, for example, report 240 seconds of audio per second.
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 60, benchmark::Counter::kIsRate);
}

// The captured flag is the only difference between the two runs, so they compare the two modes on
// the same minute of input.
BENCHMARK_CAPTURE(BM_Resample16kTo22050, side_by_side, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample16kTo22050, one_at_a_time, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
