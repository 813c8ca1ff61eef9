// vqtts-cli export: a whole script to WAV or MP3, and what it says and leaves behind.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/text_codec.h"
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

// The speech diagnostic log beside the program: what was appended to it since the last call.
class TErrLog {
 public:
  TErrLog() { Read(); }
  std::string Added() {
    const std::string before = m_text;
    Read();
    return m_text.size() >= before.size() ? m_text.substr(before.size()) : m_text;
  }

 private:
  void Read() {
    m_text.clear();
    ReadWholeFile(std::string(VQTTS_PROGRAM_DIR) + "/ErrLog.txt", m_text);
  }
  std::string m_text;
};

// A passage the engine refuses (two turns nested, as M/W recognition once wrote them) stops the
// export with the reading's message naming it; the previous output stays, the exit code says so.
TEST_F(ExportCommand, ARefusedPassageStopsTheExportAndKeepsTheOldFile) {
  ASSERT_TRUE(WriteWholeFile(
      "Good morning.<停顿:0.5秒><男>Do you want some tea? <女>Yes, please.</男></女>Thank you.",
      folder.Path("nested.txt")));
  TErrLog log;
  for (const char* name : {"kept.wav", "kept.mp3"}) {
    ASSERT_TRUE(WriteWholeFile("the previous export", folder.Path(name)));
    const CliRun run = RunCli("export " + Quoted("nested.txt") + " " + Quoted(name));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("存在语音库损坏或错误标记（标记不允许嵌套）!\n语段：“Do you want some "
                           "tea? Yes, please. Thank…”\n提示: 音频导出失败！"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("导出成功"), std::string::npos) << run.out;
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(folder.Path(name), kept));
    EXPECT_EQ(kept, "the previous export") << name;
    EXPECT_NE(log.Added().find("Speak refused: SAPI XML refused at character 66: unknown element "
                               "<女> in \"Do you want some tea? Yes, please. Thank…\""),
              std::string::npos);
  }
}

// espeak-ng prints "No envelope" for long Mandarin clauses with its cmn voice: that goes to the
// log, and the progress bar stays whole.
TEST_F(ExportCommand, TheSynthesisersOwnDiagnosticsGoToTheLog) {
  ASSERT_TRUE(WriteWholeFile("[VW Liang]\nVoice=cmn\n", folder.Path("Voices.ini")));
  std::u32string clause;
  for (char32_t c = 0x4EE3; c < 0x4EE3 + 169; ++c) clause += c;
  std::string utf8;
  for (const char32_t c : clause) AppendUtf8(utf8, c);
  ASSERT_TRUE(WriteWholeFile("<中男>" + utf8 + "</中男>", folder.Path("long.txt")));
  TErrLog log;
  const CliRun run =
      RunCli("export " + Quoted("long.txt") + " " + Quoted("long.wav") + " --data " + Quoted(""));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("envelope"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("100% 语段导出进度："), std::string::npos) << run.out;
  EXPECT_NE(log.Added().find("No envelope\r\n"), std::string::npos);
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
