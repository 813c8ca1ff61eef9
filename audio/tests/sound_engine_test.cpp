// The sound engine on the null device: playback with its end, seek, pause; recording with its
// capacity; the busy lock; every failure message in its situation.

#include "audio/sound_engine.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Common/tests/temp_folder.h"
#include "audio/device_null.h"
#include "audio/tests/sound_test_support.h"
#include "audio/wav_file.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;
using test::PatternPcm;
using test::TKeptMessages;
using test::TPlayLog;
using test::SleepUntil;

// One second of play data in bytes. PatternPcm(kSecond) reports a duration of exactly 1.0, and a
// seek to 2.5 lands at byte 2.5 * 44100 = 110250.
constexpr std::size_t kSecond = 44100;

// An engine on a null device whose played bytes are logged.
struct TEngineRig {
  // Speed is the null device's pace as a multiple of real time, so 10.0 plays ten seconds of data
  // in about one. captureSource is what the device hands to recording, and faults is a mask of
  // kNullFail bits that make the matching device calls fail.
  explicit TEngineRig(double speed = 1.0, std::vector<std::uint8_t> captureSource = {},
                      std::uint32_t faults = 0) {
    NullAudioOptions_Struct options;
    options.Speed = speed;
    options.CaptureSource = std::move(captureSource);
    options.Faults = faults;
    // The tap holds its own copy of the shared log pointer, so the log lives as long as either the
    // rig or the device's tap.
    options.PlayTap = [log = log](std::span<const std::uint8_t> bytes) { log->Append(bytes); };
    auto device = std::make_unique<TNullAudioBackend>(std::move(options));
    // The raw pointer is taken before ownership moves into the engine, so tests can change faults
    // later. It stays valid only while sound lives.
    backend = device.get();
    sound = std::make_unique<TSound>(std::move(device), true,
                                     std::make_unique<audiocompress>(test::BuiltCodec()));
  }

  PlayEndCallback CountEnds() {
    // Each end of data adds one to the count. The count is atomic because the engine reports the
    // end from its own worker thread.
    return [this] { ++ends; };
  }

  std::shared_ptr<TPlayLog> log = std::make_shared<TPlayLog>();
  TNullAudioBackend* backend = nullptr;
  std::atomic<int> ends{0};
  std::unique_ptr<TSound> sound;
};

bool StartsWith(const std::vector<std::uint8_t>& bytes, const std::uint8_t* expected,
                std::size_t count) {
  // True when bytes begins with the count expected bytes; a shorter vector is never a match.
  return bytes.size() >= count && std::equal(expected, expected + count, bytes.begin());
}

// --- playback --------------------------------------------------------------------------------

TEST(SoundPlayback, OneSecondEndsOnceAboutASecondLaterAtOnePointZero) {
  TEngineRig rig;
  const std::vector<std::uint8_t> pcm = PatternPcm(kSecond);
  rig.sound->SetPlayData(pcm);
  EXPECT_DOUBLE_EQ(rig.sound->GetDuration(), 1.0);
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  // OpenPlayback only prepares the ring; nothing plays until Play.
  EXPECT_FALSE(rig.sound->IsPlaying());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  EXPECT_TRUE(rig.sound->IsPlaying());
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() > 0; }, 5s));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // At speed 1.0 the end cannot come before the full second has played.
  EXPECT_GE(elapsed, 1000ms);
  EXPECT_LT(elapsed, 1500ms);  // a loaded machine may wake the test late
  EXPECT_FALSE(rig.sound->IsPlaying());
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 1.0);
  // The extra wait gives a second end callback time to appear, so the count proves the end is
  // reported once.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rig.ends.load(), 1);
  const std::vector<std::uint8_t> played = rig.log->Bytes();
  EXPECT_TRUE(StartsWith(played, pcm.data(), pcm.size()));
  EXPECT_LT(played.size(), kSecond + 2 * 689) << "stopped within a notification step";
}

