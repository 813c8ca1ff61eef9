#pragma once
// Runs the built vqtts-cli with arguments (passed through the shell; quote them) and collects
// its exit code and its standard output and error together.

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace vqtts::test {

struct CliRun {
  int exitCode = -1;
  std::string out;
};

// Runs a shell command line and collects its standard output and exit code.
inline CliRun RunShellCommand(const std::string& command) {
  CliRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// vqtts-cli with arguments, standard error mixed into the output.
inline CliRun RunCli(const std::string& arguments, const std::string& environment = {}) {
  return RunShellCommand(environment + " " + std::string(VQTTS_PROGRAM_DIR) + "/vqtts-cli " +
                         arguments + " 2>&1");
}

}  // namespace vqtts::test
