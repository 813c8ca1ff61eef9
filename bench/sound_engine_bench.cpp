// CPU the sound engine uses while it plays: 60 s of PCM through the ring on the null device, in
// real time, with its three workers and the device's clock thread. Measured as the process's CPU
// time (user + system, getrusage), so a busy shared machine does not count against it.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "Common/file_utils.h"
#include "audio/device_null.h"
#include "audio/sound_engine.h"

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_PlaySixtySecondsOnNullDevice(benchmark::State& state) {
  const auto seconds = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> pcm(seconds * 44100);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 31);
  // The codec driver of the build's program folder, beside this one.
  vqtts::CodecLocations_Struct codec;
  codec.LocalDriver = vqtts::ProgramFolder() + "/../bin/l3codecp.acm";
  vqtts::TSound sound(std::make_unique<vqtts::TNullAudioBackend>(), false,
                      std::make_unique<vqtts::audiocompress>(codec));
  double cpu = 0;
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    sound.SetPlayData(pcm);
    sound.OpenPlayback([&] {
      std::lock_guard lock(mutex);
      ended = true;
      done.notify_one();
    });
    const double before = ProcessCpuSeconds();
    sound.Play();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return ended; });
    cpu += ProcessCpuSeconds() - before;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000 / state.iterations());
  state.counters["cpu_percent_of_core"] =
      benchmark::Counter(cpu / (static_cast<double>(seconds) * state.iterations()) * 100);
}
BENCHMARK(BM_PlaySixtySecondsOnNullDevice)
    ->Arg(60)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
