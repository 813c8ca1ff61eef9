// vqtts-cli play and record, run as the real program on the null sound device.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "audio/pcm_format.h"
#include "audio/wav_file.h"
#include "cli/tests/run_cli.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

// Single quotes keep a path as one shell word.
std::string Q(const std::string& path) { return "'" + path + "'"; }

// The null device, ten times faster than real time.
const std::string kFastNull = "VQTTS_AUDIO=null VQTTS_AUDIO_SPEED=10";

// Each byte is (i * 7 + seed) | 1 cut to 8 bits, so every byte is odd and never zero. With seed 1
// the data starts 1, 9, 15. The tests treat 44100 bytes as one second: 2 * 44100 bytes plays as
// 0:02, and 1.5 s records 66150 bytes.
std::vector<std::uint8_t> Pcm(std::size_t bytes, std::uint8_t seed) {
  std::vector<std::uint8_t> pcm(bytes);
  for (std::size_t i = 0; i < bytes; ++i) pcm[i] = static_cast<std::uint8_t>((i * 7 + seed) | 1);
  return pcm;
}

class SoundCommands : public testing::Test {
 protected:
  std::string P(const std::string& name) { return folder.Path(name); }
  // An ASSERT failing here returns from this helper only, so the calling test goes on without the
  // file.
  void WriteWav(const std::string& name, const std::vector<std::uint8_t>& pcm) {
    ASSERT_TRUE(WriteWavFile(P(name), pcm, SystemPcmFormat()));
  }
  test::TTempFolder folder;
};

// The progress line is rewritten after each carriage return. A run to the end finishes with
// elapsed and total equal and never prints stopped.
TEST_F(SoundCommands, PlaysAWavFileToItsEndWithAProgressLine) {
  WriteWav("two.wav", Pcm(2 * 44100, 1));
  const CliRun run = RunCli("play " + Q(P("two.wav")), kFastNull);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("\r0:02/0:02\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("stopped"), std::string::npos) << run.out;
}

// The page's two icons are bound to a 1 s clip and a 3 s clip. --clip 2 plays the 3 s one, and
// without --clip the 1 s clip is what plays. After compress the clip is MP3, so only its total is
// checked. A clip number the document lacks ends with 1.
TEST_F(SoundCommands, PlaysADocumentsClipsRawOrMp3) {
  ASSERT_TRUE(WriteWholeFile("<P>M: <img name=\"audioimg_1\"> <img name=\"audioimg_2\"></P>",
                             P("page.html")));
  WriteWav("a.wav", Pcm(44100, 2));
  WriteWav("b.wav", Pcm(3 * 44100, 3));
  const CliRun build = RunCli("build " + Q(P("doc.vqtts")) + " --html " + Q(P("page.html")) +
                              " --resource 1=" + Q(P("a.wav")) + " --resource 2=" + Q(P("b.wav")));
  ASSERT_EQ(build.exitCode, 0) << build.out;
  const CliRun second = RunCli("play " + Q(P("doc.vqtts")) + " --clip 2", kFastNull);
  EXPECT_EQ(second.exitCode, 0) << second.out;
  EXPECT_NE(second.out.find("0:03/0:03\n"), std::string::npos) << second.out;
  const CliRun first = RunCli("play " + Q(P("doc.vqtts")), kFastNull);
  EXPECT_NE(first.out.find("0:01/0:01\n"), std::string::npos) << first.out;

  const CliRun compress = RunCli("compress " + Q(P("doc.vqtts")) + " " + Q(P("small.vqtts")));
  ASSERT_EQ(compress.exitCode, 0) << compress.out;
  const CliRun mp3 = RunCli("play " + Q(P("small.vqtts")) + " --clip 2", kFastNull);
  EXPECT_EQ(mp3.exitCode, 0) << mp3.out;
  EXPECT_NE(mp3.out.find("/0:03\n"), std::string::npos) << "decoded to some 3 s: " << mp3.out;

  const CliRun missing = RunCli("play " + Q(P("doc.vqtts")) + " --clip 9", kFastNull);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("has no clip 9"), std::string::npos) << missing.out;
}

