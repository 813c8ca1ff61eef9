// vqtts-cli duration: how long the exported recording of a script runs, in total and section by
// section, rendered as the export renders it but without writing audio.

#include <cstdio>
#include <string>
#include <vector>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "audio/export_duration.h"
#include "audio/pcm_format.h"
#include "cli/cli_command.h"
#include "cli/interrupt_guard.h"
#include "cli/scratch_folder.h"
#include "cli/script_input.h"
#include "cli/speech_setup.h"
#include "speech/speech_state.h"

namespace vqtts::cli {
namespace {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Converts a sample count to seconds at the system sample rate, printed with six decimals.
std::string Seconds(std::uint64_t samples) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(samples) / kSystemSampleRate);
  return text;
}

// Writes the total in samples and seconds, then one line per section with its start and length
// given both in samples and in seconds.
void PrintJson(const _ExportDuration_Struct& duration) {
  std::string out = "{\"samples\": " + std::to_string(duration.TotalSamples) +
                    ", \"seconds\": " + Seconds(duration.TotalSamples) +
                    ", \"sample_rate\": " + std::to_string(kSystemSampleRate) + ", \"sections\": [";
  bool first = true;
  for (const _ExportSection_Struct& section : duration.Sections) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += "{\"title\": " + JsonString(section.Title) +
           ", \"start_samples\": " + std::to_string(section.Start) +
           ", \"samples\": " + std::to_string(section.Samples) +
           ", \"start\": " + Seconds(section.Start) + ", \"seconds\": " + Seconds(section.Samples) +
           "}";
  }
  // With no sections the array closes on the same line, giving "[]}". Otherwise the closing
  // bracket goes on a new line after the last section.
  out += duration.Sections.empty() ? "]}\n" : "\n]}\n";
  std::fputs(out.c_str(), stdout);
}

// Prints the total line, then a header only when sections exist, and numbers the sections from 1.
void PrintTable(const _ExportDuration_Struct& duration) {
  std::printf("total %s (%llu samples at %u Hz)\n", DurationText(duration.TotalSamples).c_str(),
              static_cast<unsigned long long>(duration.TotalSamples), kSystemSampleRate);
  if (!duration.Sections.empty()) std::printf("  #  start    length   section\n");
  int number = 0;
  for (const _ExportSection_Struct& section : duration.Sections) {
    std::printf("%3d  %s  %s  %s\n", ++number, DurationText(section.Start).c_str(),
                DurationText(section.Samples).c_str(), section.Title.c_str());
  }
}

int RunDuration(std::span<const std::string_view> args);

const Command kDuration{"duration",
                        "DOC|TXT [--json] [--voice NAME] [--rate N] [--volume N] [--data FOLDER]",
                        "how long the exported recording runs, in total and per section "
                        "(start, length, title), without writing audio",
                        RunDuration};

// Tries --json first, then ParseSpeechOption. A negative result is a usage error, a positive one
// means a speech option was taken, and zero means the argument is a candidate for the script path.
int RunDuration(std::span<const std::string_view> args) {
  SpeechOptions_Struct options = DefaultSpeechOptions();
  std::string file;
  bool json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
      continue;
    }
    std::string problem;
    const int read = ParseSpeechOption(args, i, options, problem);
    if (read < 0) return UsageError(kDuration, problem);
    if (read > 0) continue;
    // Refuses an unknown argument starting with "--" and any second path. An argument with a
    // single '-' is taken as the path.
    if (args[i].starts_with("--") || !file.empty()) {
      return UsageError(kDuration, "unexpected argument '" + std::string(args[i]) + "'");
    }
    file = args[i];
  }
  if (file.empty()) return UsageError(kDuration, "expected a script");
  if (!LoadSettings()) return kExitFailure;
  TScratchFolder scratch;
  // Loading the script needs the scratch folder, so the command stops if none could be made.
  if (scratch.Path().empty()) {
    std::fprintf(stderr, "vqtts-cli duration: cannot create a scratch folder\n");
    return kExitFailure;
  }
  TScript script;
  if (!LoadScript(file, scratch.Path(), script)) return kExitFailure;

  TReporterSpeechPrompter prompter;
  TSpeechState speech(prompter, SilentSpeechDevice, ProgramFolder(), options.DataFolder);
  if (!SetUpSpeech(speech, options, "duration")) return kExitFailure;
  TInterruptGuard interrupt;
  DurationRequest_Struct request;
  request.Html = script.Html;
  request.Resources = &script.Resources;
  // The progress callback returns false once the interrupt guard has seen an interrupt, which lets
  // MeasureExport stop early.
  request.Progress = [&](int) { return !interrupt.Interrupted(); };
  _ExportDuration_Struct duration;
  const DurationResult result = MeasureExport(speech, request, duration);
  // Any result other than Measured exits with failure, but only Cancelled prints a message here.
  if (result != DurationResult::Measured) {
    if (result == DurationResult::Cancelled) std::fprintf(stderr, "vqtts-cli duration: stopped\n");
    return kExitFailure;
  }
  // --json chooses the JSON output over the table.
  if (json) {
    PrintJson(duration);
  } else {
    PrintTable(duration);
  }
  return kExitOk;
}

}  // namespace

// Adds the single duration command to the table.
void AppendDurationCommands(std::vector<Command>& commands) { commands.push_back(kDuration); }

}  // namespace vqtts::cli
