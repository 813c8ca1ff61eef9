// vqtts-cli play and record: the sound engine without a window.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Common/file_utils.h"
#include "audio/pcm_format.h"
#include "audio/play_panel_model.h"
#include "audio/sound_engine.h"
#include "audio/wav_file.h"
#include "cli/cli_command.h"
#include "cli/interrupt_guard.h"
#include "cli/scratch_folder.h"
#include "storage/document_container.h"

namespace vqtts::cli {
namespace {

// Only text's characters are lowered, so tail must be written in lower case: "A.WAV" ends with
// ".wav", but nothing ends with ".WAV".
bool EndsWith(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char a = text[text.size() - tail.size() + i];
    if (std::tolower(static_cast<unsigned char>(a)) != tail[i]) return false;
  }
  return true;
}

// A base-10 parse accepted only when strtol used the whole string: "12x" and "" fail, while " 12"
// passes because strtol skips leading blanks. An out-of-range number comes back as strtol's
// clamped value.
bool ParseInt(std::string_view text, long& value) {
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtol(copy.c_str(), &end, 10);
  return !copy.empty() && *end == '\0';
}

// Same rule with strtod: "1.5" gives 1.5, and "nan" also parses, which the caller's !(seconds > 0)
// test rejects.
bool ParseSeconds(std::string_view text, double& value) {
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return !copy.empty() && *end == '\0';
}


// ---- play ----

int RunPlay(std::span<const std::string_view> args);
const Command kPlay{"play", "FILE.wav|DOC [--clip N]",
                    "play a WAV file or a document's clip (N: its resource number); Ctrl-C stops",
                    &RunPlay};

// The clips of a document; index of the one with resource number wanted (the first without).
bool DocumentClips(const std::string& path, long wanted, std::vector<ResLink_Struct>& clips,
                   int& index) {
  TScratchFolder scratch;
  TVQTTSRes container;
  std::u16string html;
  if (!container.LoadFromFile(path, SystemResourceFolder(), scratch.Path(), html)) {
    std::fprintf(stderr, "vqtts-cli play: %s: %s\n", path.c_str(), container.LastError.c_str());
    return false;
  }
  index = -1;
  const ObjectList<ResLink_Struct>& resources = container.Resources();
  // Only WAV and MP3 resources become clips, in resource order, and index points into clips, not
  // into the resource list. With resources picture, clip 4 and clip 7 and wanted 7, clips holds
  // [4, 7] and index is 1; with wanted -1 the first clip is taken.
  for (int i = 0; i < resources.Count(); ++i) {
    const ResLink_Struct* resource = resources.Item(i);
    if (!IsWavEncodingName(resource->EncodeName) && !IsMp3EncodingName(resource->EncodeName)) {
      continue;  // a picture
    }
    if (wanted < 0 ? index < 0 : resource->ResId == wanted) index = static_cast<int>(clips.size());
    clips.push_back(*resource);
    // The desktop program hands the panel unnamed clips as "WAV22K1C16B".
    if (clips.back().EncodeName.empty()) clips.back().EncodeName = kWavEncodingName;
  }
  // Index is still -1 when nothing matched: either the document has no clips or none has that
  // number.
  if (index < 0) {
    if (wanted < 0) {
      std::fprintf(stderr, "vqtts-cli play: %s holds no clip\n", path.c_str());
    } else {
      std::fprintf(stderr, "vqtts-cli play: %s has no clip %ld\n", path.c_str(), wanted);
    }
    return false;
  }
  return true;
}

int RunPlay(std::span<const std::string_view> args) {
  std::string path;
  long clipId = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--clip") {
      // --clip must be a whole number of 1 or more, so the -1 default, which means the first clip,
      // cannot be asked for.
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], clipId) || clipId < 1) {
        return UsageError(kPlay, "--clip needs a resource number of 1 or more");
      }
      ++i;
    } else if (args[i].starts_with("-") || !path.empty()) {
      return UsageError(kPlay, "unexpected argument '" + std::string(args[i]) + "'");
    } else {
      path = args[i];
    }
  }
  if (path.empty()) return UsageError(kPlay, "a WAV file or a document is needed");

  std::vector<ResLink_Struct> clips;
  int index = 0;
  // A name ending in ".wav" in any case is read as a raw WAV file, and anything else as a
  // document; only the document path loads the settings.
  if (EndsWith(path, ".wav")) {
    if (clipId >= 0) return UsageError(kPlay, "--clip is for documents");
    ResLink_Struct& clip = clips.emplace_back();
    clip.EncodeName = kWavEncodingName;
    // The file becomes the only clip, at index 0, labelled with the WAV encoding name the panel
    // expects.
    if (!ReadWavFile(path, false, clip.Data)) {
      std::fprintf(stderr,
                   "vqtts-cli play: %s: not a readable 16-bit mono WAV file at 22050 or 16000 Hz\n",
                   path.c_str());
      return kExitFailure;
    }
  } else {
    if (!LoadSettings()) return kExitFailure;
    if (!DocumentClips(path, clipId, clips, index)) return kExitFailure;
  }

  TSound sound(nullptr, false);
  std::atomic<bool> ended{false};
  // The finish callback only sets an atomic flag; the loop below turns it into PlayFinished, so
  // the panel is driven only from this loop.
  TPlayPanelModel panel(sound, [&ended] { ended = true; });
  for (const ResLink_Struct& clip : clips) panel.AddClip(clip);

  // The guard exists before playing starts, so from then on Ctrl-C stops the clip instead of
  // ending the program.
  TInterruptGuard interrupt;
  // The engine and the panel have shown why, if the clip cannot be opened.
  if (!panel.PlayClip(index) || !sound.IsOpened()) return kExitFailure;
  std::string shown;
  bool finished = false;
  int idle = 0;  // ticks without playing and without an end: the device would not start
  while (!finished) {
    if (interrupt.Interrupted()) {
      panel.Stop();
      break;
    }
    // Idle counts 20 ms ticks with neither playback nor an end; more than 50, about one second,
    // means the device never started.
    idle = sound.IsPlaying() || ended ? 0 : idle + 1;
    if (idle > 50) {
      std::fprintf(stderr, "\nvqtts-cli play: the sound device did not start playing\n");
      return kExitFailure;
    }
    // Exchange reads and clears the flag in one step, so each end is handled once.
    if (ended.exchange(false)) {
      panel.PlayFinished();
      finished = true;
    }
    // Tick refreshes the progress text, which is redrawn with '\r' only when it changes.
    panel.Tick();
    if (panel.ProgressText() != shown) {
      shown = panel.ProgressText();
      std::printf("\r%s", shown.c_str());
      std::fflush(stdout);
    }
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Stopping with Ctrl-C still exits with kExitOk.
  std::printf(finished ? "\n" : "\nstopped\n");
  return kExitOk;
}

