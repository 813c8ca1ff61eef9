// vqtts-cli info, build and upgrade: documents without a window.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Common/date_time.h"
#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "cli/audio_input.h"
#include "cli/cli_command.h"
#include "cli/scratch_folder.h"
#include "editor/html_text.h"
#include "editor/markup.h"
#include "storage/document_container.h"
#include "storage/html_elements.h"
#include "storage/plain_text_document.h"

namespace vqtts::cli {
namespace {

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          // Only bytes 0x00 to 0x1F reach this point, so the printed value is never negative.
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Lowercases byte by byte through unsigned char, so bytes above 0x7F never reach tolower as
// negative values. It serves the case-blind extension checks.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// ---- info ----

int RunInfo(std::span<const std::string_view> args);
const Command kInfo{"info", "DOC [--json]",
                    "show a document's head, save count and resources", &RunInfo};

// Takes one path and an optional --json. A second path, or any other argument starting with '-',
// is a usage error.
int RunInfo(std::span<const std::string_view> args) {
  std::string path;
  bool json = false;
  for (const std::string_view arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (arg.starts_with("-") || !path.empty()) {
      return UsageError(kInfo, "unexpected argument " + std::string(arg));
    } else {
      path = arg;
    }
  }
  if (path.empty()) return UsageError(kInfo, "no document given");
  if (!LoadSettings()) return kExitFailure;

  TScratchFolder scratch;
  TVQTTSRes document;
  std::u16string html;
  if (!document.LoadFromFile(path, SystemResourceFolder(), scratch.Path(), html)) {
    std::fprintf(stderr, "vqtts-cli info: %s: %s\n", path.c_str(), document.LastError.c_str());
    return kExitFailure;
  }
  DataFileVersion_Struct trailer;
  // A document without a version trailer still loads. JSON then reports save_count 0 and
  // last_saved null, and the table prints a note instead.
  const bool hasTrailer = ReadVersionOfFile(path, trailer);
  const std::string lastSaved =
      hasTrailer ? FormatDateTime("yyyy-mm-dd hh:nn:ss", trailer.LastSaved) : "";
  const ObjectList<ResLink_Struct>& resources = document.Resources();

  if (json) {
    // Text that UTF-8 cannot carry (a lone surrogate) comes out as U+FFFD, never cut short.
    const std::string utf8 = WideToUtf8(html);
    // Builds the JSON object: save_count, last_saved, a resources array of id, encoding and size,
    // then the HTML.
    std::string out = "{\"save_count\":" + std::to_string(hasTrailer ? trailer.SaveCount : 0) +
                      ",\"last_saved\":" + (hasTrailer ? JsonString(lastSaved) : "null") +
                      ",\"resources\":[";
    for (int i = 0; i < resources.Count(); ++i) {
      const ResLink_Struct& r = *resources.Item(i);
      out += (i > 0 ? "," : "") + std::string("{\"id\":") + std::to_string(r.ResId) +
             ",\"encoding\":" + JsonString(r.EncodeName) +
             ",\"size\":" + std::to_string(r.Data.size()) + "}";
    }
    out += "],\"html\":" + JsonString(utf8) + "}\n";
    std::fputs(out.c_str(), stdout);
    return kExitOk;
  }
  std::printf("file:       %s\n", path.c_str());
  std::printf("head:       %s version %.1f, created %s\n", document.Tag.c_str(),
              static_cast<double>(document.StoredVersion),
              FormatDateTime("yyyy-mm-dd hh:nn:ss", document.Created).c_str());
  if (hasTrailer) {
    std::printf("save count: %d\nlast saved: %s\n", trailer.SaveCount, lastSaved.c_str());
  } else {
    std::printf("save count: (no version trailer)\n");
  }
  std::printf("resources:  %d\n", resources.Count());
  for (int i = 0; i < resources.Count(); ++i) {
    const ResLink_Struct& r = *resources.Item(i);
    // An empty encoding name is shown as raw PCM.
    std::printf("  %4d  %-12s %zu bytes\n", r.ResId, r.EncodeName.empty() ? "(raw PCM)" : r.EncodeName.c_str(),
                r.Data.size());
  }
  return kExitOk;
}

// ---- build ----

int RunBuild(std::span<const std::string_view> args);
const Command kBuild{"build", "OUT.vqtts --html FILE [--resource N=FILE]...",
                     "make a document from editor HTML and clip or picture files", &RunBuild};

// --html and --resource each consume the next argument. Any other argument not starting with '-'
// is the single OUT.
int RunBuild(std::span<const std::string_view> args) {
  std::string out, htmlPath;
  std::map<int, std::string> resources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--html" || arg == "--resource") {
      if (i + 1 >= args.size()) return UsageError(kBuild, std::string(arg) + " needs a value");
      const std::string_view value = args[++i];
      if (arg == "--html") {
        htmlPath = value;
        continue;
      }
      const std::size_t eq = value.find('=');
      // The number is the text before the first '='. Without an '=' it is empty, which the check
      // below refuses.
      const std::string number(value.substr(0, eq == std::string_view::npos ? 0 : eq));
      char* end = nullptr;
      const long n = std::strtol(number.c_str(), &end, 10);
      // Requires an '=', digits only (strtol stops at the end of the string), 1 <= N <= INT32_MAX,
      // and a file name after the '='. "3=a.wav" passes; "0=a.wav", "3x=a.wav" and "3=" fail.
      if (eq == std::string_view::npos || number.empty() || *end != '\0' || n < 1 ||
          n > INT32_MAX || eq + 1 == value.size()) {
        return UsageError(kBuild, "--resource wants N=FILE with N at least 1");
      }
      // Extensions are compared lowercased, so "A.WAV" is accepted, and .jpeg is accepted beside
      // .jpg.
      const std::string lower = Lower(std::string(value.substr(eq + 1)));
      if (!lower.ends_with(".wav") && !lower.ends_with(".mp3") && !lower.ends_with(".bmp") &&
          !lower.ends_with(".gif") && !lower.ends_with(".jpg") && !lower.ends_with(".jpeg")) {
        return UsageError(kBuild, "resources are .wav, .mp3, .bmp, .gif or .jpg files");
      }
      // Keying the map by id refuses duplicates, and the load loop then visits ids in ascending
      // order.
      if (!resources.emplace(static_cast<int>(n), std::string(value.substr(eq + 1))).second) {
        return UsageError(kBuild, "resource " + number + " given twice");
      }
    } else if (arg.starts_with("-") || !out.empty()) {
      return UsageError(kBuild, "unexpected argument " + std::string(arg));
    } else {
      out = arg;
    }
  }
  if (out.empty() || htmlPath.empty()) return UsageError(kBuild, "OUT and --html are needed");
  if (!LoadSettings()) return kExitFailure;

