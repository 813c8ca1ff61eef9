// vqtts-cli export --subtitles and vqtts-cli duration: the timed script beside the audio, and a
// duration that is the exported file's length to the sample.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

CliRun RunCliStdout(const std::string& arguments) {
  return test::RunShellCommand(std::string(VQTTS_PROGRAM_DIR) + "/vqtts-cli " + arguments +
                               " 2>/dev/null");
}

class TimedScriptCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        WriteWholeFile("Section one. Good morning.<停顿:6秒>Section two.<试题>1. Why?</试题>"
                       "<重复:1 提示=Listen again.>Where is the library?</重复>The end.",
                       folder.Path("script.txt")));
  }
  std::string Quoted(const std::string& name) const { return "'" + folder.Path(name) + "'"; }
  test::TTempFolder folder;
};

// Run in processes of their own, as a teacher runs them, the duration and the export agree to
// the sample.
TEST_F(TimedScriptCommands, TheDurationIsTheExportedFilesLengthToTheSample) {
  const CliRun duration = RunCliStdout("duration " + Quoted("script.txt") + " --json");
  ASSERT_EQ(duration.exitCode, 0) << duration.out;
  std::smatch total;
  ASSERT_TRUE(std::regex_search(duration.out, total, std::regex(R"(^\{"samples": (\d+),)")))
      << duration.out;
  const CliRun exported = RunCli("export " + Quoted("script.txt") + " " + Quoted("out.wav"));
  ASSERT_EQ(exported.exitCode, 0) << exported.out;
  std::string wav;
  ASSERT_TRUE(ReadWholeFile(folder.Path("out.wav"), wav));
  EXPECT_EQ(std::stoull(total[1]), (wav.size() - 54) / 2);
  // Two sections: up to the end of the long pause, and from "Section two." on; their samples
  // add up to the total.
  const std::regex section(
      R"re(\{"title": "([^"]*)", "start_samples": (\d+), "samples": (\d+),)re");
  std::vector<std::string> titles;
  unsigned long long sum = 0;
  for (std::sregex_iterator it(duration.out.begin(), duration.out.end(), section), end; it != end;
       ++it) {
    titles.push_back((*it)[1]);
    EXPECT_EQ(std::stoull((*it)[2]), sum);
    sum += std::stoull((*it)[3]);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Section one. Good…", "Section two.",
                                              "Where is the library?"}));
  EXPECT_EQ(sum, std::stoull(total[1]));

  const CliRun table = RunCliStdout("duration " + Quoted("script.txt"));
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_TRUE(table.out.starts_with("total 00:")) << table.out;
  EXPECT_NE(table.out.find("  2  00:0"), std::string::npos) << table.out;
}

TEST_F(TimedScriptCommands, SubtitlesAreWrittenBesideTheAudio) {
  struct Case {
    const char* format;
    const char* audio;
    const char* script;
    const char* opening;
  };
  // An MP3 file's times are late by the decoders' delay (1105 samples, 50 ms).
  const Case cases[] = {
      {"srt", "test.wav", "test.srt", "1\n00:00:00,000 --> 00:00:0"},
      {"VTT", "test.mp3", "test.vtt", "WEBVTT\n\n00:00:00.050 --> 00:00:0"},
      {"lrc", "noext", "noext.lrc", "[length: 00:"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCliStdout("export " + Quoted("script.txt") + " " + Quoted(c.audio) +
                                    " --subtitles " + c.format);
    ASSERT_EQ(run.exitCode, 0) << c.format;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(folder.Path(c.script), text)) << c.script;
    EXPECT_TRUE(text.starts_with(c.opening)) << text;
    // The prompt between the two passes, and the passage once per pass; no question.
    EXPECT_NE(text.find("Listen again."), std::string::npos) << text;
    EXPECT_NE(text.find("Where is the library?"), text.rfind("Where is the library?")) << text;
    EXPECT_EQ(text.find("Why?"), std::string::npos) << text;
  }
  const CliRun wrong =
      RunCli("export " + Quoted("script.txt") + " " + Quoted("x.wav") + " --subtitles ass");
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.out.find("--subtitles takes srt, vtt or lrc"), std::string::npos) << wrong.out;
  EXPECT_FALSE(FileExists(folder.Path("x.wav")));
}

TEST_F(TimedScriptCommands, DurationArguments) {
  EXPECT_EQ(RunCli("duration").exitCode, 2);
  EXPECT_EQ(RunCli("duration " + Quoted("script.txt") + " --wrong").exitCode, 2);
  EXPECT_EQ(RunCli("duration " + Quoted("missing.vqtts")).exitCode, 1);
}

}  // namespace
}  // namespace vqtts
