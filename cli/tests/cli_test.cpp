/*
 * Runs the real program to check that --help and --version exit 0 with the usage line or the exact
 * version text. It also checks that no arguments, an unknown option or command, or an empty
 * command word exit 2 and print the usage.
 */
#include <gtest/gtest.h>

#include "cli/tests/run_cli.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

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
}  // namespace vqtts
