// The clip editor on a 10-minute clip: the full redraw after a load, one edit in the middle with
// its partial redraw, and the memory the window and the engine take while editing, measured as
// the growth of the process's peak resident size over the clip's size.
//   build/bench/clip_editor_bench [--benchmark_min_time=...]
// Runs headless (Qt's offscreen platform) on the null sound device.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QClipboard>

#include "audio/device_null.h"
#include "audio/sound_engine.h"
#include "audio/ui/clip_editor_form.h"

namespace {

using namespace vqtts;

constexpr std::int64_t kTenMinutes = 600LL * 44100;  // bytes

ResLink_Struct TenMinuteClip() {
  ResLink_Struct clip;
  clip.ResId = 1;
  clip.EncodeName = "WAV22K1C16B";
  clip.Data.resize(static_cast<std::size_t>(kTenMinutes));
  // Speech-like: a tone whose loudness comes and goes.
  for (std::int64_t i = 0; i < kTenMinutes / 2; ++i) {
    const auto value = static_cast<std::int16_t>(((i * 131) % 2001 - 1000) * (1 + i / 11025 % 16));
    clip.Data[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(value & 0xFF);
    clip.Data[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  }
  return clip;
}

// A field of /proc/self/status in kB.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

struct TWindow {
  TWindow() : sound(std::make_unique<TNullAudioBackend>()), editor(sound) {
    editor.resize(780, 300);
    editor.show();
    QApplication::processEvents();
  }
  TSound sound;
  TVQTTSAudiofrm editor;
};

// What a teacher waits for after opening a 10-minute clip: the copy, the columns of every
// sample with the busy panel's progress, and the picture.
void BM_LoadAndFullRedraw(benchmark::State& state) {
  const ResLink_Struct clip = TenMinuteClip();
  TWindow window;
  for (auto _ : state) {
    window.editor.LoadClip(clip);
    benchmark::DoNotOptimize(window.editor.Image->Frame());
  }
  state.SetBytesProcessed(state.iterations() * kTenMinutes);
}
BENCHMARK(BM_LoadAndFullRedraw)->Unit(benchmark::kMillisecond);

// The full redraw alone: every column from the samples, then the picture in view.
void BM_FullRedraw(benchmark::State& state) {
  const ResLink_Struct clip = TenMinuteClip();
  TWaveColumns columns;
  for (auto _ : state) {
    columns.Rebuild(clip.Data);
    benchmark::DoNotOptimize(columns.Max(columns.Width() / 2));
  }
  state.SetBytesProcessed(state.iterations() * kTenMinutes);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

// One second cut from the middle and pasted back: two edits per iteration, each with the clip
// rewritten, the engine given the new clip, the changed columns and the picture drawn again.
void BM_EditInTheMiddle(benchmark::State& state) {
  TWindow window;
  window.editor.LoadClip(TenMinuteClip());
  TClipModel& model = window.editor.Model();
  for (auto _ : state) {
    model.SetSelection(300.0, 301.0);
    window.editor.CutBtnClick();
    benchmark::DoNotOptimize(window.editor.Image->Frame());
    model.SetCurSec(300.0 - 1.0 / 22050);
    window.editor.PasteBtnClick();
    benchmark::DoNotOptimize(window.editor.Image->Frame());
  }
  if (model.Length() != kTenMinutes) state.SkipWithError("the clip changed its length");
}
BENCHMARK(BM_EditInTheMiddle)->Unit(benchmark::kMillisecond);

// The peak resident size while a 10-minute clip is loaded and edited (cut, paste twice, delete,
// clear and load again), beyond what the process held before, in clip sizes. The document's own
// record counts before: it is the document's, not the editor's.
void BM_MemoryWhileEditing(benchmark::State& state) {
  const ResLink_Struct clip = TenMinuteClip();
  TWindow window;
  TClipModel& model = window.editor.Model();
  double growth = 0;
  for (auto _ : state) {
    window.editor.LoadClip(ResLink_Struct());
    QGuiApplication::clipboard()->clear();
    QApplication::processEvents();
    const long before = StatusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    window.editor.LoadClip(clip);
    model.SetSelection(100.0, 101.0);
    window.editor.CutBtnClick();
    model.SetCurSec(200.0);
    window.editor.PasteBtnClick();
    window.editor.PasteBtnClick();
    model.SetSelection(400.0, 402.0);
    window.editor.DelBtnClick();
    window.editor.NewBtnClick();
    window.editor.LoadClip(clip);
    benchmark::DoNotOptimize(window.editor.Image->Frame());
    const long peak = StatusKb("VmHWM");
    growth = (peak - before) * 1024.0 / static_cast<double>(kTenMinutes);
  }
  state.counters["peak_growth_in_clips"] = growth;
}
BENCHMARK(BM_MemoryWhileEditing)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("VQTTS_AUDIO", "null");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
