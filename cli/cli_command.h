#pragma once
// The subcommands of vqtts-cli. Each reads its own arguments, prints its usage and returns 2 on
// bad ones, reports failures on standard error and returns its exit code.

#include <span>
#include <string_view>

namespace vqtts::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Command {
  std::string_view name;
  std::string_view usage;    // the arguments after the name
  std::string_view summary;  // one line for --help
  int (*run)(std::span<const std::string_view> args);
};

// Every command of the program, in the order --help lists them.
std::span<const Command> Commands();

// Prints "usage: vqtts-cli NAME USAGE" for a command to standard error; returns kExitUsage.
int UsageError(const Command& command, std::string_view problem = {});

// Loads the program folder's settings; false (with the reason on standard error) when they are
// missing or malformed. Commands that read or write our files call it first.
bool LoadSettings();

}  // namespace vqtts::cli
