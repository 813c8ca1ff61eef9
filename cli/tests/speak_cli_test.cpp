// vqtts-cli speak: a whole script read aloud through the (null) sound device, chunk by chunk.

#include <string>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "audio/pcm_format.h"
#include "audio/wav_file.h"
#include "cli/tests/run_cli.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

const std::string kFastNull = "VQTTS_AUDIO=null VQTTS_AUDIO_SPEED=50";

std::string Q(const std::string& path) { return "'" + path + "'"; }

std::string Mark(const std::string& keyword) {
  return "&lt;<span class=\"LM\">" + keyword + "</span>&gt;";
}

class SpeakCommand : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return folder.Path(name); }
  test::TTempFolder folder;
};

TEST_F(SpeakCommand, ReadsSpeechAPauseClipsAndARepeatInOrderFollowingTheWords) {
  // Speech, a pause, a music clip, an original-sound clip with its transcript, a repeat.
  const std::string html = "<P>Good morning." + Mark("停顿:0.3秒") +
                           "<img src=\"/d/SysRes/music.gif\" name=\"musicimg_1\">" +
                           Mark("原声<img src=\"/d/SysRes/audio.gif\" name=\"audioimg_2\">") +
                           "Heard words." + Mark("/原声") + Mark("重复:1 提示=\"Again\"") +
                           "Listen now." + Mark("/重复") + "</P>";
  ASSERT_TRUE(WriteWholeFile(html, P("page.html")));
  ASSERT_TRUE(WriteWavFile(P("music.wav"), std::vector<std::uint8_t>(22050, 1), SystemPcmFormat()));
  ASSERT_TRUE(WriteWavFile(P("voice.wav"), std::vector<std::uint8_t>(30870, 2), SystemPcmFormat()));
  const CliRun build =
      RunCli("build " + Q(P("doc.vqtts")) + " --html " + Q(P("page.html")) +
             " --resource 1=" + Q(P("music.wav")) + " --resource 2=" + Q(P("voice.wav")));
  ASSERT_EQ(build.exitCode, 0) << build.out;

  const CliRun run = RunCli("speak " + Q(P("doc.vqtts")) + " --words", kFastNull);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The document numbers its clips itself; what matters is the order and the transcript. The
  // second pass of the repeat selects the block's words where they are again; the prompt is not
  // in the script, so nothing of it is followed.
  const std::string listen = "    Listen @62\n    now @69\n";
  const std::string expected =
      "[1/7] Good morning.\n    Good @0\n    morning @5\n"
      "[2/7] pause 0.30 s\n"
      "[3/7] clip 2\n"
      "[4/7] clip 1: Heard words.\n    Heard words. @28\n"
      "[5/7] Listen now.\n" +
      listen +
      "[6/7] (prompt) Again\n"
      "[7/7] Listen now.\n" +
      listen;
  EXPECT_EQ(run.out, expected);
}

TEST_F(SpeakCommand, WithoutWordsOnlyTheChunksArePrinted) {
  ASSERT_TRUE(WriteWholeFile("One two.<停顿:0.1秒>Three.", P("script.txt")));
  const CliRun run = RunCli("speak " + Q(P("script.txt")), kFastNull);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "[1/3] One two.\n[2/3] pause 0.10 s\n[3/3] Three.\n");
}

TEST_F(SpeakCommand, AnEmptyScriptReadsNothingAndEnds) {
  ASSERT_TRUE(WriteWholeFile("", P("empty.txt")));
  const CliRun run = RunCli("speak " + Q(P("empty.txt")), kFastNull);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "");
}

TEST_F(SpeakCommand, BadArgumentsAndUnreadableScriptsFail) {
  struct Case {
    std::string arguments;
    int exitCode;
    std::string told;
  };
  const Case cases[] = {
      {"speak", 2, "expected a script"},
      {"speak a.txt b.txt", 2, "unexpected argument 'b.txt'"},
      {"speak a.txt --loud", 2, "unexpected argument '--loud'"},
      {"speak a.txt --rate", 2, "usage:"},
      {"speak " + Q(P("missing.txt")), 1, "cannot read"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.arguments, kFastNull);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << ": " << run.out;
    EXPECT_NE(run.out.find(c.told), std::string::npos) << c.arguments << ": " << run.out;
  }
}

}  // namespace
}  // namespace vqtts
