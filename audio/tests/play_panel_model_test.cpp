// The play panel's behaviour on the engine and the null device.

#include "audio/play_panel_model.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "Common/tests/temp_folder.h"
#include "audio/device_null.h"
#include "audio/tests/sound_test_support.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;
using test::PatternPcm;
using test::TKeptMessages;
using test::TPlayLog;
using test::SleepUntil;

// One second of playback in bytes: a 2 * kSecond clip shows as "0:02/0:02".
constexpr std::size_t kSecond = 44100;

// Builds a stored clip: the encode name decides between raw playback and decoding, and Data holds
// the bytes as stored.
ResLink_Struct Clip(std::string_view encodeName, std::vector<std::uint8_t> data) {
  ResLink_Struct clip;
  clip.EncodeName = encodeName;
  clip.Data = std::move(data);
  return clip;
}

// An engine on the null device with a panel over it. The panel's end callback only raises an
// atomic flag, and DeliverEnd hands it to PlayFinished as the window would.
struct TPanelRig {
  explicit TPanelRig(double speed = 8.0) {
    NullAudioOptions_Struct options;
    options.Speed = speed;
    // The init-capture copies the shared_ptr, so the tap keeps the log alive however long the
    // backend lives.
    options.PlayTap = [log = log](std::span<const std::uint8_t> bytes) { log->Append(bytes); };
    sound = std::make_unique<TSound>(std::make_unique<TNullAudioBackend>(std::move(options)), false,
                                     std::make_unique<audiocompress>(test::BuiltCodec()));
    panel = std::make_unique<TPlayPanelModel>(*sound, [this] { ended = true; });
  }
  // The panel is made from *sound, so it is released before the engine.
  ~TPanelRig() {
    panel.reset();
    sound.reset();
  }

  // What the window does with the engine's end of data.
  bool DeliverEnd() {
    // exchange(false) reads and clears the flag in one step, so each end of data is delivered at
    // most once; false means none has come.
    if (!ended.exchange(false)) return false;
    panel->PlayFinished();
    return true;
  }

  std::shared_ptr<TPlayLog> log = std::make_shared<TPlayLog>();
  std::atomic<bool> ended{false};
  std::unique_ptr<TSound> sound;
  std::unique_ptr<TPlayPanelModel> panel;
};

TEST(PlayPanel, StartsAtVolumeLevelFour) {
  TPanelRig rig;
  EXPECT_EQ(rig.panel->VolumeLevel(), 4);
  EXPECT_EQ(rig.sound->Volume(), -500);
  EXPECT_EQ(rig.panel->ProgressText(), "0:00/0:00");
  // Levels are 500 apart, with level 5 at 0: volume = (level - 5) * 500, so 4 gives -500 and 0
  // gives -2500.
  const struct { int level, volume; } cases[] = {{5, 0}, {1, -2000}, {0, -2500}};
  for (const auto& c : cases) {
    rig.panel->SetVolumeLevel(c.level);
    EXPECT_EQ(rig.sound->Volume(), c.volume);
  }
  rig.panel->SetVolumeLevel(6);
  // Level 6 is out of range and leaves the last level, 0, in place.
  EXPECT_EQ(rig.panel->VolumeLevel(), 0) << "out of range is ignored";
  rig.panel->SetVolumeLevel(3);
  // Bars up to the current level are lit: at level 3, bar 3 is lit and bar 4 is not.
  EXPECT_TRUE(rig.panel->BarLit(3));
  EXPECT_FALSE(rig.panel->BarLit(4));
}

TEST(PlayPanel, PlayClipPlaysToTheEndAndTellsTheHost) {
  TPanelRig rig;
  int userPlays = 0, finished = 0;
  rig.panel->OnUserPlay = [&] { ++userPlays; };
  rig.panel->OnPlayFinished = [&] { ++finished; };
  const std::vector<std::uint8_t> pcm = PatternPcm(2 * kSecond);
  rig.panel->AddClip(Clip("WAV22K1C16B", pcm));
  ASSERT_TRUE(rig.panel->PlayClip(0));
  EXPECT_EQ(userPlays, 0) << "the program's play is no user's";
  EXPECT_TRUE(rig.panel->TimerOn());
  EXPECT_TRUE(rig.panel->ShowsPauseGlyph());
  ASSERT_TRUE(SleepUntil([&] { return rig.ended.load(); }));
  // PlayFinished runs only when the end flag is handed over here.
  rig.DeliverEnd();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(rig.panel->ShowsPauseGlyph());
  // Reaching the end returns the saved position to 0.
  EXPECT_EQ(rig.panel->SavedPosition(), 0.0);
  // Tick turns the engine's position into track and text: two seconds of two give 100 % and
  // "0:02/0:02".
  rig.panel->Tick();
  EXPECT_EQ(rig.panel->TrackPosition(), 100);
  EXPECT_EQ(rig.panel->ProgressText(), "0:02/0:02");
  EXPECT_FALSE(rig.panel->TimerOn()) << "at 100 % the timer stops";
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), rig.log->Bytes().begin()));

  // The user's PlayPause fires OnUserPlay, unlike PlayClip above.
  rig.panel->PlayPause(true);
  EXPECT_EQ(userPlays, 1);
}

