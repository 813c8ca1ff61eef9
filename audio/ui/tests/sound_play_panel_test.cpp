// The play panel's window over the real sound engine on the null device (fast clock), driven
// through its buttons, bars and track bar as a user would.

#include "audio/ui/sound_play_panel_frame.h"

#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "audio/device_null.h"
#include "audio/tests/sound_test_support.h"
#include "support/ui/message_box.h"
#include "support/ui/qt_reporter.h"

namespace vqtts {
namespace {

constexpr int kSecond = 44100;  // bytes of system PCM

class PlayPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    SetReporter(&reporter);
    MakePanel(4);
  }
  void TearDown() override {
    panel.reset();
    sound.reset();
    SetMessageBoxHook(nullptr);
    SetFileDialogHook(nullptr);
    SetReporter(nullptr);
  }

  void MakePanel(double speed) {
    panel.reset();
    sound.reset();
    NullAudioOptions_Struct options;
    options.Speed = speed;
    sound = std::make_unique<TSound>(std::make_unique<TNullAudioBackend>(std::move(options)), false,
                                     std::make_unique<audiocompress>(test::BuiltCodec()));
    panel = std::make_unique<TSoundPlayPanelFrame>(*sound);
    panel->SetOnPlayFinished([this] { ++finished; });
    panel->SetOnUserPlay([this] { ++userPlays; });
    panel->show();
  }

  static ResLink_Struct Clip(std::vector<std::uint8_t> bytes, std::string name = "WAV22K1C16B") {
    ResLink_Struct clip;
    clip.EncodeName = std::move(name);
    clip.Data = std::move(bytes);
    return clip;
  }

  // Lets the GUI thread run until done() or the time is up.
  template <class Done>
  bool Until(Done done, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      QTest::qWait(2);
    }
    return done();
  }

  TQtReporter reporter;
  std::unique_ptr<TSound> sound;
  std::unique_ptr<TSoundPlayPanelFrame> panel;
  int finished = 0;
  int userPlays = 0;
};

TEST_F(PlayPanel, PauseResumesWherePausedAndStopStartsAgainAtZero) {
  ASSERT_TRUE(panel->PlayResource(Clip(test::TonePcm(20 * kSecond))));
  EXPECT_TRUE(panel->PosTimer.isActive());
  ASSERT_TRUE(Until([&] { return sound->GetPosition() > 2.0; }));

  QTest::mouseClick(panel->PlayPauseBtn, Qt::LeftButton);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_FALSE(panel->PosTimer.isActive());
  const double paused = panel->Model().SavedPosition();
  EXPECT_GT(paused, 2.0);

  QTest::mouseClick(panel->PlayPauseBtn, Qt::LeftButton);
  EXPECT_EQ(userPlays, 1);
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_GE(sound->GetPosition(), paused - 0.05);
  EXPECT_LT(sound->GetPosition(), paused + 1.0);

  QTest::mouseClick(panel->StopBtn, Qt::LeftButton);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(panel->TrackBar->value(), 0);
  EXPECT_EQ(panel->Model().SavedPosition(), 0);
  QTest::mouseClick(panel->PlayPauseBtn, Qt::LeftButton);
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_LT(sound->GetPosition(), 1.0);
}

TEST_F(PlayPanel, ProgressFollowsPlaybackAndTheEndIsReported) {
  ASSERT_TRUE(panel->PlayResource(Clip(test::TonePcm(8 * kSecond))));
  EXPECT_EQ(userPlays, 0);  // the program's own play
  ASSERT_TRUE(Until([&] { return finished == 1; }));
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(panel->Model().SavedPosition(), 0);
  EXPECT_FALSE(panel->Model().ShowsPauseGlyph());
  // The label ends on the whole length.
  EXPECT_TRUE(panel->ProgressLabel->text().endsWith(QStringLiteral("/0:08")))
      << panel->ProgressLabel->text().toStdString();
}

TEST_F(PlayPanel, VolumeBarsSetTheEngineVolume) {
  struct Case {
    int bar;
    int hundredthsOfDb;
  };
  for (const Case c : {Case{1, -2000}, Case{3, -1000}, Case{5, 0}, Case{4, -500}}) {
    QTest::mouseClick(panel->VolumeImgs[c.bar - 1], Qt::LeftButton);
    EXPECT_EQ(sound->Volume(), c.hundredthsOfDb) << "bar " << c.bar;
    for (int k = 1; k <= 5; ++k) {
      const QPixmap shown = panel->VolumeImgs[k - 1]->pixmap();
      const QPixmap lit = panel->VolumeImgs[0]->pixmap();  // bar 1 is always lit here
      EXPECT_EQ(shown.toImage() == lit.toImage(), k <= c.bar) << "bar " << c.bar << " shows " << k;
    }
  }
}

