// vqtts-cli compress: a document's PCM clips re-encoded as MP3.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/file_utils.h"
#include "audio/clip_compression.h"
#include "audio/pcm_format.h"
#include "cli/cli_command.h"
#include "cli/scratch_folder.h"
#include "storage/document_container.h"

namespace vqtts::cli {
namespace {

// Tally of the PCM clips, taken before compression so the report can say how many clips and bytes
// were re-encoded.
struct ClipCount {
  int pcm = 0;
  std::size_t bytes = 0;
};

// Counts resources whose encoding name is a WAV name and whose data is non-empty. Null items and
// empty clips are skipped.
ClipCount CountPcmClips(const TVQTTSRes& document) {
  ClipCount count;
  for (int i = 0; i < document.Resources().Count(); ++i) {
    const ResLink_Struct* clip = document.Resources().Item(i);
    if (clip != nullptr && IsWavEncodingName(clip->EncodeName) && !clip->Data.empty()) {
      ++count.pcm;
      count.bytes += clip->Data.size();
    }
  }
  return count;
}

int RunCompress(std::span<const std::string_view> args);
const Command kCompress{"compress", "DOC [OUT]",
                        "re-encode the document's WAV clips as MP3 (lossy), into OUT or in place",
                        &RunCompress};

int RunCompress(std::span<const std::string_view> args) {
  // Takes one or two positional arguments, and any argument starting with '-' is refused.
  if (args.empty() || args.size() > 2) return UsageError(kCompress);
  for (const std::string_view arg : args) {
    if (arg.starts_with("-")) return UsageError(kCompress, "unexpected option " + std::string(arg));
  }
  if (!LoadSettings()) return kExitFailure;
  const std::string in(args[0]);
  // Without OUT, the document is saved back over the file it was read from.
  const std::string out(args.size() == 2 ? args[1] : args[0]);
  TScratchFolder scratch;
  TVQTTSRes document;
  std::u16string html;
  // An empty scratch path means no scratch folder could be made, and loading is not tried.
  if (scratch.Path().empty() ||
      !document.LoadFromFile(in, SystemResourceFolder(), scratch.Path(), html)) {
    std::fprintf(stderr, "vqtts-cli compress: %s cannot be read as a document: %s\n", in.c_str(),
                 document.LastError.c_str());
    return kExitFailure;
  }
  const ClipCount before = CountPcmClips(document);
  std::fprintf(stderr,
               "MP3 is lossy: every run over clips edited since lowers "
               "their quality again.\n");
  // Any result other than Done fails before anything is saved, so the input file stays untouched.
  if (CompressDocumentClips(document, false) != ClipCompressionResult::Done) return kExitFailure;
  std::size_t after = 0;
  // Sums the sizes of every MP3 clip after the run, including clips that were MP3 before it.
  for (int i = 0; i < document.Resources().Count(); ++i) {
    const ResLink_Struct* clip = document.Resources().Item(i);
    if (clip != nullptr && IsMp3EncodingName(clip->EncodeName)) after += clip->Data.size();
  }
  if (!document.SaveToFile(html, out)) {
    std::fprintf(stderr, "vqtts-cli compress: cannot save %s: %s\n", out.c_str(),
                 document.LastError.c_str());
    return kExitFailure;
  }
  std::printf(
      "%d clip(s) compressed (%zu bytes of PCM); MP3 clips now hold "
      "%zu bytes; saved %s\n",
      before.pcm, before.bytes, after, out.c_str());
  return kExitOk;
}

}  // namespace

// Adds the single compress command to the table.
void AppendAudioCommands(std::vector<Command>& commands) { commands.push_back(kCompress); }

}  // namespace vqtts::cli