TEST(PlayPanel, PauseAndPlayResumeWhereItPaused) {
  TPanelRig rig;
  const std::vector<std::uint8_t> pcm = PatternPcm(8 * kSecond);
  rig.panel->AddClip(Clip("wav22k1c16b", pcm));  // names compare without case
  ASSERT_TRUE(rig.panel->PlayClip(0));
  // At speed 8, the 8-second clip reaches 3.2 s in about 0.4 s.
  ASSERT_TRUE(SleepUntil([&] { return rig.sound->GetPosition() >= 3.2; }));
  rig.panel->PlayPause(true);
  EXPECT_FALSE(rig.panel->TimerOn());
  const double paused = rig.panel->SavedPosition();
  EXPECT_GE(paused, 3.2);
  rig.log->Clear();
  rig.panel->PlayPause(true);
  ASSERT_TRUE(SleepUntil([&] { return rig.log->Size() >= kSecond; }));
  rig.panel->PlayPause(true);
  // The resumed bytes start at the paused position, rounded down to a whole 2-byte sample: 3.25 s
  // gives 143325, then 143324.
  auto at = static_cast<std::size_t>(paused * kSecond);
  at -= at % 2;
  EXPECT_TRUE(std::equal(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                         pcm.begin() + static_cast<std::ptrdiff_t>(at + kSecond),
                         rig.log->Bytes().begin()));
}

TEST(PlayPanel, StopThenPlayStartsFromTheBeginning) {
  TPanelRig rig;
  const std::vector<std::uint8_t> pcm = PatternPcm(8 * kSecond);
  rig.panel->AddClip(Clip("WAV22K1C16B", pcm));
  ASSERT_TRUE(rig.panel->PlayClip(0));
  ASSERT_TRUE(SleepUntil([&] { return rig.sound->GetPosition() >= 1.0; }));
  // Stop rewinds both the engine and the track to the start, unlike a pause.
  rig.panel->Stop();
  EXPECT_FALSE(rig.sound->IsPlaying());
  EXPECT_EQ(rig.panel->TrackPosition(), 0);
  EXPECT_EQ(rig.sound->GetPosition(), 0.0);
  rig.log->Clear();
  rig.panel->PlayPause(true);
  ASSERT_TRUE(SleepUntil([&] { return rig.log->Size() >= kSecond; }));
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + kSecond, rig.log->Bytes().begin()));
}

TEST(PlayPanel, TimerShowsPositionAndDuration) {
  TPanelRig rig;
  rig.panel->AddClip(Clip("WAV22K1C16B", PatternPcm(83 * kSecond)));
  ASSERT_TRUE(rig.panel->SelectClip(0));
  rig.sound->Seek(5.0);
  // Tick reads the engine's own position, so a seek made straight on the engine shows too: 5 s of
  // 83 s gives "0:05/1:23".
  rig.panel->Tick();
  EXPECT_EQ(rig.panel->ProgressText(), "0:05/1:23");
  EXPECT_EQ(rig.panel->TrackPosition(), 6);  // 6.02 %
}

TEST(PlayPanel, WithTheTrackHiddenNothingMovesOrSeeks) {
  TPanelRig rig;
  rig.panel->AddClip(Clip("WAV22K1C16B", PatternPcm(10 * kSecond)));
  ASSERT_TRUE(rig.panel->SelectClip(0));
  rig.sound->Seek(5.0);
  // With the track hidden, Tick leaves the text at its start and TrackChanged neither saves nor
  // seeks.
  rig.panel->SetTrackShow(false);
  rig.panel->Tick();
  EXPECT_EQ(rig.panel->ProgressText(), "0:00/0:00");
  rig.panel->TrackChanged(80);
  EXPECT_EQ(rig.panel->SavedPosition(), 0.0);
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 5.0);

  rig.panel->SetTrackShow(true);
  // While the mouse is down a change does not seek; the seek comes with a change after the button
  // is up.
  rig.panel->SetMouseDown(true);
  rig.panel->TrackChanged(80);
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 5.0) << "a drag seeks when the button is let go";
  rig.panel->SetMouseDown(false);
  // 80 % of the 10-second clip is 8.0 s, both saved and sought.
  rig.panel->TrackChanged(80);
  EXPECT_DOUBLE_EQ(rig.panel->SavedPosition(), 8.0);
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 8.0);
}

TEST(PlayPanel, AnEmptyClipStopsTheTimerAtItsFirstTick) {
  // A slow clock: the end of the (empty) data comes only after the first tick.
  TPanelRig rig(0.01);
  rig.panel->AddClip(Clip("WAV22K1C16B", {}));
  ASSERT_TRUE(rig.panel->PlayClip(0));
  ASSERT_TRUE(rig.panel->TimerOn());
  rig.panel->Tick();
  // With zero duration the first tick stops the timer, even though the end of data has not come
  // yet.
  EXPECT_FALSE(rig.panel->TimerOn());
  EXPECT_EQ(rig.panel->ProgressText(), "0:00/0:00");
}

