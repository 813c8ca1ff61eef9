// Rendering five minutes of English speech into 16 kHz PCM (what the audio export asks of the
// speech engine) against espeak-ng's own command-line tool writing the same text to a WAV file.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/byte_stream.h"
#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "speech/speech_engine.h"

extern char** environ;

namespace vqtts {
namespace {

const std::string kTextFile = std::string(VQTTS_BENCH_DATA) + "/english_5min.txt";

std::u16string Text() {
  std::string utf8;
  ReadWholeFile(kTextFile, utf8);
  std::u16string text;
  Utf8ToUtf16(utf8, text);
  return text;
}

void SynthesizeToBuffer(benchmark::State& state) {
  std::string error;
  auto engine = TSpeechEngine::Create(error);
  if (!engine) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::u16string text = Text();
  TMemoryStream stream;
  SpeechOutput_Struct output;
  output.Stream = &stream;
  output.StreamFormat = kSpeechFormat16k;
  engine->SetOutput(output, error);
  double audioSeconds = 0;
  for (auto _ : state) {
    stream.Clear();
    engine->Speak(text, kSpeakIsXml, nullptr, error);
    audioSeconds = static_cast<double>(stream.Size()) / kSpeechFormat16k.AvgBytesPerSec;
  }
  state.counters["audio_s"] = audioSeconds;
  state.counters["x_realtime"] = benchmark::Counter(audioSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

void EspeakNgCommand(benchmark::State& state) {
  const std::string wav = "/tmp/vqtts-speech-bench-" + std::to_string(::getpid()) + ".wav";
  std::vector<std::string> arguments = {"espeak-ng", "-v", "en-us", "-w", wav, "-f", kTextFile};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  double audioSeconds = 0;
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
  state.counters["audio_s"] = audioSeconds;
  state.counters["x_realtime"] = benchmark::Counter(audioSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(SynthesizeToBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(EspeakNgCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
}  // namespace vqtts

BENCHMARK_MAIN();