// ---- record ----

int RunRecord(std::span<const std::string_view> args);
const Command kRecord{"record", "OUT.wav --seconds S",
                      "record S seconds (at most 300) from the default input; Ctrl-C ends early",
                      &RunRecord};

int RunRecord(std::span<const std::string_view> args) {
  std::string path;
  double seconds = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seconds") {
      if (i + 1 >= args.size() || !ParseSeconds(args[i + 1], seconds) || !(seconds > 0) ||
          seconds > 300) {
        return UsageError(kRecord, "--seconds needs a length above 0 and at most 300");
      }
      ++i;
    } else if (args[i].starts_with("-") || !path.empty()) {
      return UsageError(kRecord, "unexpected argument '" + std::string(args[i]) + "'");
    } else {
      path = args[i];
    }
  }
  if (path.empty()) return UsageError(kRecord, "the WAV file to write is needed");
  if (!(seconds > 0)) return UsageError(kRecord, "--seconds is needed");

  // Bytes to record: seconds times kSystemBytesPerSecond, truncated and then rounded down to an
  // even count, so an odd product such as 11025.5 ends as 11024.
  auto wanted = static_cast<std::uint32_t>(seconds * kSystemBytesPerSecond);
  wanted -= wanted % 2;
  TSound sound;
  // The guard exists before recording starts, so Ctrl-C only ends the loop below and the recording
  // is still saved.
  TInterruptGuard interrupt;
  if (!sound.StartRecording()) {
    std::fprintf(stderr, "vqtts-cli record: recording could not start\n");
    return kExitFailure;
  }
  long shown = -1;
  // Ctrl-C ends the recording; what was recorded so far is still saved.
  while (!interrupt.Interrupted() && sound.ClipLength() < wanted && sound.IsRecording()) {
    // Elapsed time is shown as m:ss and redrawn once per whole second; 75 s shows "1:15".
    const long second = static_cast<long>(sound.ClipLength() / kSystemBytesPerSecond);
    if (second != shown) {
      shown = second;
      std::printf("\r%ld:%02ld", second / 60, second % 60);
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  sound.StopRecording();
  std::vector<std::uint8_t> samples;
  sound.GetRecordedData(samples);
  // Bytes gathered between two 20 ms polls can overshoot the target, so anything past wanted is
  // cut.
  if (samples.size() > wanted) samples.resize(wanted);
  if (!WriteWavFile(path, samples, SystemPcmFormat())) {
    std::fprintf(stderr, "\nvqtts-cli record: %s cannot be written\n", path.c_str());
    return kExitFailure;
  }
  // The length is taken from the bytes written, so it is shorter than asked after Ctrl-C.
  std::printf("\rrecorded %.1f s to %s\n",
              static_cast<double>(samples.size()) / kSystemBytesPerSecond, path.c_str());
  return kExitOk;
}

}  // namespace

void AppendSoundCommands(std::vector<Command>& commands) {
  commands.push_back(kPlay);
  commands.push_back(kRecord);
}

}  // namespace vqtts::cli