TEST(SoundPlayback, DataLongerThanTheRingIsRefilledSeamlessly) {
  TEngineRig rig(10.0);
  // Twelve seconds and 1234 bytes is longer than the play ring, so the engine must refill the ring
  // while playing. The odd tail tests a last partial fill.
  const std::vector<std::uint8_t> pcm = PatternPcm(12 * kSecond + 1234);
  rig.sound->SetPlayData(pcm);
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() > 0; }, 10s));
  const std::vector<std::uint8_t> played = rig.log->Bytes();
  ASSERT_TRUE(StartsWith(played, pcm.data(), pcm.size()));
  // After the data only silence comes out.
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(pcm.size()), played.end(),
                          [](std::uint8_t b) { return b == 0; }));
  // At the end the position equals the duration exactly.
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), rig.sound->GetDuration());
  EXPECT_EQ(rig.ends.load(), 1);
}

TEST(SoundPlayback, SeekToTwoAndAHalfOfTenResumesAtByte110250) {
  TEngineRig rig(4.0);
  const std::vector<std::uint8_t> pcm = PatternPcm(10 * kSecond);
  rig.sound->SetPlayData(pcm);
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  // A seek before Play is allowed, and GetPosition reports it at once.
  ASSERT_EQ(rig.sound->Seek(2.5), kSoundOk);
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 2.5);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.log->Size() >= 3 * kSecond; }));
  rig.sound->Pause();
  const std::vector<std::uint8_t> played = rig.log->Bytes();
  // 2.5 s at 44100 bytes per second is byte 110250, so the first three played seconds must match
  // the data from there.
  EXPECT_TRUE(StartsWith(played, pcm.data() + 110250, 3 * kSecond));
  // After three seconds of data, the position is at least 2.5 + 2.9 s, which allows a lag of under
  // 0.1 s.
  EXPECT_GE(rig.sound->GetPosition(), 2.5 + 2.9);
}

TEST(SoundPlayback, SeekWhilePlayingKeepsPlayingFromTheNewPlace) {
  TEngineRig rig(4.0);
  const std::vector<std::uint8_t> pcm = PatternPcm(10 * kSecond);
  rig.sound->SetPlayData(pcm);
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.log->Size() >= kSecond; }));
  ASSERT_EQ(rig.sound->Seek(7.0), kSoundOk);
  // Bytes logged up to here came from the first place. Everything after must be the data from 7 s
  // to its end, 3 s in all.
  const std::size_t before = rig.log->Size();
  EXPECT_TRUE(rig.sound->IsPlaying());
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() > 0; }));
  const std::vector<std::uint8_t> played = rig.log->Bytes();
  ASSERT_GE(played.size(), before + 3 * kSecond);
  EXPECT_TRUE(std::equal(pcm.begin() + 7 * kSecond, pcm.end(), played.begin() + before));
  // The end after the seek leaves the position at the full 10 s.
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 10.0);
}

TEST(SoundPlayback, PauseThenPlayContinuesWhereItStopped) {
  TEngineRig rig(4.0);
  const std::vector<std::uint8_t> pcm = PatternPcm(4 * kSecond);
  rig.sound->SetPlayData(pcm);
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.log->Size() >= kSecond; }));
  ASSERT_EQ(rig.sound->Pause(), kSoundOk);
  EXPECT_FALSE(rig.sound->IsPlaying());
  // The log stops growing once paused, so its size at the pause marks where playback stopped.
  const std::size_t atPause = rig.log->Size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rig.log->Size(), atPause) << "nothing plays while paused";
  // The position lags the cursor by at most one notification step.
  std::this_thread::sleep_for(20ms);
  // atPause / kSecond turns the played bytes into seconds. The 0.02 s allowed covers one
  // notification step of about 15.6 ms.
  EXPECT_NEAR(rig.sound->GetPosition(), static_cast<double>(atPause) / kSecond, 0.02);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() > 0; }));
  // Resuming continues the same byte stream, so the whole log still starts with the data unbroken.
  EXPECT_TRUE(StartsWith(rig.log->Bytes(), pcm.data(), pcm.size()));
  EXPECT_EQ(rig.ends.load(), 1);
}

