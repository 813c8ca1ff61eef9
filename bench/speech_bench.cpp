// SynthesizeToBuffer on five minutes of English speech (16 kHz PCM, what the audio export asks of
// the speech engine) against espeak-ng's own command-line tool writing the same text to a WAV
// file, in one run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "audio/speech_device.h"
#include "speech/speech_state.h"

extern char** environ;

namespace vqtts {
namespace {

// CPU seconds (user and system) of this process's threads, or of its finished children.
double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const std::string kTextFile = std::string(VQTTS_BENCH_DATA) + "/english_5min.txt";

std::u16string Text() {
  std::string utf8;
  ReadWholeFile(kTextFile, utf8);
  std::u16string text;
  Utf8ToUtf16(utf8, text);
  return text;
}

void SynthesizeToBuffer(benchmark::State& state) {
  // The frame's speech state as the export uses it, on the null sound device, at espeak-ng's
  // normal rate (rate 0) so both sides speak the same number of seconds.
  TReporterSpeechPrompter prompter;
  TSpeechState speech(prompter, OpenSilentSpeechDevice, ProgramFolder(), "");
  speech.InitSpeech();
  if (speech.CheckSpeechReady()) {
    state.SkipWithError("speech is not ready");
    return;
  }
  speech.RateChanged(0);
  const std::u16string text = Text();
  std::vector<std::uint8_t> buffer;
  double audioSeconds = 0;
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    speech.SynthesizeToBuffer(text, buffer);
    audioSeconds = static_cast<double>(buffer.size()) / kSpeechFormat16k.AvgBytesPerSec;
  }
  state.counters["cpu_ms"] = (CpuSeconds(RUSAGE_SELF) - cpuBefore) * 1000 / state.iterations();
  state.counters["audio_s"] = audioSeconds;
  state.counters["x_realtime"] =
      benchmark::Counter(audioSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

void EspeakNgCommand(benchmark::State& state) {
  const std::string wav = "/tmp/vqtts-speech-bench-" + std::to_string(::getpid()) + ".wav";
  std::vector<std::string> arguments = {"espeak-ng", "-v", "en-us", "-w", wav, "-f", kTextFile};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  double audioSeconds = 0;
  const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    pid_t child = 0;
    if (::posix_spawnp(&child, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("espeak-ng cannot be started");
      return;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string bytes;
    ReadWholeFile(wav, bytes);
    audioSeconds = bytes.size() > 44 ? static_cast<double>(bytes.size() - 44) / 44100.0 : 0;
  }
  std::remove(wav.c_str());
  state.counters["cpu_ms"] = (CpuSeconds(RUSAGE_CHILDREN) - cpuBefore) * 1000 / state.iterations();
  state.counters["audio_s"] = audioSeconds;
  state.counters["x_realtime"] =
      benchmark::Counter(audioSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(SynthesizeToBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(EspeakNgCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
}  // namespace vqtts

BENCHMARK_MAIN();
