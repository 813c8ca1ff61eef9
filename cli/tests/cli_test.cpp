#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

struct CliRun {
  int exitCode = -1;
  std::string out;  // standard output and standard error together
};

CliRun RunCli(const std::string& arguments) {
  const std::string command = std::string(VQTTS_PROGRAM_DIR) + "/vqtts-cli " + arguments + " 2>&1";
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

TEST(Cli, HelpAndVersion) {
  const CliRun help = RunCli("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: vqtts-cli"), std::string::npos) << help.out;
  const CliRun version = RunCli("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("vqtts-cli ") + VQTTS_VERSION + "\n");
}

TEST(Cli, BadArgumentsPrintUsageAndExitTwo) {
  for (const char* arguments : {"", "--bogus", "no-such-command", "'' x"}) {
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_NE(run.out.find("usage: vqtts-cli"), std::string::npos) << arguments;
  }
}

}  // namespace