TEST(PlayPanel, OnlyWavNamesPlayRawEverythingElseIsDecoded) {
  TKeptMessages kept;
  TPanelRig rig(10.0);
  const std::vector<std::uint8_t> mp3 = test::EncodeMp3(test::TonePcm(kSecond));
  ASSERT_FALSE(mp3.empty());
  rig.panel->AddClip(Clip("MP322K1C16B", mp3));
  rig.panel->AddClip(Clip("SomethingElse", mp3));
  rig.panel->AddClip(Clip("", PatternPcm(kSecond)));  // unnamed: raw PCM from older documents
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(rig.panel->SelectClip(i)) << i;
    // Decoding may pad the frames, so each duration is allowed 0.2 s either side of one second.
    EXPECT_NEAR(rig.sound->GetDuration(), 1.0, 0.2) << i;
    EXPECT_TRUE(rig.sound->IsOpened()) << i;
  }
  // Raw bytes as MP3: no frames to decode.
  ASSERT_TRUE(rig.panel->SelectClip(0));
  rig.panel->AddClip(Clip("MP322K1C16B", PatternPcm(kSecond)));
  // The failing selection also closes what the previous selection opened, and shows one message.
  EXPECT_FALSE(rig.panel->SelectClip(3));
  EXPECT_FALSE(rig.sound->IsOpened()) << "the engine is left without playback opened";
  EXPECT_EQ(kept.Texts(), std::vector<std::string>{"音频解码出错！"});
}

TEST(PlayPanel, AnMp3ClipPlaysItsDecodedSamples) {
  TPanelRig rig(10.0);
  const std::vector<std::uint8_t> mp3 = test::EncodeMp3(test::TonePcm(kSecond));
  rig.panel->AddClip(Clip("MP322K1C16B", mp3));
  ASSERT_TRUE(rig.panel->PlayClip(0));
  ASSERT_TRUE(SleepUntil([&] { return rig.ended.load(); }));
  const std::vector<std::uint8_t> played = rig.log->Bytes();
  const std::span<const std::uint8_t> decoded = rig.sound->ClipData();
  // The tap may log more bytes than the decoded clip, so only its start is compared.
  ASSERT_GE(played.size(), decoded.size());
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), played.begin()));
}

TEST(PlayPanel, SelectingOutOfRangeChangesNothing) {
  TPanelRig rig;
  rig.panel->AddClip(Clip("WAV22K1C16B", PatternPcm(100)));
  // One clip allows index 0 only; 1, -1 and 3 all fail without opening anything in the engine.
  EXPECT_FALSE(rig.panel->SelectClip(1));
  EXPECT_FALSE(rig.panel->SelectClip(-1));
  EXPECT_FALSE(rig.panel->PlayClip(3));
  EXPECT_FALSE(rig.sound->IsOpened());
}

TEST(PlayPanel, ExportWritesTheStoredBytes) {
  TKeptMessages kept;
  test::TTempFolder folder;
  TPanelRig rig;
  // With no clip, Export fails without a message: only two texts are expected at the end.
  EXPECT_FALSE(rig.panel->Export(folder.Path("none.mp3"))) << "no clip";
  const std::vector<std::uint8_t> stored = {0xFF, 0xF3, 0x48, 0xC4,
                                            1,    2,    3};  // as stored, MP3 or not
  // Export writes Data as stored, whatever the encode name says.
  rig.panel->AddClip(Clip("WAV22K1C16B", stored));
  rig.panel->AddClip(Clip("WAV22K1C16B", {}));
  ASSERT_TRUE(rig.panel->Export(folder.Path("clip.mp3")));
  std::ifstream file(folder.Path("clip.mp3"), std::ios::binary);
  const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(written, stored);
  // A missing folder makes the write fail, and this adds the failure message.
  EXPECT_FALSE(rig.panel->Export(folder.Path("missing/clip.mp3")));
  ASSERT_TRUE(rig.panel->SelectClip(1));
  // A clip without data fails too, but adds no message.
  EXPECT_FALSE(rig.panel->Export(folder.Path("empty.mp3"))) << "a clip without data";
  EXPECT_EQ(kept.Texts(), (std::vector<std::string>{"保存成功！", "保存失败！"}));
}

TEST(PlayPanel, ProgressTimes) {
  EXPECT_EQ(TPlayPanelModel::ProgressTime(0), "0:00");
  // Seconds are truncated, not rounded: 5.99 shows 0:05.
  EXPECT_EQ(TPlayPanelModel::ProgressTime(5.99), "0:05");
  EXPECT_EQ(TPlayPanelModel::ProgressTime(83), "1:23");
  // Minutes do not roll into hours: 3600 s is 60:00.
  EXPECT_EQ(TPlayPanelModel::ProgressTime(3600), "60:00");
}

}  // namespace
}  // namespace vqtts
