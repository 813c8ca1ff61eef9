/*
 * Builds the program's command table once: each topic file appends its Command entries, and
 * Commands returns a view of a function-local static vector. The order of the Append calls is the
 * order --help lists the commands in.
 */
#include "cli/cli_command.h"

#include <vector>

namespace vqtts::cli {

// Each topic's file adds its commands.
void AppendAudioCommands(std::vector<Command>& commands);
void AppendDocumentCommands(std::vector<Command>& commands);
void AppendDurationCommands(std::vector<Command>& commands);
void AppendExportCommands(std::vector<Command>& commands);
void AppendReadAloudCommands(std::vector<Command>& commands);
void AppendPackageCommands(std::vector<Command>& commands);
void AppendScriptCommands(std::vector<Command>& commands);
void AppendSoundCommands(std::vector<Command>& commands);
void AppendUpdateCommands(std::vector<Command>& commands);
void AppendSpeechCommands(std::vector<Command>& commands);

std::span<const Command> Commands() {
  // The static is initialized only on the first call, so later calls append nothing again, and the
  // returned span stays valid for the rest of the program.
  static const std::vector<Command> all = [] {
    std::vector<Command> commands;
    AppendDocumentCommands(commands);
    AppendPackageCommands(commands);
    AppendAudioCommands(commands);
    AppendScriptCommands(commands);
    AppendExportCommands(commands);
    AppendDurationCommands(commands);
    AppendSoundCommands(commands);
    AppendUpdateCommands(commands);
    AppendSpeechCommands(commands);
    AppendReadAloudCommands(commands);
    return commands;
  }();
  return all;
}

}  // namespace vqtts::cli