TEST(SoundPlayback, ZeroLengthEndsAtTheFirstPositionEvent) {
  TEngineRig rig;
  // Empty data gives a duration of zero, yet playback must still start and end rather than wait.
  rig.sound->SetPlayData({});
  EXPECT_DOUBLE_EQ(rig.sound->GetDuration(), 0.0);
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() > 0; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);  // one step is 15.6 ms
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 0.0);
  const std::vector<std::uint8_t> played = rig.log->Bytes();
  EXPECT_GE(played.size(), 690U) << "the first step, to the next whole sample";
  EXPECT_LE(played.size(), 2 * 690U);
  EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(SoundPlayback, SeekPastTheEndPlaysSilenceAndEndsAtOnce) {
  TEngineRig rig;
  const std::vector<std::uint8_t> pcm = PatternPcm(2 * kSecond);
  rig.sound->SetPlayData(pcm);
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  // A seek past the end is accepted, and the position is then held at the 2.0 s length.
  ASSERT_EQ(rig.sound->Seek(3.0), kSoundOk);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() > 0; }, 1s));
  const std::vector<std::uint8_t> played = rig.log->Bytes();
  // At most two steps of silence play before the end is reported.
  EXPECT_LE(played.size(), 2 * 690U);
  EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 2.0);
}

TEST(SoundPlayback, ANewPlaybackStartsCountingFromZero) {
  TEngineRig rig(10.0);
  rig.sound->SetPlayData(PatternPcm(kSecond));
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() == 1; }));
  // The same data again, without a seek: it must play whole, not end at once.
  rig.log->Clear();
  // Reopening the same data resets the position to zero. A position left at the end would
  // otherwise end the new playback at once.
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  EXPECT_DOUBLE_EQ(rig.sound->GetPosition(), 0.0);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() == 2; }));
  // A whole second of bytes must come out the second time.
  EXPECT_GE(rig.log->Size(), kSecond);
}

TEST(SoundPlayback, OperationsWithoutARingChangeNothing) {
  TEngineRig rig;
  // Without OpenPlayback there is no ring. Play, Seek and ClosePlayback return kSoundNoRing, and
  // the playing state stays off.
  EXPECT_EQ(rig.sound->Play(), kSoundNoRing);
  EXPECT_FALSE(rig.sound->IsPlaying());
  EXPECT_EQ(rig.sound->Seek(1.0), kSoundNoRing);
  EXPECT_EQ(rig.sound->ClosePlayback(), kSoundNoRing);
  EXPECT_EQ(rig.sound->Pause(), kSoundOk) << "nothing plays, so nothing to pause";
  // The volume is stored even with no ring and reads back unchanged.
  rig.sound->SetVolume(-500);
  EXPECT_EQ(rig.sound->Volume(), -500);
}

TEST(SoundPlayback, ClosePlaybackStopsAndReleases) {
  TEngineRig rig(4.0);
  rig.sound->SetPlayData(PatternPcm(10 * kSecond));
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.log->Size() > 0; }));
  // Closing in mid-playback stops the device, and the log must not grow afterwards.
  ASSERT_EQ(rig.sound->ClosePlayback(), kSoundOk);
  EXPECT_FALSE(rig.sound->IsPlaying());
  EXPECT_FALSE(rig.sound->IsOpened());
  const std::size_t closed = rig.log->Size();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rig.log->Size(), closed);
  EXPECT_EQ(rig.ends.load(), 0) << "closing is no end of data";
}

// --- recording -------------------------------------------------------------------------------

