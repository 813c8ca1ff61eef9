// vqtts-cli speak: a whole script read aloud through the sound device as the desktop program's
// "朗读" reads it (speech, pause countdowns, clips, repeats), printing each chunk as it starts and,
// with --words, each word the cursor follows.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Common/file_utils.h"
#include "Common/task_loop.h"
#include "audio/play_panel_model.h"
#include "audio/read_aloud_clips.h"
#include "audio/sound_engine.h"
#include "audio/speech_device.h"
#include "cli/cli_command.h"
#include "cli/interrupt_guard.h"
#include "cli/scratch_folder.h"
#include "cli/script_input.h"
#include "cli/speech_setup.h"
#include "editor/html_text.h"
#include "speech/headless_read_aloud.h"
#include "speech/read_aloud.h"
#include "speech/speech_state.h"
#include "speech/text_editor_model.h"

namespace vqtts::cli {
namespace {

// The text of a speech chunk without its SAPI tags, on one line.
std::string Spoken(std::u16string_view sapi) {
  // Everything from '<' to the next '>' is dropped, line breaks become spaces and the ends are
  // trimmed; for example "<pitch>Hi\nthere</pitch>" gives "Hi there", and a '>' outside a tag is
  // kept.
  std::u16string text;
  bool inTag = false;
  for (const char16_t c : sapi) {
    if (c == u'<') {
      inTag = true;
    } else if (c == u'>' && inTag) {
      inTag = false;
    } else if (!inTag) {
      text.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
    }
  }
  return WideToUtf8(TrimBlanks(text));
}

int RunSpeak(std::span<const std::string_view> args);

const Command kSpeak{
    "speak", "DOC|TXT [--words] [--voice NAME] [--rate N] [--volume N] [--data FOLDER]",
    "read a whole script aloud through the sound device, chunk by chunk; Ctrl-C stops", RunSpeak};

// Speech options are tried first; the first argument that is not an option becomes the script, and
// a second one is rejected.
int RunSpeak(std::span<const std::string_view> args) {
  SpeechOptions_Struct options = DefaultSpeechOptions();
  std::string path;
  bool words = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string problem;
    const int read = ParseSpeechOption(args, i, options, problem);
    if (read < 0) return UsageError(kSpeak, problem);
    if (read > 0) continue;
    if (args[i] == "--words") {
      words = true;
    } else if (!args[i].starts_with("--") && path.empty()) {
      path = args[i];
    } else {
      return UsageError(kSpeak, "unexpected argument '" + std::string(args[i]) + "'");
    }
  }
  if (path.empty()) return UsageError(kSpeak, "expected a script");
  if (!LoadSettings()) return kExitFailure;
  TScratchFolder scratch;
  if (scratch.Path().empty()) {
    std::fprintf(stderr, "vqtts-cli speak: cannot create a scratch folder\n");
    return kExitFailure;
  }
  TScript script;
  if (!LoadScript(path, scratch.Path(), script)) return kExitFailure;

  TReporterSpeechPrompter prompter;
  // Unlike export, this opens the real speech device, since the reading has to be heard.
  TSpeechState speech(prompter, OpenSpeechDevice, ProgramFolder(), options.DataFolder);
  if (!SetUpSpeech(speech, options, "speak")) return kExitFailure;

  TTaskLoop loop;
  TSound sound(nullptr, false);
  std::unique_ptr<TPlayPanelModel> panel;
  // The panel is held in a unique_ptr so its own finish callback can refer to it; the callback
  // posts PlayFinished to the loop rather than calling it, so it runs as one of the loop's tasks
  // and not inside the engine's notification.
  panel = std::make_unique<TPlayPanelModel>(
      sound, [&loop, &panel] { loop.Post([&panel] { panel->PlayFinished(); }); });
  TPlayPanelClipPlayer clips(*panel);
  TTimerCountDown countDown(loop);
  TLoopReadAloudHost host(loop);
  TTextEditorModel editor(script.Html);
  TReadAloud reader(speech, script.Resources, editor, clips, countDown, host);
  // The editor asks the reader to judge ranges and the clip player reports to the reader, so both
  // are wired only once the reader exists.
  editor.SetJudge([&reader](std::string_view content) { return reader.JudgeRange(content); });
  clips.Connect(reader);

  // Prints each chunk as it starts: a pause shows its length in seconds (PauseMs 1500 gives "pause
  // 1.50 s"), a positive kind is a clip numbered by that kind with its transcript, and anything
  // else is speech, marked "(prompt)" when it is not tracked.
  host.OnChunk = [&reader](int index, const _PlayChunk_Struct& chunk) {
    const int count = reader.Chunks().Count();
    if (chunk.Kind == kPauseChunk) {
      std::printf("[%d/%d] pause %.2f s\n", index + 1, count, chunk.PauseMs / 1000.0);
    } else if (chunk.Kind > 0) {
      const std::string transcript = Spoken(chunk.Text);
      std::printf("[%d/%d] clip %d%s%s\n", index + 1, count, chunk.Kind,
                  transcript.empty() ? "" : ": ", transcript.c_str());
    } else {
      std::printf("[%d/%d] %s%s\n", index + 1, count, chunk.Tracked ? "" : "(prompt) ",
                  Spoken(chunk.Text).c_str());
    }
    std::fflush(stdout);
  };
  if (words) {
    // A word found in the script prints with the editor's selection start; any other word is noted
    // as not in the script.
    host.OnWord = [&editor](std::u16string_view word, bool selected) {
      if (selected) {
        std::printf("    %s @%d\n", WideToUtf8(word).c_str(), editor.SelectionStart());
      } else {
        std::printf("    %s (not in the script)\n", WideToUtf8(word).c_str());
      }
      std::fflush(stdout);
    };
  }
  // The end of reading quits the loop, which lets Run return.
  host.OnEnded = [&loop] { loop.Quit(); };
  // Voice marks whose voice is missing are read in the default voice; say so once.
  std::string lastStatus;

  TInterruptGuard interrupt;
  // Ctrl-C is looked for between the loop's tasks.
  std::function<void()> watch = [&] {
    if (interrupt.Interrupted()) {
      reader.StopReading();
      loop.Quit();
      return;
    }
    if (host.StatusText != lastStatus) {
      lastStatus = host.StatusText;
      if (!lastStatus.empty()) std::fprintf(stderr, "vqtts-cli speak: %s\n", lastStatus.c_str());
    }
    loop.PostDelayed(100, watch);
  };
  loop.PostDelayed(100, watch);
  // Reading is started from a loop task rather than before Run, so the work it posts goes through
  // a loop that is already running.
  loop.Post([&] {
    reader.SpeakPressed();
    // Nothing started (the script could not be read): nothing will end either.
    if (!reader.Reading()) loop.Quit();
  });
  loop.Run();
  if (interrupt.Interrupted()) std::fprintf(stderr, "vqtts-cli speak: stopped\n");
  // Stopping with Ctrl-C is not a failure: the exit code is kExitOk either way.
  return kExitOk;
}

}  // namespace

void AppendReadAloudCommands(std::vector<Command>& commands) { commands.push_back(kSpeak); }

}  // namespace vqtts::cli
