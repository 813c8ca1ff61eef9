// vqtts-cli export: a whole script to WAV or MP3, and what it says and leaves behind.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

// Standard output alone (standard error dropped), and the exit code.
CliRun RunCliStdout(const std::string& arguments) {
  return test::RunShellCommand(std::string(VQTTS_PROGRAM_DIR) + "/vqtts-cli " + arguments +
                               " 2>/dev/null");
}

// Seconds of a WAV file's samples (22050 Hz, 16-bit mono, 54-byte header).
double WavSeconds(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes) || bytes.size() < 54 || bytes.compare(0, 4, "RIFF") != 0) return -1;
  return static_cast<double>(bytes.size() - 54) / 44100.0;
}

class ExportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteWholeFile("Good morning, everyone.<停顿:1.5秒>Now listen to the dialogue.",
                               folder.Path("script.txt")));
  }
  std::string Quoted(const std::string& name) const { return "'" + folder.Path(name) + "'"; }
  test::TTempFolder folder;
};

TEST_F(ExportCommand, WritesWavOrMp3AndNothingOnStandardOutput) {
  for (const char* name : {"out.WAV", "out.mp3", "no-extension"}) {
    const CliRun quiet = RunCliStdout("export " + Quoted("script.txt") + " " + Quoted(name));
    EXPECT_EQ(quiet.exitCode, 0) << name;
    EXPECT_EQ(quiet.out, "") << name;
  }
  const CliRun told = RunCli("export " + Quoted("script.txt") + " " + Quoted("told.wav"));
  EXPECT_EQ(told.exitCode, 0) << told.out;
  EXPECT_NE(told.out.find("100%"), std::string::npos) << told.out;
  EXPECT_NE(told.out.find("导出成功！"), std::string::npos) << told.out;
  // Speech, 1.5 s of silence, speech, 0.5 s of silence.
  const double seconds = WavSeconds(folder.Path("out.WAV"));
  EXPECT_GT(seconds, 4.0);
  EXPECT_LT(seconds, 12.0);
  std::string mp3;
  ASSERT_TRUE(ReadWholeFile(folder.Path("no-extension"), mp3));
  ASSERT_GT(mp3.size(), 4000u);
  EXPECT_EQ(static_cast<unsigned char>(mp3[0]), 0xFF);
  // Rendered at 32 kbit/s: 4000 bytes a second, as long as the WAV give or take a frame or two.
  EXPECT_NEAR(static_cast<double>(mp3.size()) / 4000.0, seconds, 0.3);
}

TEST_F(ExportCommand, RateVoiceAndVolumeAreApplied) {
  ASSERT_EQ(RunCli("export " + Quoted("script.txt") + " " + Quoted("slow.wav") + " --rate -8").exitCode, 0);
  ASSERT_EQ(RunCli("export " + Quoted("script.txt") + " " + Quoted("fast.wav") + " --rate 8").exitCode, 0);
  EXPECT_GT(WavSeconds(folder.Path("slow.wav")), 1.5 * (WavSeconds(folder.Path("fast.wav")) - 2.0) + 2.0);
  const CliRun kate = RunCli("export " + Quoted("script.txt") + " " + Quoted("kate.wav") +
                             " --voice 'VW KATE' --volume 0");
  EXPECT_EQ(kate.exitCode, 0) << kate.out;
  // Volume 0: speech as silence, so the whole file is zero.
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(folder.Path("kate.wav"), bytes));
  EXPECT_EQ(bytes.find_first_not_of('\0', 54), std::string::npos);
  const CliRun nobody = RunCli("export " + Quoted("script.txt") + " " + Quoted("x.wav") + " --voice Nobody");
  EXPECT_EQ(nobody.exitCode, 1);
  EXPECT_NE(nobody.out.find("no voice 'Nobody'"), std::string::npos) << nobody.out;
  EXPECT_FALSE(FileExists(folder.Path("x.wav")));
}

TEST_F(ExportCommand, FailuresExitNonZeroAndLeaveTheOutputAlone) {
  ASSERT_TRUE(ForceFolders(folder.Path("taken.mp3")));
  const CliRun busy = RunCli("export " + Quoted("script.txt") + " " + Quoted("taken.mp3"));
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_NE(busy.out.find("导出文件是否正被其它程序所占用?"), std::string::npos) << busy.out;
  EXPECT_TRUE(FolderExists(folder.Path("taken.mp3")));

  const CliRun missing = RunCli("export " + Quoted("none.txt") + " " + Quoted("x.wav"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("cannot read"), std::string::npos) << missing.out;

  struct Case {
    const char* arguments;
    const char* says;
  };
  const Case cases[] = {
      {"export", "expected a script and an output file"},
      {"export a.txt", "expected a script and an output file"},
      {"export a.txt b.wav c.wav", "unexpected argument 'c.wav'"},
      {"export a.txt b.wav --rate 11", "--rate takes -10 to 10"},
      {"export a.txt b.wav --volume", "--volume needs a value"},
      {"export a.txt b.wav --loud", "unexpected argument '--loud'"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.arguments;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.out.find("usage: vqtts-cli export"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace vqtts
