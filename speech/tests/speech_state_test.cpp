/*
 * Tests TSpeechState start-up failures and PassageOpening. Each state test builds a state from a
 * recording prompter, a factory for the audio device, a program folder and a data folder.
 * InitSpeech must log a failure to ErrLog.txt without prompting. The prompt comes only when
 * CheckSpeechReady is called later, and its true result means not ready. The synthesiser test runs
 * in a child process, because the library starts once per process.
 */
#include "speech/speech_state.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "speech/tests/recording_prompter.h"
#include "speech/tests/speech_test_util.h"

namespace vqtts {
namespace {

using test::TRecordingPrompter;

std::string ReadLog(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}

TEST(SpeechState, NoSoundDeviceIsToldAtFirstUse) {
  test::TTempFolder program;
  test::TTempFolder data;
  TRecordingPrompter prompter;
  TSpeechState state(
      prompter, [] { return std::unique_ptr<TSpeechAudioDevice>(); }, program.Path(), data.Path());
  state.InitSpeech();
  EXPECT_FALSE(state.EngineReady());
  EXPECT_FALSE(state.VoicesReady());
  // ErrorIndex 1 marks a device failure; NoSynthesiserIsErrorZero shows that 0 marks an engine
  // failure.
  EXPECT_EQ(state.ErrorIndex(), 1);
  EXPECT_TRUE(prompter.calls.empty());  // nothing is said at start-up
  EXPECT_EQ(ReadLog(program.Path("ErrLog.txt")), "Create Audio Instance Error!\r\n");
  EXPECT_EQ(state.LastLogText(), "Create Audio Instance Error!\r\n");
  EXPECT_TRUE(state.CheckSpeechReady());  // true: not ready
  EXPECT_EQ(prompter.calls, (std::vector<std::string>{"error 声音输出设备初始化失败！"}));
  std::vector<std::uint8_t> buffer{1, 2, 3};
  // The buffer is non-empty beforehand, so the check covers only the false return, not what
  // happens to the buffer.
  EXPECT_FALSE(state.SynthesizeToBuffer(u"Hello", buffer));
  // Rate and volume only move the controls' values while speech is not ready.
  state.RateChanged(5);
  EXPECT_EQ(state.Rate(), 5);
}

TEST(SpeechState, ErrLogGoesToTheDataFolderWhenTheProgramFolderIsNotWritable) {
  test::TTempFolder data;
  TRecordingPrompter prompter;
  // The empty factory is never reached, because the log path is chosen first and the device fails
  // the same way on both calls.
  TSpeechState state(prompter, {}, "/nonexistent/program/folder", data.Path());
  EXPECT_EQ(state.ErrLogPath(), data.Path("ErrLog.txt"));
  state.InitSpeech();
  // A second InitSpeech adds a second line to the same log instead of replacing it.
  state.InitSpeech();  // appended, not replaced
  EXPECT_EQ(ReadLog(data.Path("ErrLog.txt")),
            "Create Audio Instance Error!\r\nCreate Audio Instance Error!\r\n");
}

// The synthesiser is a process-wide library that starts once, so this runs in a fresh process.
TEST(SpeechStateDeathTest, NoSynthesiserIsErrorZero) {
  // The threadsafe style re-executes the test binary for the child process, so the synthesiser
  // starts fresh there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::TTempFolder espeakHome;
        test::TTempFolder program;
        ForceFolders(espeakHome.Path("espeak-ng-data"));
        ::setenv("ESPEAK_DATA_PATH", espeakHome.Path().c_str(), 1);
        TRecordingPrompter prompter;
        bool asked = false;
        TSpeechState state(
            prompter,
            [&] {
              // The factory must stay unused: when the engine fails, no audio device is requested.
              asked = true;
              return std::unique_ptr<TSpeechAudioDevice>();
            },
            program.Path(), "");
        state.InitSpeech();
        const bool told = state.CheckSpeechReady() &&
                          prompter.calls == std::vector<std::string>{"error TTS引擎未正确安装！"};
        const bool ok = !state.EngineReady() && state.ErrorIndex() == 0 &&
                        state.Engine() == nullptr && !asked &&
                        ReadLog(program.Path("ErrLog.txt")) == "TTS Init Error!\r\n" && told;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A passage is named by its first words, without markup, well formed or not.
TEST(PassageOpening, FirstWordsWithoutMarkup) {
  // Each case checks that markup, including unknown marks like <女>, is stripped, that entities are
  // decoded and whitespace runs collapse, and that unclosed tags are dropped. The kept ASCII
  // openings are 39 and 40 characters long. The 43-character run without spaces keeps its first 40
  // and adds an ellipsis.
  const struct {
    const char* text;
    const char* opening;
  } cases[] = {
      {"<voice required=\"Name=VW PAUL\">Do you want some tea? <女>Yes.</voice>",
       "Do you want some tea? Yes."},
      {"Good morning.<voice required=\"Name=VW KATE\">Hi</voice>", "Good morning. Hi"},
      {"Tom &amp; Jerry\r\n  &lt;3", "Tom & Jerry <3"},
      // Cut at a word's end, after about 40 characters.
      {"Do you want some tea? Yes, please, with milk and sugar.",
       "Do you want some tea? Yes, please, with…"},
      {"Do you want some tea? Yes, please. Thank you.",
       "Do you want some tea? Yes, please. Thank…"},
      {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三",
       "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十…"},
      {"<spell>ABC", "ABC"},
      {"Hello <voice never closed", "Hello"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PassageOpening(test::U16(c.text)), c.opening) << c.text;
}

}  // namespace
}  // namespace vqtts