TEST(SoundRecording, RecordsTheCapturedSamples) {
  // Three seconds and ten bytes of source. After that the null device captures silence, which the
  // zero check below expects.
  const std::vector<std::uint8_t> source = PatternPcm(3 * kSecond + 10);
  TEngineRig rig(10.0, source);
  ASSERT_TRUE(rig.sound->StartRecording());
  EXPECT_TRUE(rig.sound->IsRecording());
  // Waiting for four seconds of clip makes sure the source ran out and silence followed.
  ASSERT_TRUE(SleepUntil([&] { return rig.sound->ClipLength() >= 4 * kSecond; }));
  ASSERT_TRUE(rig.sound->StopRecording());
  EXPECT_FALSE(rig.sound->IsRecording());
  // The vector starts with junk so the call is seen to replace its contents rather than append to
  // them.
  std::vector<std::uint8_t> recorded = {1, 2, 3};
  ASSERT_TRUE(rig.sound->GetRecordedData(recorded));
  EXPECT_EQ(recorded.size(), rig.sound->ClipLength());
  // 5512 bytes is one notification, as the capacity test's message states; the clip grows only by
  // whole ones.
  EXPECT_EQ(recorded.size() % 5512, 0U) << "drained in whole notifications";
  ASSERT_TRUE(StartsWith(recorded, source.data(), source.size()));
  EXPECT_TRUE(std::all_of(recorded.begin() + static_cast<std::ptrdiff_t>(source.size()),
                          recorded.end(), [](std::uint8_t b) { return b == 0; }));

  // The live waveform's window: the last second.
  std::vector<std::int16_t> window(22050);
  // The live window takes the last 22050 samples, one second. Its first sample is the
  // little-endian byte pair 44100 bytes before the clip's end.
  ASSERT_EQ(rig.sound->CopyLastSecond(window), 22050U);
  const std::size_t start = recorded.size() - kSecond;
  EXPECT_EQ(window[0], static_cast<std::int16_t>(recorded[start] | (recorded[start + 1] << 8)));
}

TEST(SoundRecording, TheNullDeviceRecordsTheCaptureFile) {
  test::TTempFolder folder;
  const std::vector<std::uint8_t> source = PatternPcm(kSecond + 100);
  // The capture file is written in the engine's own PCM format, so its samples come back
  // unchanged.
  ASSERT_TRUE(WriteWavFile(folder.Path("voice.wav"), source, SystemPcmFormat()));
  ::setenv("VQTTS_AUDIO", "null", 1);
  ::setenv("VQTTS_AUDIO_SPEED", "10", 1);
  ::setenv("VQTTS_CAPTURE_FILE", folder.Path("voice.wav").c_str(), 1);
  // A null backend argument makes the engine choose its device from the environment. The variables
  // are removed right after construction, so no other test sees them.
  TSound sound(nullptr, true, std::make_unique<audiocompress>(test::BuiltCodec()));
  ::unsetenv("VQTTS_AUDIO");
  ::unsetenv("VQTTS_AUDIO_SPEED");
  ::unsetenv("VQTTS_CAPTURE_FILE");
  // BackendName confirms that the environment chose the null device.
  EXPECT_EQ(sound.BackendName(), "null");
  ASSERT_TRUE(sound.StartRecording());
  ASSERT_TRUE(SleepUntil([&] { return sound.ClipLength() >= 2 * kSecond; }));
  ASSERT_TRUE(sound.StopRecording());
  std::vector<std::uint8_t> recorded;
  ASSERT_TRUE(sound.GetRecordedData(recorded));
  EXPECT_TRUE(StartsWith(recorded, source.data(), source.size()));
}

TEST(SoundRecording, ANewRecordingReplacesTheClip) {
  TEngineRig rig(10.0, PatternPcm(kSecond));
  ASSERT_TRUE(rig.sound->StartRecording());
  ASSERT_TRUE(SleepUntil([&] { return rig.sound->ClipLength() >= 2 * kSecond; }));
  // A second StartRecording during recording stops the first recording and starts a new clip.
  ASSERT_TRUE(rig.sound->StartRecording()) << "starting again stops the first";
  ASSERT_TRUE(rig.sound->StopRecording());
  // The new clip is shorter than the two seconds the first had reached, which shows it replaced
  // the old one.
  EXPECT_LT(rig.sound->ClipLength(), 2 * kSecond);
  std::vector<std::int16_t> window(22050);
  // CopyLastSecond returns at most one second, and less when the clip is shorter.
  EXPECT_LE(rig.sound->CopyLastSecond(window), 22050U);
}

