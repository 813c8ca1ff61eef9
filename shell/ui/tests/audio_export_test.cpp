// The audio export: writing the rendered samples as WAV or MP3 with the real codec, and the
// "音频导出" command around its renderer (dialog, writability test, busy panel, messages, the
// folder shown at the end).

#include "shell/ui/audio_export.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "audio/audio_compress.h"
#include "audio/tests/recording_reporter.h"
#include "audio/wav_file.h"
#include "shell/ui/tests/codec_environment.h"
#include "shell/ui/tests/frame_fixture.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {
namespace {

using test::FrameTest;
using test::Q;

// A square wave of samples 16-bit samples.
std::vector<std::uint8_t> Tone(int samples) {
  std::vector<std::uint8_t> pcm(static_cast<std::size_t>(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * ((i / 25) % 2 ? 1 : -1));
    pcm[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    pcm[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  return pcm;
}

TEST(AudioExport, TheExtensionChoosesWav) {
  for (const char* wav : {"/a/b.wav", "/a/b.WAV", "x.Wav", "/a.b/c.wav"})
    EXPECT_TRUE(IsWavTarget(wav)) << wav;
  for (const char* mp3 : {"/a/b.mp3", "/a/b", "/a.wav/b", "/a/b.wave", "/a/b.wav.mp3", ""})
    EXPECT_FALSE(IsWavTarget(mp3)) << mp3;
}

TEST(AudioExport, WavFileHoldsTheSamples) {
  test::TTempFolder folder;
  test::TRecordingReporter reporter;
  const std::vector<std::uint8_t> pcm = Tone(22050);
  const std::string path = folder.Path("lesson.WAV");
  ASSERT_TRUE(WriteWholeFile("an older export", path));
  EXPECT_TRUE(SaveExportedAudio(path, pcm));
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"导出成功！"});
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes.size(), kWavHeaderSize + pcm.size());
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(ReadWavFile(path, false, back));
  EXPECT_EQ(back, pcm);
}

TEST(AudioExport, Mp3FileHoldsFramesOnly) {
  test::TTempFolder folder;
  test::TCodecEnvironment codec(true);
  ASSERT_TRUE(codec.Ready());
  test::TRecordingReporter reporter;
  const std::vector<std::uint8_t> pcm = Tone(44100);  // two seconds
  const std::string path = folder.Path("lesson");     // no extension: MP3
  std::vector<std::string> busy;
  EXPECT_TRUE(SaveExportedAudio(path, pcm, [&](std::string_view text) { busy.emplace_back(text); }));
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"导出成功！"});
  EXPECT_EQ(busy, std::vector<std::string>{"正在压缩成mp3文件，请稍候......"});
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  // About 4000 bytes a second, beginning with a frame header (no ID3 tag).
  EXPECT_NEAR(static_cast<double>(bytes.size()), 8000.0, 1200.0);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]) & 0xE0, 0xE0);
  audiocompress decoder;
  ASSERT_EQ(decoder.OpenDecoder(), 0);
  std::vector<std::uint8_t> decoded(Mp3DecodeBufferSize(bytes.size()));
  const int length = decoder.Decode(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, decoded);
  EXPECT_GE(length, static_cast<int>(pcm.size()) - 4410);
}

TEST(AudioExport, FailuresAreTold) {
  test::TTempFolder folder;
  const std::vector<std::uint8_t> pcm = Tone(2000);
  {
    test::TRecordingReporter reporter;
    EXPECT_FALSE(SaveExportedAudio(folder.Path("no/such/folder/a.wav"), pcm));
    EXPECT_EQ(reporter.messages, std::vector<std::string>{"导出失败，文件是否打开或只读？"});
  }
  {
    test::TCodecEnvironment codec(true);
    test::TRecordingReporter reporter;
    EXPECT_FALSE(SaveExportedAudio(folder.Path("no/such/folder/a.mp3"), pcm));
    EXPECT_EQ(reporter.messages, std::vector<std::string>{"MP3导出失败，文件是否打开或只读？"});
  }
  {
    // No codec: its own messages, then the export's; the old file stays.
    test::TCodecEnvironment codec(false);
    test::TRecordingReporter reporter;
    const std::string path = folder.Path("a.mp3");
    ASSERT_TRUE(WriteWholeFile("kept", path));
    EXPECT_FALSE(SaveExportedAudio(path, pcm));
    ASSERT_FALSE(reporter.messages.empty());
    EXPECT_EQ(reporter.messages.back(), "解码器失败！");
    EXPECT_EQ(reporter.messages.front(), "音频解码器未找到！");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "kept");
  }
}

