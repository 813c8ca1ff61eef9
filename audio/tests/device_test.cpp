// The device layer: the shared ring bookkeeping, the clock-paced null device, the PortAudio
// backend on an ALSA null device, and the choice of backend.

#include "audio/device.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Common/tests/temp_folder.h"
#include "audio/device_null.h"
#include "audio/device_portaudio.h"
#include "audio/device_ring.h"
#include "audio/tests/sound_test_support.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;
using test::PatternPcm;
using test::TPlayLog;
using test::SleepUntil;

// Counts how often an event fires, on a thread of its own.
class TEventCounter {
 public:
  // The thread blocks in Wait and adds one for each wake, running until Wait returns false.
  TEventCounter()
      : m_thread([this] {
          while (m_event.Wait()) ++m_count;
        }) {}
  // Quit is what ends the loop in the thread, so it has to come before the join or the join would
  // not return.
  ~TEventCounter() {
    m_event.Quit();
    m_thread.join();
  }
  TAudioEvent* Event() { return &m_event; }
  int Count() const { return m_count.load(); }

 private:
  // Declared before m_thread so the event and the count are built before the thread starts using
  // them.
  TAudioEvent m_event;
  std::atomic<int> m_count{0};
  std::thread m_thread;
};

// --- TRingCore ----------------------------------------------------------------------------

TEST(RingCore, SignalsEachNotificationTheCursorPasses) {
  TEventCounter a, b;
  TRingCore ring(100);
  const AudioNotify_Struct list[] = {{9, a.Event()}, {59, b.Event()}};
  ASSERT_TRUE(ring.SetNotifications(list));
  // Offset 9 fires once byte 9 has been played, so from cursor 0 the notification is 10 bytes
  // away.
  EXPECT_EQ(ring.BytesToNextNotification(), 10U);

  ring.Advance(9, [](std::span<std::uint8_t>) {});  // bytes 0..8: byte 9 not yet played
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(a.Count(), 0);
  ring.Advance(1, [](std::span<std::uint8_t>) {});  // byte 9
  EXPECT_TRUE(SleepUntil([&] { return a.Count() == 1; }));
  EXPECT_EQ(ring.Cursor(), 10U);
  // From cursor 10 the next notification is at offset 59: 59 + 1 - 10 = 50 bytes.
  EXPECT_EQ(ring.BytesToNextNotification(), 50U);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(b.Count(), 0);

  // A whole lap and more passes both once each (the events do not count twice).
  ring.Advance(150, [](std::span<std::uint8_t>) {});
  // From cursor 10, 150 bytes cover offsets 10..99 and then 0..59. That passes 59 twice and 9
  // once, yet b is expected to stand at one.
  EXPECT_TRUE(SleepUntil([&] { return a.Count() == 2 && b.Count() == 1; }));
}

