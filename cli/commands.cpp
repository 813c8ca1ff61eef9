#include "cli/cli_command.h"
#include "cli/speech_commands.h"

namespace vqtts::cli {

std::span<const Command> Commands() {
  static const Command kCommands[] = {VoicesCommand()};
  return kCommands;
}

}  // namespace vqtts::cli