// The command, with a renderer that stands for the speech side: it renders one tone per chunk
// of a made-up chunk list and records what the command showed meanwhile.
class ExportCommandTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    if (HasFatalFailure()) return;
    SetHtml(QStringLiteral("<p>Good morning.</p>"));
    renderer.SpeechReady = [this] { return speechReady; };
    renderer.StopPlayback = [this] { ++stops; };
    renderer.Render = [this](std::u16string_view html, TByteStream& out,
                             const ChunkProgress& progress) {
      renderedHtml = QString::fromStdU16String(std::u16string(html));
      busyTexts << Messagefrm()->Panel->text();
      for (int i = 0; i < chunks; ++i) {
        progress(i, chunks);
        busyTexts << Messagefrm()->Panel->text();
        if (!Messagefrm()->isVisible()) busyTexts << QStringLiteral("(hidden)");
        const std::vector<std::uint8_t> tone = Tone(2205);
        if (out.Write(tone) != tone.size()) return false;
      }
      return renders;
    };
  }
  TAudioExportRenderer renderer;
  bool speechReady = true;
  bool renders = true;
  int chunks = 4;
  int stops = 0;
  QString renderedHtml;
  QStringList busyTexts;
};

TEST_F(ExportCommandTest, TheButtonWaitsForARenderer) {
  EXPECT_FALSE(frame->SpeakToWavBtn->isEnabled());
  frame->SpeakToWavBtnClick();  // nothing: no dialog
  EXPECT_TRUE(dialogs.fileRequests.empty());
  frame->SetAudioExportRenderer(renderer);
  EXPECT_TRUE(frame->SpeakToWavBtn->isEnabled());
  frame->SetAudioExportRenderer({});
  EXPECT_FALSE(frame->SpeakToWavBtn->isEnabled());
}

TEST_F(ExportCommandTest, WavExportShowsProgressAndTheFolder) {
  frame->SetAudioExportRenderer(renderer);
  frame->SetCurrentFileName(Q(documents.Path("unit 3.vqtts")));
  const QString target = Q(documents.Path("unit 3.wav"));
  dialogs.files = {target};
  QTest::mouseClick(frame->SpeakToWavBtn, Qt::LeftButton);

  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].Path, Q(documents.Path("unit 3")));
  EXPECT_EQ(dialogs.fileRequests[0].Filter, QStringLiteral("*.wav (*.wav);;*.mp3 (*.mp3)"));
  EXPECT_EQ(dialogs.fileRequests[0].DefaultSuffix, QStringLiteral("wav"));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(renderedHtml, QStringLiteral("<p>Good morning.</p>"));
  EXPECT_EQ(busyTexts, (QStringList{QStringLiteral("正在导出此过程可能花去几分钟，请稍候......"),
                                    QStringLiteral("语段导出进度：25%"),
                                    QStringLiteral("语段导出进度：50%"),
                                    QStringLiteral("语段导出进度：75%"),
                                    QStringLiteral("语段导出进度：100%")}));
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("导出成功！")});
  EXPECT_FALSE(Messagefrm()->isVisible());
  EXPECT_EQ(opened, QStringList{QDir::cleanPath(Q(documents.Path("")))});
  std::vector<std::uint8_t> samples;
  ASSERT_TRUE(ReadWavFile(target.toStdString(), false, samples));
  EXPECT_EQ(samples.size(), 4u * 2205 * 2);
  EXPECT_FALSE(frame->Modified());
}

TEST_F(ExportCommandTest, Mp3ExportByItsName) {
  test::TCodecEnvironment codec(true);
  ASSERT_TRUE(codec.Ready());
  frame->SetAudioExportRenderer(renderer);
  const QString target = Q(documents.Path("unit.MP3"));
  dialogs.files = {target};
  frame->SpeakToWavBtnClick();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("导出成功！")});
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(target.toStdString(), bytes));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xFF);
  EXPECT_EQ(opened.size(), 1);
}

TEST_F(ExportCommandTest, NothingIsWrittenWhenItCannotBe) {
  frame->SetAudioExportRenderer(renderer);
  // Speech not ready: told by the speech side, no dialog.
  speechReady = false;
  frame->SpeakToWavBtnClick();
  EXPECT_TRUE(dialogs.fileRequests.empty());
  speechReady = true;

  // Cancelled.
  frame->SpeakToWavBtnClick();
  EXPECT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_TRUE(busyTexts.isEmpty());

  // A file in use is kept as it is and nothing is rendered.
  const std::string busyTarget = documents.Path("in use.wav");
  {
    test::TBusyFile busy(busyTarget);
    ASSERT_TRUE(busy.Busy());
    const std::string before = busy.Bytes();
    dialogs.files = {Q(busyTarget)};
    frame->SpeakToWavBtnClick();
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("导出文件是否正被其它程序所占用?")});
    EXPECT_EQ(busy.Bytes(), before);
    EXPECT_TRUE(busyTexts.isEmpty());
  }

  // Rendering fails: told, and the file an earlier export left stays.
  dialogs.messages.clear();
  renders = false;
  const std::string earlier = documents.Path("earlier.wav");
  ASSERT_TRUE(WriteWholeFile("earlier export", earlier));
  dialogs.files = {Q(earlier)};
  frame->SpeakToWavBtnClick();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("音频导出失败！")});
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(earlier, bytes));
  EXPECT_EQ(bytes, "earlier export");
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_FALSE(Messagefrm()->isVisible());
}

}  // namespace
}  // namespace vqtts