TEST(RingCore, AdvancePastTheEndWrapsAndVisitsInOrder) {
  TRingCore ring(10);
  AudioRegions_Struct regions;
  // The whole ring is filled with 0..9 so each visited byte shows its own offset.
  ASSERT_TRUE(ring.LockForWrite(0, 10, regions));
  for (std::size_t i = 0; i < 10; ++i) regions.First[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(ring.UnlockForWrite(regions));
  ring.SetCursor(7);
  std::vector<std::uint8_t> seen;
  ring.Advance(15, [&](std::span<std::uint8_t> piece) {
    seen.insert(seen.end(), piece.begin(), piece.end());
  });
  // From cursor 7, 15 bytes visit 7..9, a full lap 0..9, then 0..1, ending at (7 + 15) % 10 = 2.
  // The visitor may get several pieces across the wrap, so they are joined before comparing.
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
  EXPECT_EQ(ring.Cursor(), 2U);
}

TEST(RingCore, WrappingLockGivesTwoRegionsAndWritesLandAtUnlock) {
  TRingCore ring(8);
  AudioRegions_Struct regions;
  // Offset 6 with 4 bytes in an 8-byte ring splits into [6, 8) and [0, 2).
  ASSERT_TRUE(ring.LockForWrite(6, 4, regions));
  EXPECT_EQ(regions.First.size(), 2U);
  EXPECT_EQ(regions.Second.size(), 2U);
  std::fill(regions.First.begin(), regions.First.end(), 0xAA);
  std::fill(regions.Second.begin(), regions.Second.end(), 0xBB);

  std::vector<std::uint8_t> before;
  ring.Advance(8, [&](std::span<std::uint8_t> piece) {
    before.insert(before.end(), piece.begin(), piece.end());
  });
  // Writes into locked regions do not reach the ring's bytes until UnlockForWrite, so a full lap
  // still reads zeros.
  EXPECT_EQ(before, std::vector<std::uint8_t>(8, 0)) << "bytes changed before the unlock";

  AudioRegions_Struct second;
  EXPECT_FALSE(ring.LockForWrite(0, 1, second)) << "a second lock while one is held";
  ASSERT_TRUE(ring.UnlockForWrite(regions));
  std::vector<std::uint8_t> after;
  ring.Advance(8, [&](std::span<std::uint8_t> piece) {
    after.insert(after.end(), piece.begin(), piece.end());
  });
  // After the first 8-byte lap the cursor is back at 0. This lap reads offsets 0..7: 0 and 1 hold
  // 0xBB, 6 and 7 hold 0xAA.
  EXPECT_EQ(after, (std::vector<std::uint8_t>{0xBB, 0xBB, 0, 0, 0, 0, 0xAA, 0xAA}));
}

TEST(RingCore, RefusesBadRangesAndNotifications) {
  TRingCore ring(8);
  TAudioEvent event;
  AudioRegions_Struct regions;
  // A start of 8 equals the size, 0 + 9 runs past the end, and a zero length is empty; all are
  // refused.
  EXPECT_FALSE(ring.LockForWrite(8, 1, regions));
  EXPECT_FALSE(ring.LockForWrite(0, 9, regions));
  EXPECT_FALSE(ring.LockForWrite(0, 0, regions));
  EXPECT_FALSE(ring.UnlockForWrite(regions)) << "unlock without a lock";
  const AudioNotify_Struct outside[] = {{8, &event}};
  EXPECT_FALSE(ring.SetNotifications(outside));
  const AudioNotify_Struct noEvent[] = {{1, nullptr}};
  EXPECT_FALSE(ring.SetNotifications(noEvent));
  // After both lists are refused no notification is in place, which reads as 0 bytes to the next
  // one.
  EXPECT_EQ(ring.BytesToNextNotification(), 0U);
}

// --- null device -----------------------------------------------------------------------------

constexpr DeviceFormat_Struct kSystemFormat{1, 22050, 16};

TEST(NullDevice, RingPlaysItsBytesInOrderAtTheClockRate) {
  auto log = std::make_shared<TPlayLog>();
  NullAudioOptions_Struct options;
  options.Speed = 10;
  // The tap receives the bytes as they are played, so the log holds the playing order.
  options.PlayTap = [log](std::span<const std::uint8_t> bytes) { log->Append(bytes); };
  TNullAudioBackend backend(std::move(options));
  auto output = backend.OpenOutput();
  ASSERT_NE(output, nullptr);
  // 44100 bytes are one second of 22050 Hz 16-bit mono; at speed 10 a lap takes 100 ms.
  auto ring = output->CreateRing(kSystemFormat, 44100);
  ASSERT_NE(ring, nullptr);
  const std::vector<std::uint8_t> pcm = PatternPcm(44100);
  AudioRegions_Struct regions;
  ASSERT_TRUE(ring->Lock(0, 44100, regions));
  std::copy(pcm.begin(), pcm.end(), regions.First.begin());
  ASSERT_TRUE(ring->Unlock(regions));

  TEventCounter wrap;
  // Offset 44099 is the last byte, so this fires as the first lap completes.
  const AudioNotify_Struct list[] = {{44099, wrap.Event()}};
  ASSERT_TRUE(ring->SetNotifications(list));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ring->Play());
  // One lap of a one-second ring at ten times real time takes 100 ms.
  ASSERT_TRUE(SleepUntil([&] { return wrap.Count() >= 1; }));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // 95 ms rather than 100 leaves room for clock and wake-up slack; the 2 s bound only catches a
  // clock that never ran.
  EXPECT_GE(elapsed, 95ms);
  EXPECT_LT(elapsed, 2s);
  ASSERT_TRUE(ring->Stop());
  std::uint32_t cursor = 0;
  ASSERT_TRUE(ring->GetPlayCursor(cursor));
  const std::vector<std::uint8_t> played = log->Bytes();
  ASSERT_GE(played.size(), 44100U);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), played.begin()));
  // The tap saw every byte the cursor passed, so the cursor is the total modulo the ring size:
  // 50000 bytes played leaves it at 5900.
  EXPECT_EQ(played.size() % 44100, cursor) << "the cursor is where the playing stopped";

  // Stopped, the cursor stays.
  std::this_thread::sleep_for(30ms);
  std::uint32_t later = 0;
  ASSERT_TRUE(ring->GetPlayCursor(later));
  EXPECT_EQ(later, cursor);
}