TEST(SoundRecording, PastThreeHundredSecondsKeepsTheCapacity) {
  // 330 s at 40 times real time. The source repeats with the capture buffer's size (16 x 5512
  // bytes), so every byte of the clip has one right value even if a loaded machine makes the
  // drain miss a lap of the buffer.
  constexpr std::size_t kLap = 16 * 5512;
  const std::vector<std::uint8_t> lap = PatternPcm(kLap);
  std::vector<std::uint8_t> source;
  while (source.size() < 330 * kSecond) source.insert(source.end(), lap.begin(), lap.end());
  TEngineRig rig(40.0, source);
  ASSERT_TRUE(rig.sound->StartRecording());
  ASSERT_TRUE(
      SleepUntil([&] { return rig.sound->ClipLength() >= TSound::kClipBufferSize - 5512; }, 60s));
  std::this_thread::sleep_for(300ms);  // some 12 s more, all dropped
  EXPECT_TRUE(rig.sound->IsRecording()) << "the recording goes on until stopped";
  ASSERT_TRUE(rig.sound->StopRecording());
  std::vector<std::uint8_t> recorded;
  ASSERT_TRUE(rig.sound->GetRecordedData(recorded));
  // 2400 notifications of 5512 bytes are 13,228,800 bytes, just under 300 s at 44100 bytes per
  // second (13,230,000). Everything captured beyond that is dropped.
  EXPECT_EQ(recorded.size(), 13'228'800U) << "2400 whole notifications of 5512 bytes";
  // Because the source repeats with the lap, the recorded bytes must equal the start of the source
  // exactly.
  EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), source.begin()));
}

TEST(SoundRecording, StartingARecordingClosesPlayback) {
  TEngineRig rig(4.0);
  rig.sound->SetPlayData(PatternPcm(10 * kSecond));
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  // Starting a recording while playing closes playback.
  ASSERT_TRUE(rig.sound->StartRecording());
  EXPECT_FALSE(rig.sound->IsPlaying());
  EXPECT_FALSE(rig.sound->IsOpened());
  // And opening playback stops the recording.
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  EXPECT_FALSE(rig.sound->IsRecording());
}

TEST(SoundRecording, StopWithoutACaptureBufferIsRefused) {
  TEngineRig rig;
  // With no recording started there is no capture buffer, so stopping fails.
  EXPECT_FALSE(rig.sound->StopRecording());
}

// --- MP3 clips ------------------------------------------------------------------------------

TEST(SoundMp3, DecodesIntoTheClipBufferAndPlaysIt) {
  TEngineRig rig(10.0);
  EXPECT_TRUE(rig.sound->IsCodecReady());
  const std::vector<std::uint8_t> mp3 = test::EncodeMp3(test::TonePcm(2 * kSecond));
  ASSERT_FALSE(mp3.empty());
  // At 32 kbit/s, two seconds are 64000 bits, or 8000 bytes; 500 bytes either way are allowed.
  EXPECT_NEAR(static_cast<double>(mp3.size()), 8000.0, 500.0) << "32 kbit/s";
  const int decoded = rig.sound->LoadMp3Clip(mp3);
  // The frames hold whole MP3 frames of 1152 samples, plus the codec's delay.
  ASSERT_GE(decoded, static_cast<int>(2 * kSecond));
  // The decode may run past 2 s by less than four frames of 2304 bytes, each 1152 samples of two
  // bytes.
  EXPECT_LT(decoded, static_cast<int>(2 * kSecond + 4 * 2304));
  EXPECT_EQ(rig.sound->ClipLength(), static_cast<std::uint32_t>(decoded));
  // Decoding fills the clip buffer. To play the clip, its data is handed back to the engine as
  // play data.
  rig.sound->SetPlayData(rig.sound->ClipData());
  EXPECT_NEAR(rig.sound->GetDuration(), 2.0, 0.3);
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  ASSERT_EQ(rig.sound->Play(), kSoundOk);
  ASSERT_TRUE(SleepUntil([&] { return rig.ends.load() == 1; }));
  const std::vector<std::uint8_t> played = rig.log->Bytes();
  // One non-zero byte is enough to show the decoded tone reached the device rather than silence.
  EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; }));
}

