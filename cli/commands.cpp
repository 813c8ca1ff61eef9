#include "cli/cli_command.h"

namespace vqtts::cli {

// Commands arrive with the subsystems they drive.
std::span<const Command> Commands() { return {}; }

}  // namespace vqtts::cli