TEST(NullDevice, CaptureGivesTheSourceThenSilence) {
  NullAudioOptions_Struct options;
  options.Speed = 2;  // a lap of the buffer takes a second: time to stop before it wraps
  options.CaptureSource = PatternPcm(1000);
  // options is copied, not moved, so CaptureSource is still there for the check below.
  TNullAudioBackend backend(options);
  auto device = backend.OpenCapture();
  ASSERT_NE(device, nullptr);
  // 88200 bytes hold two seconds of the format, which is why a lap at speed 2 lasts one second.
  auto buffer = device->CreateBuffer(kSystemFormat, 88200);
  ASSERT_NE(buffer, nullptr);
  TEventCounter filled;
  // Offset 3999 fires once 4000 bytes have been captured: the 1000 source bytes and 3000 more.
  const AudioNotify_Struct list[] = {{3999, filled.Event()}};
  ASSERT_TRUE(buffer->SetNotifications(list));
  ASSERT_TRUE(buffer->Start());
  ASSERT_TRUE(SleepUntil([&] { return filled.Count() >= 1; }));
  ASSERT_TRUE(buffer->Stop());
  std::uint32_t cursor = 0;
  ASSERT_TRUE(buffer->GetReadCursor(cursor));
  ASSERT_GE(cursor, 4000U);
  AudioRegions_Struct regions;
  ASSERT_TRUE(buffer->Lock(0, 4000, regions));
  EXPECT_TRUE(std::equal(options.CaptureSource.begin(), options.CaptureSource.end(),
                         regions.First.begin()));
  // Past the source the device writes silence, so bytes 1000..3999 must be zero.
  EXPECT_TRUE(std::all_of(regions.First.begin() + 1000, regions.First.end(),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(buffer->Unlock(regions));
}

TEST(NullDevice, FaultsMakeTheirOperationFail) {
  TNullAudioBackend backend;
  EXPECT_TRUE(backend.Ready());
  auto output = backend.OpenOutput();
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->SupportsFormat(kSystemFormat));
  auto ring = output->CreateRing(kSystemFormat, 1000);
  ASSERT_NE(ring, nullptr);

  // Faults take effect on objects handed out earlier as well as on new calls.
  backend.SetFaults(kNullFailFormat | kNullFailRingLock | kNullFailCreateRing | kNullFailInit);
  EXPECT_FALSE(backend.Ready());
  EXPECT_FALSE(output->SupportsFormat(kSystemFormat));
  EXPECT_EQ(output->CreateRing(kSystemFormat, 1000), nullptr);
  AudioRegions_Struct regions;
  EXPECT_FALSE(ring->Lock(0, 10, regions)) << "faults reach rings already handed out";
  backend.SetFaults(kNullFailOpenOutput | kNullFailOpenCapture);
  EXPECT_EQ(backend.OpenOutput(), nullptr);
  EXPECT_EQ(backend.OpenCapture(), nullptr);
  // Setting 0 clears the faults, and the ring made before them can lock again.
  backend.SetFaults(0);
  EXPECT_TRUE(ring->Lock(0, 10, regions));
}

TEST(NullDevice, RefusesFormatsItCannotCarry) {
  TNullAudioBackend backend;
  auto output = backend.OpenOutput();
  // An 8-bit format is refused. Ring sizes must be non-zero whole blocks: a 16-bit mono block is 2
  // bytes, so 1001 fails.
  EXPECT_FALSE(output->SupportsFormat({1, 22050, 8}));
  EXPECT_EQ(output->CreateRing(kSystemFormat, 1001), nullptr) << "not a whole number of samples";
  EXPECT_EQ(output->CreateRing(kSystemFormat, 0), nullptr);
}

TEST(Volume, HundredthsOfADecibelBecomeAGain) {
  // Volume is in hundredths of a decibel, gain = 10^(volume / 2000). So -2000 is -20 dB, a gain of
  // 0.1, and -600 gives 10^-0.3, about 0.501187.
  EXPECT_FLOAT_EQ(GainOfVolume(0), 1.0F);
  // Positive volumes are capped at unity gain instead of amplifying.
  EXPECT_FLOAT_EQ(GainOfVolume(500), 1.0F);
  EXPECT_NEAR(GainOfVolume(-2000), 0.1F, 1e-6);
  EXPECT_NEAR(GainOfVolume(-600), 0.501187F, 1e-5);
  // At -10000 and below the gain is exactly 0, not the 10^-5 the formula would give.
  EXPECT_FLOAT_EQ(GainOfVolume(-10000), 0.0F);
  EXPECT_FLOAT_EQ(GainOfVolume(-20000), 0.0F);
}

// --- PortAudio -------------------------------------------------------------------------------

// ALSA's null device stands in for a sound card: PortAudio opens it as a real default device.
// It does not pace itself, so its cursor runs as fast as the callback can go.
class PortAudioOnAlsaNull : public ::testing::Test {
 protected:
  // The configuration pulls in ALSA's stock file, then overrides the default PCM with a null
  // device, so PortAudio finds a default output without a sound card. SetUp runs before each test
  // body, so the variable is in place before any backend is made.
  void SetUp() override {
    std::ofstream config(m_folder.Path("asound.conf"));
    config << "</usr/share/alsa/alsa.conf>\n"
              "pcm.!default { type null }\n";
    config.close();
    ::setenv("ALSA_CONFIG_PATH", m_folder.Path("asound.conf").c_str(), 1);
  }
  // Unset so later tests see the machine's usual ALSA set-up.
  void TearDown() override { ::unsetenv("ALSA_CONFIG_PATH"); }

  test::TTempFolder m_folder;
};

TEST_F(PortAudioOnAlsaNull, RingStreamsThroughTheCallbackAndSignals) {
  TPortAudioBackend backend;
  ASSERT_TRUE(backend.Ready());
  ASSERT_TRUE(backend.HasDefaultOutput());
  auto output = backend.OpenOutput();
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->SupportsFormat(kSystemFormat));
  // 22050 bytes are half a second. The notifications at the midpoint and at the last byte share
  // one event, so two signals mean a full lap.
  auto ring = output->CreateRing(kSystemFormat, 22050);
  ASSERT_NE(ring, nullptr);
  TEventCounter passed;
  const AudioNotify_Struct list[] = {{11024, passed.Event()}, {22049, passed.Event()}};
  ASSERT_TRUE(ring->SetNotifications(list));
  ASSERT_TRUE(ring->SetVolume(-600));
  ASSERT_TRUE(ring->Play());
  // Play and Stop on a stream already in that state both succeed.
  ASSERT_TRUE(ring->Play()) << "playing again is fine";
  EXPECT_TRUE(SleepUntil([&] { return passed.Count() >= 2; }));
  ASSERT_TRUE(ring->Stop());
  ASSERT_TRUE(ring->Stop());
  std::uint32_t cursor = 0;
  ASSERT_TRUE(ring->GetPlayCursor(cursor));
  std::this_thread::sleep_for(20ms);
  std::uint32_t later = 0;
  ASSERT_TRUE(ring->GetPlayCursor(later));
  EXPECT_EQ(later, cursor) << "a stopped stream's cursor stays";
  EXPECT_TRUE(ring->SetPlayCursor(0));
  // The play cursor takes offsets 0 to size - 1 only, and 22050 equals the ring size.
  EXPECT_FALSE(ring->SetPlayCursor(22050));
}