TEST(SoundMp3, BadOrEmptyFramesLeaveAnEmptyClip) {
  TKeptMessages kept;
  TEngineRig rig(10.0);
  // Empty input decodes nothing and returns 0, while garbage returns -1. Both leave the clip
  // empty.
  EXPECT_EQ(rig.sound->LoadMp3Clip({}), 0);
  EXPECT_EQ(rig.sound->ClipLength(), 0U);
  const std::vector<std::uint8_t> garbage(4000, 0x11);
  EXPECT_EQ(rig.sound->LoadMp3Clip(garbage), -1);
  EXPECT_EQ(rig.sound->ClipLength(), 0U);
  EXPECT_TRUE(kept.Texts().empty()) << "decoding is silent; the caller reports";
}

TEST(SoundMp3, WithoutACodecTheEngineSaysSoAndDecodesNothing) {
  TKeptMessages kept;
  // NoCodec builds the engine without a decoder; the null backend uses its default options.
  TSound sound(std::make_unique<TNullAudioBackend>(), false,
               std::make_unique<audiocompress>(test::NoCodec()));
  EXPECT_FALSE(sound.IsCodecReady());
  EXPECT_EQ(sound.LoadMp3Clip(test::EncodeMp3(test::TonePcm(kSecond))), -1);
  // Construction and the refused decode together show exactly these two messages, in this order.
  EXPECT_EQ(kept.Texts(), (std::vector<std::string>{"音频解码器未找到！", "音频设备尚为初始化！"}));
}

// --- failure messages ------------------------------------------------------------------------

struct FaultCase {
  const char* name;
  std::uint32_t faults;
  // The return code OpenPlayback must give with this fault mask.
  int openResult;  // of OpenPlayback
  // Whether StartRecording must succeed with this fault mask.
  bool recordStarts;
  // The messages expected in order across both calls, playback first.
  std::vector<std::string> messages;
};

class SoundFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SoundFaults, ShowTheirMessage) {
  const FaultCase& c = GetParam();
  TKeptMessages kept;
  // Each case gets a fresh rig with its own fault mask. Playback is opened first and recording
  // started second, so the messages of both land in that order.
  TEngineRig rig(10.0, {}, c.faults);
  rig.sound->SetPlayData(PatternPcm(kSecond));
  EXPECT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), c.openResult);
  EXPECT_EQ(rig.sound->StartRecording(), c.recordStarts);
  EXPECT_EQ(kept.Texts(), c.messages);
}

