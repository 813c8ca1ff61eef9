// vqtts-cli export: a whole script rendered to one WAV file or MP3 stream, as the desktop
// program's "音频导出" does it, with a progress bar on standard error.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "audio/audio_export.h"
#include "audio/speech_device.h"
#include "cli/cli_command.h"
#include "cli/scratch_folder.h"
#include "cli/script_input.h"
#include "cli/interrupt_guard.h"
#include "cli/speech_setup.h"
#include "cli/stderr_capture.h"
#include "speech/speech_state.h"

namespace vqtts::cli {
namespace {

// Screen columns of UTF-8 text: our texts hold ASCII and CJK characters (two columns each,
// three bytes in UTF-8); continuation bytes take none.
std::size_t DisplayColumns(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') continue;
    if (byte < 0x80) {
      ++columns;
    } else if (byte >= 0xE0) {
      columns += 2;
    } else if (byte >= 0xC0) {
      ++columns;
    }
  }
  return columns;
}

// One line on standard error, redrawn in place: "[#####-----]  50% 语段导出进度：50%".
class TProgressBar {
 public:
  void Show(int percent, std::string_view text) {
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] ";
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    line += number;
    line += ' ';
    line += text;
    // Blanks over what a longer previous text left, counted in screen columns.
    const std::size_t length = DisplayColumns(line);
    if (length < m_length) line += std::string(m_length - length, ' ');
    m_length = length;
    std::fputs(line.c_str(), m_stream);
    std::fflush(m_stream);
    m_open = true;
    m_percent = percent;
  }
  void Text(std::string_view text) { Show(m_percent, text); }
  // Ends the line, so that what follows starts on a line of its own.
  void Break() {
    if (!m_open) return;
    std::fputc('\n', m_stream);
    m_open = false;
    m_length = 0;
  }
  // Where the bar and the messages beside it are written: standard error, or the terminal
  // while standard error is captured.
  std::FILE* Stream() const { return m_stream; }
  void SetStream(std::FILE* stream) { m_stream = stream; }

 private:
  std::FILE* m_stream = stderr;
  bool m_open = false;
  std::size_t m_length = 0;
  int m_percent = 0;
};

// Messages as TStderrReporter writes them, each on a line of its own after the bar.
class TBarReporter final : public TReporter {
 public:
  explicit TBarReporter(TProgressBar& bar) : m_bar(bar) { SetReporter(this); }
  ~TBarReporter() override { SetReporter(nullptr); }
  void ShowMessage(std::string_view text, std::string_view caption, MessageKind) override {
    m_bar.Break();
    std::fprintf(m_bar.Stream(), "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
  bool Ask(std::string_view text, std::string_view caption) override {
    m_bar.Break();
    std::fprintf(m_bar.Stream(), "%.*s: %.*s [no]\n", static_cast<int>(caption.size()),
                 caption.data(), static_cast<int>(text.size()), text.data());
    return false;
  }

 private:
  TProgressBar& m_bar;
};

int RunExport(std::span<const std::string_view> args);

const Command kExport{
    "export",
    "DOC|TXT OUT.wav|OUT.mp3 [--subtitles srt|vtt|lrc] [--voice NAME] [--rate N] [--volume N] "
    "[--data FOLDER]",
    "render a whole script to one WAV file or MP3 stream (22050 Hz mono), with its timed script",
    RunExport};

int RunExport(std::span<const std::string_view> args) {
  SpeechOptions_Struct options = DefaultSpeechOptions();
  std::vector<std::string> files;
  TimedScriptFormat timedScript = TimedScriptFormat::None;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--subtitles") {
      const auto format = i + 1 < args.size() ? ParseTimedScriptFormat(args[++i]) : std::nullopt;
      if (!format) return UsageError(kExport, "--subtitles takes srt, vtt or lrc");
      timedScript = *format;
      continue;
    }
    std::string problem;
    const int read = ParseSpeechOption(args, i, options, problem);
    if (read < 0) return UsageError(kExport, problem);
    if (read > 0) continue;
    if (args[i].starts_with("--") || files.size() == 2) {
      return UsageError(kExport, "unexpected argument '" + std::string(args[i]) + "'");
    }
    files.emplace_back(args[i]);
  }
  if (files.size() != 2) return UsageError(kExport, "expected a script and an output file");
  if (!LoadSettings()) return kExitFailure;
  TScratchFolder scratch;
  if (scratch.Path().empty()) {
    std::fprintf(stderr, "vqtts-cli export: cannot create a scratch folder\n");
    return kExitFailure;
  }
  TScript script;
  if (!LoadScript(files[0], scratch.Path(), script)) return kExitFailure;

  TProgressBar bar;
  TBarReporter reporter(bar);
  TReporterSpeechPrompter prompter;
  // Rendering needs no sound device.
  TSpeechState speech(prompter, OpenSilentSpeechDevice, ProgramFolder(), options.DataFolder);
  if (!SetUpSpeech(speech, options, "export")) return kExitFailure;
  // A voice mark whose voice is missing is read in the default voice; say so once.
  std::string lastStatus;
  TSpeechVoices voices(speech, [&](std::string_view text) {
    if (text.empty() || text == lastStatus) return;
    lastStatus = text;
    bar.Break();
    std::fprintf(bar.Stream(), "vqtts-cli export: %.*s\n", static_cast<int>(text.size()),
                 text.data());
  });

  // Ctrl-C stops the export between two chunks; the previous output file stays as it was.
  TInterruptGuard interrupt;
  AudioExportRequest_Struct request;
  request.Html = script.Html;
  request.Resources = &script.Resources;
  request.OutputPath = files[1];
  request.Voices = &voices;
  request.TimedScript = timedScript;
  request.ShowBusy = [&](std::string_view text) {
    if (text.empty()) {
      bar.Break();
    } else if (text.starts_with(kExportProgressText)) {
      // Show gives the percentage with the bar.
    } else {
      bar.Text(text);
    }
  };
  request.Progress = [&](int percent) {
    bar.Show(percent, kExportProgressText);
    return !interrupt.Interrupted();
  };
  AudioExportResult result = AudioExportResult::Exported;
  {
    // espeak-ng's own diagnostics go to ErrLog.txt with the speech set-up's lines.
    TStderrCapture capture([&](std::string_view line) {
      AppendToFile(std::string(line) + "\r\n", speech.ErrLogPath());
    });
    bar.SetStream(capture.Terminal());
    result = ExportAudio(speech, request);
    bar.Break();
    bar.SetStream(stderr);
  }
  if (result == AudioExportResult::Cancelled) {
    std::fprintf(stderr, "vqtts-cli export: stopped; %s was not written\n", files[1].c_str());
  }
  return result == AudioExportResult::Exported ? kExitOk : kExitFailure;
}

}  // namespace

void AppendExportCommands(std::vector<Command>& commands) { commands.push_back(kExport); }

}  // namespace vqtts::cli
