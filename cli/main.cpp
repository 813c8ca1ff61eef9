// vqtts-cli: the headless front end over the VQTTS core.

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Common/file_utils.h"
#include "Common/settings.h"
#include "Common/version_resource.h"
#include "cli/cli_command.h"

namespace vqtts::cli {
namespace {

// Lists each registered command with its name padded to ten columns; the "commands:" heading
// appears only when at least one command is registered.
void PrintHelp(std::FILE* to) {
  std::fprintf(to,
               "usage: vqtts-cli COMMAND [ARGUMENTS]\n"
               "       vqtts-cli --help | --version\n"
               "\n"
               "VQTTS renders listening-comprehension scripts to audio and test papers.\n");
  if (!Commands().empty()) std::fprintf(to, "\ncommands:\n");
  for (const Command& command : Commands()) {
    std::fprintf(to, "  %-10.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.summary.size()),
                 command.summary.data());
  }
  std::fprintf(to, "\nRun 'vqtts-cli COMMAND --help' for a command's arguments.\n");
}

int PrintVersion() {
  WinVersion_Struct version;
  // The version comes from the running program's own file, so a build without version information
  // fails here instead of printing an empty version.
  if (!ReadWinVersion(ProgramPath(), version)) {
    std::fprintf(stderr, "vqtts-cli: this program carries no version information\n");
    return kExitFailure;
  }
  std::printf("vqtts-cli %s\n", version.FileVersion.c_str());
  return kExitOk;
}

}  // namespace

// Shared by every command's argument checks: an empty problem prints only the usage line, as
// RunUnpack relies on, and the kExitUsage return lets callers return the call directly.
int UsageError(const Command& command, std::string_view problem) {
  if (!problem.empty()) {
    std::fprintf(stderr, "vqtts-cli %.*s: %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(problem.size()), problem.data());
  }
  std::fprintf(stderr, "usage: vqtts-cli %.*s %.*s\n", static_cast<int>(command.name.size()),
               command.name.data(), static_cast<int>(command.usage.size()), command.usage.data());
  return kExitUsage;
}

// The loaded phrases are dropped on return; callers only use whether loading succeeded, and each
// command calls this before its real work so an unreadable settings file stops it with the
// loader's message.
bool LoadSettings() {
  PassPhrases_Struct phrases;
  std::string error;
  if (!LoadPassPhrases(DefaultSettingsPath(), phrases, error)) {
    std::fprintf(stderr, "vqtts-cli: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace vqtts::cli

int main(int argc, char** argv) {
  using namespace vqtts::cli;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // No arguments is a usage error, so help goes to standard error; an asked-for --help goes to
  // standard output with kExitOk.
  if (args.empty()) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintHelp(stdout);
    return kExitOk;
  }
  if (args[0] == "--version") return PrintVersion();
  // Commands are matched by exact name in registration order, and the first match is the only one
  // run.
  for (const Command& command : Commands()) {
    if (command.name != args[0]) continue;
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    // Only a first argument of --help or -h asks for usage; a later one is left to the command.
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
      std::printf("usage: vqtts-cli %.*s %.*s\n", static_cast<int>(command.name.size()),
                  command.name.data(), static_cast<int>(command.usage.size()),
                  command.usage.data());
      return kExitOk;
    }
    // A hostile input can ask for more memory than there is; that ends the command, not the
    // program with an abort.
    try {
      return command.run(rest);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Reached only after a bad_alloc or length_error was caught above.
    std::fprintf(stderr, "vqtts-cli %.*s: not enough memory for this input\n",
                 static_cast<int>(command.name.size()), command.name.data());
    return kExitFailure;
  }
  std::fprintf(stderr, "vqtts-cli: unknown command '%.*s'\n\n", static_cast<int>(args[0].size()),
               args[0].data());
  PrintHelp(stderr);
  return kExitUsage;
}