TEST_F(PortAudioOnAlsaNull, CaptureStreamsIntoTheBuffer) {
  TPortAudioBackend backend;
  auto device = backend.OpenCapture();
  ASSERT_NE(device, nullptr);
  auto buffer = device->CreateBuffer(kSystemFormat, 8000);
  ASSERT_NE(buffer, nullptr);
  TEventCounter filled;
  const AudioNotify_Struct list[] = {{3999, filled.Event()}};
  ASSERT_TRUE(buffer->SetNotifications(list));
  ASSERT_TRUE(buffer->Start());
  EXPECT_TRUE(SleepUntil([&] { return filled.Count() >= 1; }));
  ASSERT_TRUE(buffer->Stop());
  AudioRegions_Struct regions;
  // A 4000-byte lock at 6000 in the 8000-byte buffer wraps: 2000 bytes up to the end and 2000 from
  // the start.
  ASSERT_TRUE(buffer->Lock(6000, 4000, regions));
  EXPECT_EQ(regions.First.size(), 2000U);
  EXPECT_EQ(regions.Second.size(), 2000U);
  EXPECT_TRUE(buffer->Unlock(regions));
}

// --- choice of backend -----------------------------------------------------------------------

TEST(ChooseBackend, EnvironmentForcesTheNullDevice) {
  ::setenv("VQTTS_AUDIO", "null", 1);
  // VQTTS_AUDIO=null selects the null device. It is unset at once so later tests choose freely.
  auto backend = ChooseAudioBackend();
  ::unsetenv("VQTTS_AUDIO");
  EXPECT_EQ(backend->Name(), "null");
}