  std::string bytes, error;
  std::u16string html;
  // The HTML is read up to kMaxPlainTextBytes and then decoded, and either failure leaves its
  // reason in error.
  if (!ReadWholeFile(htmlPath, bytes, kMaxPlainTextBytes, &error) ||
      !DecodePlainText(bytes, html, error)) {
    std::fprintf(stderr, "vqtts-cli build: cannot read %s: %s\n", htmlPath.c_str(), error.c_str());
    return kExitFailure;
  }
  TVQTTSRes document;
  // Resources load in id order, and the first file that fails stops the command before anything is
  // saved.
  for (const auto& [id, file] : resources) {
    auto resource = std::make_unique<ResLink_Struct>();
    const std::string lower = Lower(file);
    bool ok = true;
    if (lower.ends_with(".wav")) {
      resource->EncodeName = kClipPcm;
      std::string notice;
      ok = ReadWavAsClip(file, resource->Data, error, notice);
      if (!notice.empty()) std::fprintf(stderr, "vqtts-cli build: %s\n", notice.c_str());
    } else if (lower.ends_with(".mp3")) {
      resource->EncodeName = kClipMp3;
      ok = ReadMp3Clip(file, resource->Data, error);
    } else {
      // Any other accepted extension is a picture; .jpg and .jpeg both map to kPictureJpg.
      resource->EncodeName = lower.ends_with(".bmp")   ? kPictureBmp
                             : lower.ends_with(".gif") ? kPictureGif
                                                       : kPictureJpg;
      std::string picture, why;
      ok = ReadWholeFile(file, picture, static_cast<std::size_t>(-1), &why);
      if (!ok) error = "cannot read " + file + ": " + why;
      resource->Data.assign(picture.begin(), picture.end());
    }
    if (!ok) {
      std::fprintf(stderr, "vqtts-cli build: %s\n", error.c_str());
      return kExitFailure;
    }
    // Stores the resource under the number given on the command line.
    document.PutResource(std::move(resource), id);
  }

