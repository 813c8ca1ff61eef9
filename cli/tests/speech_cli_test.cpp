#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

TEST(VoicesCommand, ListsTheCatalogueAndItsMapping) {
  test::TTempFolder data;
  const CliRun defaults = RunCli("voices --data '" + data.Path() + "'");
  EXPECT_EQ(defaults.exitCode, 0) << defaults.out;
  for (const char* expected : {"VW PAUL", "美语 男声", "VW KATE", "en-us+f3", "VW Liang", "VW LILY", "中文 女声",
                               "Latin text: en-us+f2", "absent, defaults"}) {
    EXPECT_NE(defaults.out.find(expected), std::string::npos) << expected << "\n" << defaults.out;
  }
  ASSERT_TRUE(WriteWholeFile("[VW PAUL]\nInstalled=0\n[VW KATE]\nInstalled=0\n[VW Liang]\nInstalled=0\n"
                             "[Lab Voice]\nVoice=zz-none\n",
                             data.Path("Voices.ini")));
  const CliRun onlyLily = RunCli("voices --data '" + data.Path() + "'");
  EXPECT_EQ(onlyLily.exitCode, 0) << onlyLily.out;
  EXPECT_EQ(onlyLily.out.find("VW PAUL"), std::string::npos) << onlyLily.out;
  EXPECT_NE(onlyLily.out.find("VW LILY"), std::string::npos) << onlyLily.out;
  EXPECT_NE(onlyLily.out.find("(not offered)"), std::string::npos) << onlyLily.out;
  EXPECT_NE(onlyLily.out.find("unavailable: espeak-ng has no voice 'zz-none'"), std::string::npos) << onlyLily.out;
}

TEST(VoicesCommand, NoSynthesiserData) {
  test::TTempFolder espeakHome;
  ASSERT_TRUE(ForceFolders(espeakHome.Path("espeak-ng-data")));
  const CliRun run = RunCli("voices", "ESPEAK_DATA_PATH='" + espeakHome.Path() + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("espeak-ng cannot start"), std::string::npos) << run.out;
}

TEST(VoicesCommand, BadArguments) {
  const CliRun run = RunCli("voices --bogus");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.out.find("usage: vqtts-cli voices"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vqtts