TEST(ChooseBackend, NoDeviceMeansTheNullDevice) {
  // This machine has no sound card; with a normal ALSA set-up PortAudio finds nothing.
  ::unsetenv("VQTTS_AUDIO");
  ::unsetenv("ALSA_CONFIG_PATH");
  TPortAudioBackend probe;
  // The check only holds where no default output exists, so the test skips on a machine that has
  // one.
  if (probe.HasDefaultOutput()) GTEST_SKIP() << "this machine has a sound device";
  auto backend = ChooseAudioBackend();
  EXPECT_EQ(backend->Name(), "null");
}

TEST(ChooseBackend, ADeviceMeansPortAudio) {
  test::TTempFolder folder;
  // The temporary stream is flushed and closed at the end of this statement, before
  // ALSA_CONFIG_PATH points at the file.
  std::ofstream(folder.Path("asound.conf")) << "</usr/share/alsa/alsa.conf>\n"
                                               "pcm.!default { type null }\n";
  ::setenv("ALSA_CONFIG_PATH", folder.Path("asound.conf").c_str(), 1);
  ::unsetenv("VQTTS_AUDIO");
  // The null ALSA device counts as a default output, so PortAudio is chosen over the null device.
  auto backend = ChooseAudioBackend();
  ::unsetenv("ALSA_CONFIG_PATH");
  EXPECT_EQ(backend->Name(), "portaudio");
}

}  // namespace
}  // namespace vqtts
