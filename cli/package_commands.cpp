// vqtts-cli pack and unpack: compressed packages (".zid").

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "cli/cli_command.h"
#include "cli/scratch_folder.h"
#include "storage/package.h"

namespace vqtts::cli {
namespace {

int RunPack(std::span<const std::string_view> args);
// The usage text holds the option help that 'pack --help' prints through main.
const Command kPack{"pack",
                    "FOLDER OUT.zid [--level N] [--password P]\n"
                    "  --level N     0 stores, 1-3 zlib, 4-6 bzip2, 7-9 xz\n"
                    "  --password P  seals the compressed data with P; the package keeps P itself,\n"
                    "                since VQTTS unpacks packages without asking, so anyone with\n"
                    "                the package can read it: the password does not protect it",
                    "pack every file under FOLDER into a package", &RunPack};

int RunPack(std::span<const std::string_view> args) {
  std::vector<std::string> positional;
  PackageOptions_Struct options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Both options consume the next argument as their value, so a trailing option with nothing
    // after it is a usage error.
    if (arg == "--level" || arg == "--password") {
      if (i + 1 >= args.size()) return UsageError(kPack, std::string(arg) + " needs a value");
      const std::string value(args[++i]);
      if (arg == "--password") {
        options.Password = value;
        continue;
      }
      // The level must be a single digit: "10" and "" are rejected, and "7" gives Level 7.
      if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
        return UsageError(kPack, "--level is 0 to 9");
      }
      options.Level = value[0] - '0';
    } else if (arg.starts_with("-")) {
      return UsageError(kPack, "unknown option " + std::string(arg));
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 2) return UsageError(kPack, "FOLDER and OUT.zid are needed");
  if (!LoadSettings()) return kExitFailure;

  std::vector<PackageItem_Struct> items;
  std::string error;
  if (!CollectPackageItems(positional[0], items, error)) {
    std::fprintf(stderr, "vqtts-cli pack: %s\n", error.c_str());
    return kExitFailure;
  }
  // WritePackage reports each item's index as it is written; for Folder "sub\" and FileName
  // "a.wav" as item 3 of 10, the line is "[3/10] sub/a.wav", backslashes shown as '/'.
  const bool packed = WritePackage(positional[1], items, options, error, [&](int index) {
    const PackageItem_Struct& item = items[static_cast<std::size_t>(index)];
    std::string shown = item.Folder + item.FileName;
    for (char& c : shown) c = c == '\\' ? '/' : c;
    std::fprintf(stderr, "[%d/%zu] %s\n", index + 1, items.size(), shown.c_str());
  });
  if (!packed) {
    std::fprintf(stderr, "vqtts-cli pack: %s\n", error.c_str());
    return kExitFailure;
  }
  std::fprintf(stderr, "%zu files packed into %s\n", items.size(), positional[1].c_str());
  return kExitOk;
}

int RunUnpack(std::span<const std::string_view> args);
const Command kUnpack{"unpack", "PACKAGE DIR", "extract every file of a package into DIR",
                      &RunUnpack};

int RunUnpack(std::span<const std::string_view> args) {
  // Exactly two arguments, neither starting with '-'; anything else prints just the usage line.
  if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-")) {
    return UsageError(kUnpack);
  }
  if (!LoadSettings()) return kExitFailure;
  const std::string path(args[0]), root(args[1]);
  FCompFileData_Struct package;
  if (!OpenPackage(package, path)) {
    std::fprintf(stderr, "vqtts-cli unpack: %s\n", package.LastError.c_str());
    return kExitFailure;
  }
  // The target folder is created before any entry is extracted into it.
  if (!ForceFolders(root)) {
    std::fprintf(stderr, "vqtts-cli unpack: cannot create %s\n", root.c_str());
    return kExitFailure;
  }
  const TScratchFolder scratchFolder;
  const std::string& scratch = scratchFolder.Path();
  if (scratch.empty()) {
    std::fprintf(stderr, "vqtts-cli unpack: no scratch folder\n");
    return kExitFailure;
  }
  // The per-entry percentage is redrawn with '\r' only on a terminal, so output redirected to a
  // file gets one line per entry instead of a stream of redraws.
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  const int count = EntryCount(package);
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    std::string name;
    // Entry names are stored in GBK and converted to UTF-8 for display.
    GbkToUtf8(Entry(package, i)->FileName, name);
    std::fprintf(stderr, "[%d/%d] %s", i + 1, count, name.c_str());
    package.Progress = [&](int percent) {
      if (terminal) std::fprintf(stderr, "\r[%d/%d] %s %3d%%", i + 1, count, name.c_str(), percent);
      return true;
    };
    std::string target;
    const bool ok = ExtractEntry(package, i, root, scratch, target);
    std::fprintf(stderr, "\n");
    // A failed entry is counted and reported, and the loop carries on with the next one; the
    // message names the target path when ExtractEntry set one.
    if (!ok) {
      ++failed;
      std::fprintf(stderr, "failed: %s: %s\n", target.empty() ? name.c_str() : target.c_str(),
                   package.LastError.c_str());
    }
  }
  std::fprintf(stderr, "%d of %d files extracted into %s\n", count - failed, count, root.c_str());
  // One failure makes the whole command fail, although the other files stay extracted.
  return failed > 0 ? kExitFailure : kExitOk;
}

}  // namespace

void AppendPackageCommands(std::vector<Command>& commands) {
  commands.push_back(kPack);
  commands.push_back(kUnpack);
}

}  // namespace vqtts::cli
