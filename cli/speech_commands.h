#pragma once
// The speech commands of vqtts-cli.

#include "cli/cli_command.h"

namespace vqtts::cli {

const Command& VoicesCommand();

}  // namespace vqtts::cli