TEST_F(PlayPanel, TrackBarSeeksWhenReleasedAndFreezesWhenHidden) {
  MakePanel(1);  // real time: positions stay where they are put
  ASSERT_TRUE(panel->PlayResource(Clip(test::TonePcm(60 * kSecond))));
  QTest::mouseClick(panel->PlayPauseBtn, Qt::LeftButton);  // pause
  ASSERT_FALSE(sound->IsPlaying());

  // A click on the groove (not a drag) seeks at once.
  panel->TrackBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const int step = panel->TrackBar->value();
  EXPECT_NEAR(sound->GetPosition(), step * 60 * 0.01, 0.05);

  // During a drag nothing seeks; the release does.
  panel->TrackBar->setSliderDown(true);
  emit panel->TrackBar->sliderPressed();
  panel->TrackBar->setValue(50);
  EXPECT_NEAR(sound->GetPosition(), step * 60 * 0.01, 0.05);
  panel->TrackBar->setSliderDown(false);
  emit panel->TrackBar->sliderReleased();
  EXPECT_NEAR(sound->GetPosition(), 30.0, 0.05);
  EXPECT_NEAR(panel->Model().SavedPosition(), 30.0, 0.05);

  // Unchecked: moving the bar does not seek, and the timer leaves label and bar alone.
  panel->TrackShowCheck->setChecked(false);
  panel->TrackBar->setValue(80);
  EXPECT_NEAR(sound->GetPosition(), 30.0, 0.05);
  const QString label = panel->ProgressLabel->text();
  QTest::mouseClick(panel->PlayPauseBtn, Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_EQ(panel->ProgressLabel->text(), label);
  EXPECT_EQ(panel->TrackBar->value(), 80);
}

TEST_F(PlayPanel, EmptyAndUndecodableClips) {
  // A clip of 0 bytes: the timer goes off at its first tick.
  panel->PlayResource(Clip({}));
  EXPECT_TRUE(Until([&] { return !panel->PosTimer.isActive(); }));
  EXPECT_EQ(panel->ProgressLabel->text(), QStringLiteral("0:00/0:00"));

  // Any name but the PCM one is decoded as MP3; bytes that are no MP3 are told and not played.
  QStringList messages;
  SetMessageBoxHook([&](const MessageRequest_Struct& request) {
    messages << request.Text;
    return TMessageAnswer::Ok;
  });
  QTemporaryDir dir;
  EXPECT_FALSE(panel->PlayResource(Clip(test::TonePcm(kSecond), "SOMETHING")));
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(messages, QStringList{QStringLiteral("音频解码出错！")});

  // An MP3 clip plays.
  const std::vector<std::uint8_t> mp3 = test::EncodeMp3(test::TonePcm(2 * kSecond));
  EXPECT_TRUE(panel->PlayResource(Clip(mp3, "MP322K1C16B")));
  EXPECT_TRUE(sound->IsPlaying());
}

TEST_F(PlayPanel, ExportWritesTheStoredBytes) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("clip.mp3"));
  QStringList messages;
  SetMessageBoxHook([&](const MessageRequest_Struct& request) {
    messages << request.Text;
    return TMessageAnswer::Ok;
  });
  QStringList answers{target, dir.filePath(QStringLiteral("missing/clip.mp3"))};
  SetFileDialogHook([&](const FileDialogRequest_Struct&) { return answers.takeFirst(); });

  const std::vector<std::uint8_t> mp3 = test::EncodeMp3(test::TonePcm(kSecond));
  ASSERT_TRUE(panel->PlayResource(Clip(mp3, "MP322K1C16B")));
  QTest::mouseClick(panel->ExportBtn, Qt::LeftButton);
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), mp3);
  panel->ExportBtnClick();
  EXPECT_EQ(messages, (QStringList{QStringLiteral("保存成功！"), QStringLiteral("保存失败！")}));
}

}  // namespace
}  // namespace vqtts
