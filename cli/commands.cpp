#include <array>

#include "cli/cli_command.h"

namespace vqtts::cli {

const Command& UpdateCommand();

// Commands arrive with the subsystems they drive.
std::span<const Command> Commands() {
  static const std::array<Command, 1> kCommands = {UpdateCommand()};
  return kCommands;
}

}  // namespace vqtts::cli
