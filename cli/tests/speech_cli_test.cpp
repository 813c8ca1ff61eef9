/*
 * Runs the voices and say commands of the built vqtts-cli. The tests check the voice catalogue,
 * speaking to the null sound device at 50 times speed, rendering a WAV, printing phonemes and
 * spoken words, and the failures. A Voices.ini in a temporary data folder, passed with --data,
 * switches voices off with Installed=0 or maps a voice to an espeak-ng voice. ESPEAK_DATA_PATH
 * points the synthesiser at its data. Argument mistakes end with exit code 2, and missing voices
 * or data end with 1.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

// With an empty data folder, every catalogued voice is listed with its description and espeak-ng
// mapping, and the settings file is reported absent. Switching off PAUL, KATE and Liang leaves
// only LILY offered. The Lab Voice entry maps to a voice espeak-ng lacks, so it is listed as
// unavailable.
TEST(VoicesCommand, ListsTheCatalogueAndItsMapping) {
  test::TTempFolder data;
  const CliRun defaults = RunCli("voices --data '" + data.Path() + "'");
  EXPECT_EQ(defaults.exitCode, 0) << defaults.out;
  for (const char* expected : {"VW PAUL", "美语 男声", "VW KATE", "en-us+f3", "VW Liang", "VW LILY",
                               "中文 女声", "Latin text: en-us+f2", "absent, defaults"}) {
    EXPECT_NE(defaults.out.find(expected), std::string::npos) << expected << "\n" << defaults.out;
  }
  ASSERT_TRUE(
      WriteWholeFile("[VW PAUL]\nInstalled=0\n[VW KATE]\nInstalled=0\n[VW Liang]\nInstalled=0\n"
                     "[Lab Voice]\nVoice=zz-none\n",
                     data.Path("Voices.ini")));
  const CliRun onlyLily = RunCli("voices --data '" + data.Path() + "'");
  EXPECT_EQ(onlyLily.exitCode, 0) << onlyLily.out;
  EXPECT_EQ(onlyLily.out.find("VW PAUL"), std::string::npos) << onlyLily.out;
  EXPECT_NE(onlyLily.out.find("VW LILY"), std::string::npos) << onlyLily.out;
  EXPECT_NE(onlyLily.out.find("(not offered)"), std::string::npos) << onlyLily.out;
  EXPECT_NE(onlyLily.out.find("unavailable: espeak-ng has no voice 'zz-none'"), std::string::npos)
      << onlyLily.out;
}

// An espeak-ng-data folder with nothing in it keeps the synthesiser from starting, which ends with
// 1.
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

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

// The null sound device, running fast: no sound card is needed and speaking takes little time.
const std::string kNullDevice = "VQTTS_AUDIO=null VQTTS_AUDIO_SPEED=50";

// Only the exit code is checked, since the null device produces no sound to inspect.
TEST(SayCommand, SpeaksThroughTheDevice) {
  const CliRun run =
      RunCli("say 'Good morning, class.' --voice 'VW KATE' --rate 0 --volume 90", kNullDevice);
  EXPECT_EQ(run.exitCode, 0) << run.out;
}

// --xml makes the voice and spell elements count as markup. The fields are read at their places in
// the canonical WAV header: channels at byte 22, sample rate at 24 and bits per sample at 34. More
// than 32000 data bytes means over one second at 16000 two-byte samples.
TEST(SayCommand, RendersA16kWavFile) {
  test::TTempFolder folder;
  const std::string wav = folder.Path("out.wav");
  const CliRun run = RunCli(
      "say '<voice required=\"Name=VW Liang\">同学们好</voice>, <spell>ABC</spell>' --xml --wav '" +
          wav + "'",
      kNullDevice);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(wav, bytes));
  ASSERT_GT(bytes.size(), 54u + 32000u);
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;
  std::memcpy(&channels, bytes.data() + 22, 2);
  std::memcpy(&rate, bytes.data() + 24, 4);
  std::memcpy(&bits, bytes.data() + 34, 2);
  EXPECT_EQ(rate, 16000u);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
}

// --phonemes prints phoneme text instead of sounding. The two strings matched cover the year and
// the time.
TEST(SayCommand, PrintsPhonemes) {
  const CliRun run =
      RunCli("say '2024年的会议15:45开始' --voice '中文 男声' --phonemes", kNullDevice);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // 二零二四年 … 十五点四十五分
  EXPECT_NE(run.out.find("'@r51_| l'i35N_| '@r51_| s'i[51_| n'iE35n_|"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("t'iE21n_| s'i[51_| s.'i.35_| w'u21_| f'@55n_|"), std::string::npos)
      << run.out;
}

// One line of the words the voice will say, for checking a reading without listening.
TEST(SayCommand, PrintsTheSpokenWords) {
  // Titles, times and money are written out as words: 11:00 becomes eleven o'clock, and $7.99
  // becomes seven dollars and ninety-nine cents. With --xml, ¥12.50 becomes 十二元五角, and the spell
  // element splits ABC into separate letters.
  const CliRun english =
      RunCli("say 'Meet Ms. Smith at 11:00 in Room 302; it costs $7.99.' --spoken", kNullDevice);
  EXPECT_EQ(english.exitCode, 0) << english.out;
  EXPECT_NE(english.out.find("Meet Miz Smith at eleven o'clock in Room three oh two; it costs "
                             "seven dollars and ninety-nine cents.\n"),
            std::string::npos)
      << english.out;
  const CliRun marks = RunCli(
      "say '<voice required=\"Name=VW LILY\">票价¥12.50</voice> <spell>ABC</spell>' --xml "
      "--spoken",
      kNullDevice);
  EXPECT_EQ(marks.exitCode, 0) << marks.out;
  EXPECT_NE(marks.out.find("票价十二元五角 A B C\n"), std::string::npos) << marks.out;
}

// A spell element closed by </voice> crosses and ends with 1. With three voices off, asking for
// PAUL lists what is left. With all four off there is no voice, and 语音库缺失 is printed. The loop
// covers argument mistakes: rate 11 and volume -1 are out of range, --phonemes cannot be combined
// with --wav or --spoken, and --voice needs a name.
TEST(SayCommand, Failures) {
  test::TTempFolder data;
  const CliRun crossed = RunCli("say '<spell>x</voice>' --xml --wav /dev/null", kNullDevice);
  EXPECT_EQ(crossed.exitCode, 1);
  EXPECT_NE(crossed.out.find("crosses"), std::string::npos) << crossed.out;

  ASSERT_TRUE(
      WriteWholeFile("[VW PAUL]\nInstalled=0\n[VW KATE]\nInstalled=0\n[VW Liang]\nInstalled=0\n",
                     data.Path("Voices.ini")));
  const CliRun missing =
      RunCli("say hello --voice 'VW PAUL' --data '" + data.Path() + "'", kNullDevice);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("there are: VW LILY (中文 女声)"), std::string::npos) << missing.out;

  ASSERT_TRUE(
      WriteWholeFile("[VW PAUL]\nInstalled=0\n[VW KATE]\nInstalled=0\n[VW Liang]\nInstalled=0\n"
                     "[VW LILY]\nInstalled=0\n",
                     data.Path("Voices.ini")));
  const CliRun none = RunCli("say hello --data '" + data.Path() + "'", kNullDevice);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.out.find("语音库缺失"), std::string::npos) << none.out;

  for (const char* arguments :
       {"say", "say a b", "say x --rate 11", "say x --volume -1", "say x --wav a --phonemes",
        "say x --spoken --phonemes", "say x --voice"}) {
    const CliRun bad = RunCli(arguments, kNullDevice);
    EXPECT_EQ(bad.exitCode, 2) << arguments << "\n" << bad.out;
  }
}

}  // namespace
}  // namespace vqtts
