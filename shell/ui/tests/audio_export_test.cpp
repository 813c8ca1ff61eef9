// The "音频导出" command on sample scripts: the dialog, the busy panel while real speech
// (espeak-ng) and the real MP3 codec render, the messages, the folder opened at the end, and
// the window kept alive meanwhile.

#include <algorithm>

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include "Common/file_utils.h"
#include "audio/audio_compress.h"
#include "audio/wav_file.h"
#include "shell/ui/tests/codec_environment.h"
#include "shell/ui/tests/frame_fixture.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {
namespace {

using test::FrameTest;
using test::Q;

const QString kClipSample = QStringLiteral("06 原声与音乐/原声片段.vqtts");
const QString kSpokenSample = QStringLiteral("01 短对话/车站问路.vqtts");

std::string Bytes(const QString& path) {
  std::string bytes;
  ReadWholeFile(path.toStdString(), bytes);
  return bytes;
}

class ExportCommandTest : public FrameTest {
 protected:
  // Runs the command with target chosen in its dialog, noting every busy text the panel shows
  // while the export runs and whether the window's events ran meanwhile.
  void Export(const QString& target) {
    dialogs.files = {target};
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [this] {
      if (!frame->Busy()) return;
      eventsDuringExport = true;
      const QString text = Messagefrm()->Panel->text();
      if (Messagefrm()->isVisible() && (busyTexts.isEmpty() || busyTexts.back() != text))
        busyTexts << text;
    });
    watch.start();
    QTest::mouseClick(frame->SpeakToWavBtn, Qt::LeftButton);
    watch.stop();
  }
  QStringList busyTexts;
  bool eventsDuringExport = false;
};

TEST_F(ExportCommandTest, WavOfASampleWithAClip) {
  ASSERT_TRUE(frame->OpenDocument(Sample(kClipSample)));
  const ResLink_Struct* clip = frame->Resources().FindResource(1);
  ASSERT_TRUE(clip && !clip->Data.empty());
  const std::string clipBytes(clip->Data.begin(), clip->Data.end());
  const QString target = Q(documents.Path("原声片段.WAV"));
  Export(target);

  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].Kind, FileDialogRequest_Struct::TKind::Save);
  EXPECT_EQ(dialogs.fileRequests[0].Path, QString(Sample(kClipSample)).chopped(6));
  EXPECT_EQ(dialogs.fileRequests[0].Filter, QStringLiteral("*.wav (*.wav);;*.mp3 (*.mp3)"));
  EXPECT_EQ(dialogs.fileRequests[0].DefaultSuffix, QStringLiteral("wav"));
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("导出成功！")});
  EXPECT_EQ(opened, QStringList{QDir::cleanPath(Q(documents.Path("")))});
  EXPECT_FALSE(Messagefrm()->isVisible());
  EXPECT_FALSE(frame->Busy());
  EXPECT_FALSE(frame->Modified());

  // The window's events ran between the chunks, under the busy texts.
  EXPECT_TRUE(eventsDuringExport);
  ASSERT_FALSE(busyTexts.isEmpty());
  EXPECT_EQ(busyTexts.front(), QStringLiteral("正在导出此过程可能花去几分钟，请稍候......"));
  EXPECT_TRUE(busyTexts.contains(QStringLiteral("语段导出进度：100%"))) << busyTexts.join(' ').toStdString();

  // A WAV file (any case of the extension) holding the clip whole, the pause and the tail.
  const std::string wav = Bytes(target);
  ASSERT_GT(wav.size(), kWavHeaderSize);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  const std::string samples = wav.substr(kWavHeaderSize);
  EXPECT_NE(samples.find(clipBytes), std::string::npos);
  EXPECT_GE(samples.size(), clipBytes.size() + 88200 + 22050);
}

TEST_F(ExportCommandTest, Mp3OfASpokenSample) {
  test::TCodecEnvironment codec(true);
  ASSERT_TRUE(codec.Ready());
  ASSERT_TRUE(frame->OpenDocument(Sample(kSpokenSample)));
  const QString target = Q(documents.Path("车站问路.mp3"));
  Export(target);

  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("导出成功！")});
  EXPECT_EQ(opened.size(), 1);
  EXPECT_TRUE(busyTexts.contains(QStringLiteral("正在压缩成mp3文件，请稍候......")))
      << busyTexts.join(' ').toStdString();
  // Bare MP3 frames: speech of some seconds, the 3 s pause and the tail.
  const std::string mp3 = Bytes(target);
  ASSERT_GE(mp3.size(), 2u);
  EXPECT_EQ(static_cast<std::uint8_t>(mp3[0]), 0xFF);
  EXPECT_EQ(static_cast<std::uint8_t>(mp3[1]) & 0xE0, 0xE0);
  audiocompress decoder;
  ASSERT_EQ(decoder.OpenDecoder(), 0);
  std::vector<std::uint8_t> decoded(Mp3DecodeBufferSize(mp3.size()));
  const int length =
      decoder.Decode({reinterpret_cast<const std::uint8_t*>(mp3.data()), mp3.size()}, decoded);
  EXPECT_GT(length, 8 * 44100);
  // The speech is really there: the decoded samples are not all silence.
  const auto* pcm = reinterpret_cast<const std::int16_t*>(decoded.data());
  EXPECT_GT(*std::max_element(pcm, pcm + std::max(length, 0) / 2), 1000);
}

TEST_F(ExportCommandTest, NothingIsWrittenWhenItCannotBe) {
  ASSERT_TRUE(frame->OpenDocument(Sample(kSpokenSample)));
  // Cancelled: nothing at all.
  Export(QString());
  EXPECT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(busyTexts.isEmpty());

  // A file in use is kept as it is and nothing is rendered.
  {
    const std::string busyTarget = documents.Path("in use.wav");
    test::TBusyFile busy(busyTarget);
    ASSERT_TRUE(busy.Busy());
    const std::string before = busy.Bytes();
    Export(Q(busyTarget));
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("导出文件是否正被其它程序所占用?")});
    EXPECT_EQ(busy.Bytes(), before);
    EXPECT_TRUE(busyTexts.isEmpty());
  }

  // No MP3 codec: its messages, then the export's; the file an earlier export left stays.
  dialogs.messages.clear();
  {
    test::TCodecEnvironment codec(false);
    const QString earlier = Q(documents.Path("earlier.mp3"));
    ASSERT_TRUE(WriteWholeFile("earlier export", earlier.toStdString()));
    Export(earlier);
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.messages.back(), QStringLiteral("解码器失败！"));
    EXPECT_EQ(Bytes(earlier), "earlier export");
  }
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_FALSE(Messagefrm()->isVisible());
  EXPECT_FALSE(frame->Busy());
}

// Speech starts with the frame: the voices are known before the test begins.
class MissingPaulTest : public ExportCommandTest {
 protected:
  MissingPaulTest() {
    EXPECT_TRUE(WriteWholeFile("[VW PAUL]\r\nInstalled=0\r\n", dataFolder.Path("Voices.ini")));
  }
};

TEST_F(MissingPaulTest, MissingVoiceIsToldInTheFirstStatusPanel) {
  SetHtml(
      QStringLiteral("&lt;<span class=\"LM\">美男</span>&gt;Hello&lt;<span "
                     "class=\"LM\">/美男</span>&gt;"));
  Export(Q(documents.Path("hello.wav")));
  EXPECT_EQ(frame->StatusPanel0->text(), QStringLiteral("美语男声未找到！"));
  EXPECT_EQ(frame->StatusPanel1->text(), QString());
}

}  // namespace
}  // namespace vqtts
