// vqtts-cli compress, run as the real program with the real codec driver.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

// Single quotes make the shell pass a path with blanks as one argument.
std::string Q(const std::string& path) { return "'" + path + "'"; }

// Builds a PCM WAV with a 44-byte header: mono, 22050 Hz, 16-bit, byte rate 44100 and block align
// 2. The data is a sine of amplitude 8000 advancing 0.06 radians per sample. ToneWav(44100) is two
// seconds, 88200 data bytes.
std::string ToneWav(int samples) {
  std::string wav = "RIFF";
  auto put32 = [&](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size is the 36 header bytes after this field plus the data.
  put32(36 + static_cast<std::uint32_t>(samples * 2));
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(22050);
  put32(44100);
  put16(2);
  put16(16);
  wav += "data";
  put32(static_cast<std::uint32_t>(samples * 2));
  for (int i = 0; i < samples; ++i)
    put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.06))));
  return wav;
}

class CompressCommand : public testing::Test {
 protected:
  // Each test starts from a document built from a page with two audio images and two clips as
  // resources 1 and 2. The first clip lasts two seconds and the second one second.
  void SetUp() override {
    ASSERT_TRUE(WriteWholeFile(
        "<P>M: listen <img name=\"audioimg_1\"> <img name=\"audioimg_2\"></P>", P("page.html")));
    ASSERT_TRUE(WriteWholeFile(ToneWav(44100), P("a.wav")));
    ASSERT_TRUE(WriteWholeFile(ToneWav(22050), P("b.wav")));
    const CliRun build =
        RunCli("build " + Q(P("doc.vqtts")) + " --html " + Q(P("page.html")) +
               " --resource 1=" + Q(P("a.wav")) + " --resource 2=" + Q(P("b.wav")));
    ASSERT_EQ(build.exitCode, 0) << build.out;
  }
  std::string P(const std::string& name) { return folder.Path(name); }
  test::TTempFolder folder;
};

TEST_F(CompressCommand, CompressesIntoANewDocumentAndAgainChangesNothing) {
  const CliRun run = RunCli("compress " + Q(P("doc.vqtts")) + " " + Q(P("small.vqtts")));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("音频压缩完成！"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2 clip(s) compressed"), std::string::npos) << run.out;
  const CliRun info = RunCli("info " + Q(P("small.vqtts")) + " --json");
  ASSERT_EQ(info.exitCode, 0) << info.out;
  // After compressing into small.vqtts, no clip is left as WAV22K1C16B and both are MP322K1C16B.
  EXPECT_EQ(info.out.find("WAV22K1C16B"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("{\"id\":1,\"encoding\":\"MP322K1C16B\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("{\"id\":2,\"encoding\":\"MP322K1C16B\""), std::string::npos) << info.out;
  // The source document is untouched.
  EXPECT_NE(RunCli("info " + Q(P("doc.vqtts")) + " --json").out.find("WAV22K1C16B"),
            std::string::npos);

  std::string before, after;
  ASSERT_TRUE(ReadWholeFile(P("small.vqtts"), before));
  // Compressing the already compressed document in place reports no clips and leaves its resources
  // listing as it was.
  const CliRun again = RunCli("compress " + Q(P("small.vqtts")));
  ASSERT_EQ(again.exitCode, 0) << again.out;
  EXPECT_NE(again.out.find("0 clip(s) compressed"), std::string::npos) << again.out;
  const CliRun info2 = RunCli("info " + Q(P("small.vqtts")) + " --json");
  EXPECT_EQ(info2.out.substr(info2.out.find("\"resources\"")),
            info.out.substr(info.out.find("\"resources\"")));
}

TEST_F(CompressCommand, WithoutTheCodecNothingIsWritten) {
  // With the local codec disabled and the system root, configuration and data homes pointed into
  // the temporary folder, the command finds no codec.
  const std::string environment = "VQTTS_NO_LOCAL_CODEC=1 VQTTS_SYSROOT=" + Q(P("root")) +
                                  " XDG_CONFIG_HOME=" + Q(P("config")) +
                                  " XDG_DATA_HOME=" + Q(P("data"));
  std::string before;
  ASSERT_TRUE(ReadWholeFile(P("doc.vqtts"), before));
  const CliRun run = RunCli("compress " + Q(P("doc.vqtts")), environment);
  EXPECT_EQ(run.exitCode, 1);
  const std::size_t notFound = run.out.find("音频解码器未找到！");
  const std::size_t notReady = run.out.find("音频设备尚为初始化！");
  // Searched from the not-ready message onward, so it must come after it; EXPECT_LT orders the
  // other two messages.
  const std::size_t failed = run.out.find("解码器初始化失败！", notReady);
  ASSERT_NE(notFound, std::string::npos) << run.out;
  ASSERT_NE(notReady, std::string::npos) << run.out;
  ASSERT_NE(failed, std::string::npos) << run.out;
  EXPECT_LT(notFound, notReady);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(P("doc.vqtts"), after));
  EXPECT_EQ(after, before);
}

TEST_F(CompressCommand, BadArgumentsAndFiles) {
  // Usage errors (no document, too many paths, an unknown option) exit 2, while a file that is not
  // a document exits 1.
  EXPECT_EQ(RunCli("compress").exitCode, 2);
  EXPECT_EQ(RunCli("compress a b c").exitCode, 2);
  EXPECT_EQ(RunCli("compress --fast " + Q(P("doc.vqtts"))).exitCode, 2);
  ASSERT_TRUE(WriteWholeFile("not a document", P("text.vqtts")));
  EXPECT_EQ(RunCli("compress " + Q(P("text.vqtts"))).exitCode, 1);
}

}  // namespace
}  // namespace vqtts