// The first five rows fail only recording, and OpenPlayback still returns kSoundOk. The last five
// return their own playback code, yet recording starts. The capture-start fault fails with no
// message, and the capture-notification fault shows two messages.
INSTANTIATE_TEST_SUITE_P(
    Table, SoundFaults,
    ::testing::Values(
        FaultCase{"NoSoundSystem", kNullFailInit, kSoundOk, false, {"COM初始化失败！"}},
        FaultCase{
            "NoCaptureDevice", kNullFailOpenCapture, kSoundOk, false, {"录音设备初始化失败！"}},
        FaultCase{
            "NoCaptureBuffer", kNullFailCreateCapture, kSoundOk, false, {"录音缓冲建立失败！"}},
        FaultCase{"CaptureNotifications",
                  kNullFailCaptureNotify,
                  kSoundOk,
                  false,
                  {"SetNotificationPositions失败！", "录音事件建立失败！"}},
        FaultCase{"CaptureWillNotStart", kNullFailCaptureStart, kSoundOk, false, {}},
        FaultCase{
            "NoOutputDevice", kNullFailOpenOutput, kSoundNoOutput, true, {"DirectSound建立失败！"}},
        FaultCase{
            "FormatRefused", kNullFailFormat, kSoundBadFormat, true, {"音频格式初始化失败！"}},
        FaultCase{"NoRing", kNullFailCreateRing, kSoundNoRing, true, {"音频播放缓冲建立失败！"}},
        FaultCase{"RingNotifications",
                  kNullFailRingNotify,
                  kSoundNoNotify,
                  true,
                  {"音频播放定位事件建立失败！"}},
        FaultCase{"RingLock", kNullFailRingLock, kSoundLockFailed, true, {"音频锁失败！"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(SoundFaultsWhileRecording, AFailedDrainIsShownOnceAndStopsTheDraining) {
  TKeptMessages kept;
  TEngineRig rig(10.0);
  ASSERT_TRUE(rig.sound->StartRecording());
  ASSERT_TRUE(SleepUntil([&] { return rig.sound->ClipLength() > 0; }));
  // The fault is switched on while the drain runs, so the next lock of the capture buffer fails.
  rig.backend->SetFaults(kNullFailCaptureLock);
  ASSERT_TRUE(SleepUntil([&] { return !kept.Texts().empty(); }));
  // More capture events pass during this wait. A single message shows that draining stopped after
  // the first failure.
  std::this_thread::sleep_for(300ms);  // a few more capture events
  EXPECT_EQ(kept.Texts(), std::vector<std::string>{"处理DirectSound事件失败！"});
  // Stopping then fails as well and adds a second message at the end.
  EXPECT_FALSE(rig.sound->StopRecording());
  EXPECT_EQ(kept.Texts().back(), "录音数据获取失败！");

  // The next recording drains again.
  rig.backend->SetFaults(0);
  // With the faults cleared, a new recording drains again.
  ASSERT_TRUE(rig.sound->StartRecording());
  EXPECT_TRUE(SleepUntil([&] { return rig.sound->ClipLength() > 0; }));
  EXPECT_TRUE(rig.sound->StopRecording());
}

TEST(SoundFaultsWhileRecording, AStopThatFailsIsShown) {
  TKeptMessages kept;
  TEngineRig rig(10.0);
  ASSERT_TRUE(rig.sound->StartRecording());
  rig.backend->SetFaults(kNullFailCaptureStop);
  // The stop fault makes StopRecording return false and show a single message.
  EXPECT_FALSE(rig.sound->StopRecording());
  EXPECT_EQ(kept.Texts(), std::vector<std::string>{"录音停止失败！"});
  rig.backend->SetFaults(0);
}

TEST(SoundFaultsWhilePlaying, ALockFailureInSeekIsShown) {
  TKeptMessages kept;
  TEngineRig rig;
  rig.sound->SetPlayData(PatternPcm(kSecond));
  ASSERT_EQ(rig.sound->OpenPlayback(rig.CountEnds()), kSoundOk);
  // A ring lock fault set after opening makes Seek fail with kSoundLockFailed and one message.
  rig.backend->SetFaults(kNullFailRingLock);
  EXPECT_EQ(rig.sound->Seek(0.5), kSoundLockFailed);
  EXPECT_EQ(kept.Texts(), std::vector<std::string>{"音频锁失败！"});
}

// --- the busy lock ---------------------------------------------------------------------------

TEST(BusyLock, SerialisesItsHolders) {
  TBusyLock lock;
  int counter = 0;  // unguarded but for the lock; ThreadSanitizer checks the claim
  // Two threads each add 2000 times while holding the lock, so any lost update would leave the
  // total below 4000.
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      TBusyGuard guard(lock);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 4000);
}

TEST(BusyLock, AStaleHolderIsTakenOver) {
  // The lock is built with a 50 ms stale time. A second Take with no Release waits about that
  // long, then takes the lock over.
  TBusyLock lock(50ms);
  lock.Take();  // never released by its holder
  const auto start = std::chrono::steady_clock::now();
  lock.Take();
  const auto waited = std::chrono::steady_clock::now() - start;
  // 45 ms leaves room for timer granularity below the 50 ms, and 2 s catches a wait that never
  // ends.
  EXPECT_GE(waited, 45ms);
  EXPECT_LT(waited, 2s);
  lock.Release();
}

TEST(BusyLock, AReleaseWakesAWaiterAtOnce) {
  TBusyLock lock;
  // The main thread holds the lock, so the waiter's guard blocks.
  lock.Take();
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    TBusyGuard guard(lock);
    taken = true;
  });
  std::this_thread::sleep_for(30ms);
  // After 30 ms the waiter is still blocked.
  EXPECT_FALSE(taken.load());
  lock.Release();
  // Release must wake the waiter well within 1 s, not after a stale timeout.
  EXPECT_TRUE(SleepUntil([&] { return taken.load(); }, 1s));
  waiter.join();
}

}  // namespace
}  // namespace vqtts
