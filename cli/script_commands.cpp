// vqtts-cli chunks, paper and mw: the script's play chunks, its test paper and its M/W dialogue
// recognition, from a document or an old plain-text script.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "Common/file_utils.h"
#include "editor/dialogue.h"
#include "editor/document_resources.h"
#include "editor/html_text.h"
#include "editor/markup.h"
#include "editor/paper_export.h"
#include "speech/segmenter.h"
#include "storage/document_container.h"
#include "storage/plain_text_document.h"
#include "cli/cli_command.h"
#include "cli/scratch_folder.h"
#include "cli/script_input.h"

namespace vqtts::cli {
namespace {

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

int RunChunks(std::span<const std::string_view> args);
int RunPaper(std::span<const std::string_view> args);
int RunMw(std::span<const std::string_view> args);

const Command kChunks{"chunks", "DOC|TXT",
                      "print a script's play chunks as JSON Lines (kind, text, pause_ms, tracked, repeat_starts)",
                      RunChunks};
const Command kPaper{"paper", "DOC OUT.doc|OUT.htm",
                     "split a script into test paper, answers and listening script (Word or HTML)",
                     RunPaper};
const Command kMw{"mw", "DOC OUT.vqtts", "turn M:/W:/Q: dialogue lines into voice marks", RunMw};

int RunChunks(std::span<const std::string_view> args) {
  if (args.size() != 1) return UsageError(kChunks, "expected one script");
  if (!LoadSettings()) return kExitFailure;
  TScratchFolder scratch;
  TScript script;
  if (!LoadScript(std::string(args[0]), scratch.Path(), script)) return kExitFailure;

  // Every voice counts as installed until the speech engine's voice catalogue exists.
  TPlayChunkList chunks;
  // The segmenter turns the HTML into play chunks, told that every voice is present and which
  // resources the script holds.
  TSegmenter segmenter(chunks, AllVoicesPresent(), script.HasResource());
  segmenter.Segment(script.Html);
  std::string out;
  // Each chunk is written at once as one JSON object on its own line, in list order.
  for (int i = 0; i < chunks.Count(); ++i) {
    const _PlayChunk_Struct& chunk = *chunks.Item(i);
    out = "{\"kind\":" + std::to_string(chunk.Kind) + ",\"text\":";
    AppendJsonString(out, WideToUtf8(chunk.Text));
    out += ",\"pause_ms\":" + std::to_string(chunk.PauseMs) +
           ",\"tracked\":" + std::to_string(chunk.Tracked) + ",\"repeat_starts\":";
    AppendJsonString(out, chunk.RepeatStarts);
    out += "}\n";
    std::fputs(out.c_str(), stdout);
  }
  // Truncation is only a warning; the exit code depends solely on flushing standard output.
  if (segmenter.Truncated()) {
    std::fprintf(stderr, "vqtts-cli chunks: repeats nested or repeated too often; some passes were left out\n");
  }
  // A flush that fails, for example on a closed pipe or a full disk, makes the command fail.
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

int RunPaper(std::span<const std::string_view> args) {
  if (args.size() != 2) return UsageError(kPaper, "expected a script and an output file");
  if (!LoadSettings()) return kExitFailure;
  TScratchFolder scratch;
  if (scratch.Path().empty()) {
    std::fprintf(stderr, "vqtts-cli paper: cannot create a scratch folder\n");
    return kExitFailure;
  }
  TScript script;
  if (!LoadScript(std::string(args[0]), scratch.Path(), script)) return kExitFailure;

  TPaperExportSettings settings;
  settings.SystemResourceFolder = SystemResourceFolder();
  // Paper export works under "paper" appended to the scratch path.
  settings.ScratchFolder = scratch.Path() + "paper";
  settings.HasResource = script.HasResource();
  const std::string target(args[1]);
  const TPaperExportResult result = ExportPaper(script.Html, target, settings);
  if (!result.Ok) return kExitFailure;
  // The path actually written is printed, and it can differ from the one asked for.
  std::printf("%s\n", result.Output.c_str());
  // A Word document that fell back to HTML is written, but is not what was asked for.
  const std::u16string wide = Utf8ToWide(target);
  // The ".doc" test runs on the wide form of the target. Asking for a.doc and getting a.htm prints
  // a.htm and exits with kExitFailure, while asking for an HTML file succeeds.
  const bool wantedWord = EndsWithNoCase(wide, u".doc");
  return wantedWord && result.Output != target ? kExitFailure : kExitOk;
}

int RunMw(std::span<const std::string_view> args) {
  if (args.size() != 2) return UsageError(kMw, "expected a script and an output document");
  if (!LoadSettings()) return kExitFailure;
  TScratchFolder scratch;
  TScript script;
  if (!LoadScript(std::string(args[0]), scratch.Path(), script)) return kExitFailure;

  TMarkTransList rules;
  // The speaker rules are built fresh and applied to the script's HTML in place.
  BuildSpeakerRules(rules);
  // Finding no dialogue is only a notice: the script is still saved to the target.
  if (!RecognizeDialogue(rules, script.Html)) {
    std::fprintf(stderr, "vqtts-cli mw: no M:, W:, F: or Q: in the script; it is saved unchanged\n");
  }
  const std::string target(args[1]);
  // The resources the script was loaded with save it, HTML included, to the target path.
  if (!script.Resources.SaveToFile(script.Html, target)) {
    std::fprintf(stderr, "vqtts-cli mw: cannot save %s: %s\n", target.c_str(),
                 script.Resources.LastError.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

void AppendScriptCommands(std::vector<Command>& commands) {
  commands.push_back(kChunks);
  commands.push_back(kPaper);
  commands.push_back(kMw);
}

}  // namespace vqtts::cli
