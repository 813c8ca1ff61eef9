// Saving and loading a document with 30 minutes of PCM clips (30 one-minute clips, 79 MB), side by
// side with cp copying a file of the same size, so the ratio holds on whatever machine runs it.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "Common/file_utils.h"
#include "storage/document_container.h"
#include "storage/html_elements.h"

// Passed to posix_spawnp so the spawned cp inherits this process's environment.
extern char** environ;

namespace vqtts {
namespace {

constexpr int kClips = 30;
// 22050 samples a second, 2 bytes each, for 60 seconds: 2646000 bytes; 30 clips make about 79 MB.
constexpr std::size_t kClipBytes = 60 * 44100;  // one minute of 22050 Hz 16-bit mono

struct Fixture {
  Fixture() {
    std::string pattern = "/tmp/vqtts-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern then holds the new
    // folder's name; if it fails, /tmp itself is used.
    folder = ::mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
    for (int i = 1; i <= kClips; ++i) {
      auto clip = std::make_unique<ResLink_Struct>();
      clip->EncodeName = kClipPcm;
      clip->Data.resize(kClipBytes);
      // The byte pattern is offset by the clip number, so no two clips hold the same bytes.
      for (std::size_t b = 0; b < kClipBytes; ++b) clip->Data[b] = static_cast<std::uint8_t>(b * 31 + i);
      document.AddResource(std::move(clip));
      const std::string n = std::to_string(i);
      html += u"<P>Part " + std::u16string(n.begin(), n.end()) + u" " +
              ClipIconHtml(u"Audio", std::u16string(n.begin(), n.end()), u"/res/") + u"</P>";
    }
    path = folder + "/thirty-minutes.vqtts";
    // The file is saved once here, so Cp and Load have a real file to read and fileBytes is its
    // actual size on disk.
    document.SaveToFile(html, path);
    std::string bytes;
    ReadWholeFile(path, bytes);
    fileBytes = bytes.size();
  }
  ~Fixture() { DeleteFolderTree(folder, true); }

  std::string folder, path;
  TVQTTSRes document;
  std::u16string html;
  std::size_t fileBytes = 0;
};

// A function-local static is built on the first call, before that benchmark's timed loop, and then
// shared by all three benchmarks.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Cp(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string target = f.folder + "/copy.vqtts";
  for (auto _ : state) {
    pid_t pid = 0;
    const char* argv[] = {"cp", f.path.c_str(), target.c_str(), nullptr};
    // A nonzero return means cp could not be started; the loop stops instead of timing failed
    // spawns.
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cp cannot start");
      break;
    }
    int status = 0;
    // Waiting for cp to exit makes each iteration time a whole copy; its exit status is not
    // checked.
    waitpid(pid, &status, 0);
  }
  // All three benchmarks report the same fileBytes per iteration, so their rates can be compared
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.fileBytes));
}

void Save(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string target = f.folder + "/saved.vqtts";
  for (auto _ : state) {
    // Saving to a separate file leaves the fixture's file unchanged for Cp and Load.
    if (!f.document.SaveToFile(f.html, target)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.fileBytes));
}

void Load(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    // A fresh document each iteration, so every load starts from an empty container.
    TVQTTSRes document;
    std::u16string html;
    if (!document.LoadFromFile(f.path, "/res/", f.folder + "/", html)) {
      state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(html);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.fileBytes));
}

// Several repetitions each: compare the medians, the machine is shared.
BENCHMARK(Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
// Real time rather than CPU time: Cp's work runs in a child process that this process's CPU clock
// would not count, so all three use wall time to stay comparable.
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace vqtts

BENCHMARK_MAIN();