// The null device records from VQTTS_CAPTURE_FILE, so 1.5 s gives 66150 bytes, matching the start
// of the 3 s voice byte for byte.
TEST_F(SoundCommands, RecordsTheCaptureFileForTheGivenSeconds) {
  const std::vector<std::uint8_t> voice = Pcm(3 * 44100, 4);
  WriteWav("voice.wav", voice);
  const CliRun run = RunCli("record " + Q(P("out.wav")) + " --seconds 1.5",
                            kFastNull + " VQTTS_CAPTURE_FILE=" + Q(P("voice.wav")));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("recorded 1.5 s"), std::string::npos) << run.out;
  std::vector<std::uint8_t> recorded;
  ASSERT_TRUE(ReadWavFile(P("out.wav"), false, recorded));
  ASSERT_EQ(recorded.size(), 66150U);
  EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), voice.begin()));
}

// Argument mistakes end with 2, and files that cannot be read or written end with 1. The seconds
// must be above 0 and at most 300.
TEST_F(SoundCommands, BadArgumentsAndFiles) {
  WriteWav("one.wav", Pcm(100, 5));
  ASSERT_TRUE(WriteWholeFile("not a wav", P("bad.wav")));
  const struct {
    std::string arguments;
    int exitCode;
    const char* says;
  } cases[] = {
      {"play", 2, "a WAV file or a document is needed"},
      {"play " + Q(P("one.wav")) + " --clip 2", 2, "--clip is for documents"},
      {"play " + Q(P("one.wav")) + " --clip x", 2, "--clip needs"},
      {"play " + Q(P("bad.wav")), 1, "not a readable 16-bit mono WAV"},
      {"play " + Q(P("missing.vqtts")), 1, "missing.vqtts"},
      {"record " + Q(P("out.wav")), 2, "--seconds is needed"},
      {"record " + Q(P("out.wav")) + " --seconds 301", 2, "at most 300"},
      {"record " + Q(P("out.wav")) + " --seconds 0", 2, "above 0"},
      {"record --seconds 2", 2, "the WAV file to write is needed"},
      {"record " + Q(P("no/such/folder/out.wav")) + " --seconds 0.2", 1, "cannot be written"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.arguments, kFastNull);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
  }
}

// The player runs with no speed setting, in the background of a sh -c script that writes to
// play.out. The script polls up to 200 times, 0.05 s apart, until the total /0:30 shows. It then
// sends SIGINT, waits, and prints the output and the exit status, so the status is read from exit=
// rather than from pclose. Paths inside the script carry no quotes because Q wraps the whole
// script in single quotes.
TEST_F(SoundCommands, CtrlCStopsPlaying) {
  WriteWav("long.wav", Pcm(30 * 44100, 6));
  // A background job of a shell starts with Ctrl-C ignored; the command takes it anyway.
  // Ctrl-C once the playing shows (a loaded machine may take a while to get there).
  const std::string script = "VQTTS_AUDIO=null " + std::string(VQTTS_PROGRAM_DIR) +
                             "/vqtts-cli play " + P("long.wav") + " >" + P("play.out") +
                             " 2>&1 & p=$!; for i in $(seq 1 200); do grep -q /0:30 " +
                             P("play.out") + " && break; sleep 0.05; done; kill -INT $p; wait $p;" +
                             " s=$?; cat " + P("play.out") + "; echo \"exit=$s\"";
  std::FILE* pipe = ::popen(("sh -c " + Q(script) + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), got);
  ::pclose(pipe);
  EXPECT_NE(out.find("/0:30\nstopped\n"), std::string::npos) << out;
  EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

}  // namespace
}  // namespace vqtts