  // Say what will not make it into the file, so a typing slip does not go unnoticed.
  const std::u16string stored =
      EditorToStoredHtml(html, [&](int id) { return document.HasResource(id); });
  const std::vector<std::u16string> referenced = ReferencedIds(stored);
  for (const auto& [id, file] : resources) {
    const std::string digits = std::to_string(id);
    if (std::find(referenced.begin(), referenced.end(),
                  std::u16string(digits.begin(), digits.end())) == referenced.end()) {
      std::fprintf(stderr, "vqtts-cli build: resource %d (%s) is not used by the HTML; left out\n",
                   id, file.c_str());
    }
  }
  // Saving still happens after warnings about unused resources; only a failed save changes the
  // exit code.
  if (!document.SaveToFile(html, out)) {
    std::fprintf(stderr, "vqtts-cli build: cannot save %s: %s\n", out.c_str(),
                 document.LastError.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

// ---- upgrade ----

int RunUpgrade(std::span<const std::string_view> args);
const Command kUpgrade{"upgrade", "FOLDER",
                       "turn old plain-text .vqtts files under FOLDER into documents", &RunUpgrade};

// Takes exactly one argument, a folder, which may not start with '-'.
int RunUpgrade(std::span<const std::string_view> args) {
  if (args.size() != 1 || args[0].starts_with("-")) return UsageError(kUpgrade);
  const std::string folder(args[0]);
  if (!FolderExists(folder)) {
    std::fprintf(stderr, "vqtts-cli upgrade: no such folder: %s\n", folder.c_str());
    return kExitFailure;
  }
  if (!LoadSettings()) return kExitFailure;
  std::vector<std::string> files;
  FindFiles(folder + "/*.vqtts", files, true);
  TScratchFolder scratch;
  int failed = 0;
  for (const std::string& file : files) {
    std::string error;
    // Each file is handled on its own. A failure is counted and printed, the loop goes on, and any
    // failure makes the exit code 1.
    switch (UpgradeDocumentFile(file, SystemResourceFolder(), scratch.Path(), NormalizeMarks, error)) {
      case UpgradeOutcome::AlreadyDocument: std::printf("%s: already a document\n", file.c_str()); break;
      case UpgradeOutcome::Upgraded: std::printf("%s: upgraded\n", file.c_str()); break;
      case UpgradeOutcome::Failed:
        ++failed;
        std::printf("%s: failed: %s\n", file.c_str(), error.c_str());
        break;
    }
  }
  return failed > 0 ? kExitFailure : kExitOk;
}

}  // namespace

// Adds info, build and upgrade, in that order, to the table.
void AppendDocumentCommands(std::vector<Command>& commands) {
  commands.push_back(kInfo);
  commands.push_back(kBuild);
  commands.push_back(kUpgrade);
}

}  // namespace vqtts::cli
