// Speech on a sound device: the speech engine's device over a play ring, and the frame's speech
// state, both on the clock-paced null device.

#include "audio/speech_device.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/text_codec.h"
#include "audio/device_null.h"
#include "audio/tests/sound_test_support.h"
#include "speech/speech_engine.h"
#include "speech/speech_state.h"
#include "speech/tests/recording_prompter.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PatternPcm;
using test::TPlayLog;
using test::SleepUntil;

std::u16string U16(std::string_view utf8) {
  std::u16string text;
  Utf8ToUtf16(utf8, text);
  return text;
}

// Reads the bytes as native-order 16-bit samples and drops an odd trailing byte: 5 bytes give 2
// samples, and only the first 4 bytes are copied.
std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// An empty span returns 0 rather than dividing by a zero count.
double Rms(std::span<const std::int16_t> samples) {
  double sum = 0;
  for (const std::int16_t sample : samples) sum += double(sample) * sample;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// Repeats one sentence so the engine keeps speaking long enough for a purge, rate change or volume
// change to land in the middle of a stream.
std::string LongText(int sentences) {
  std::string text;
  for (int i = 0; i < sentences; ++i)
    text += "Please listen to the conversation and answer the questions. ";
  return text;
}

// A null backend whose played bytes are kept, and a speech device on its output.
struct NullSpeaker {
  // PlayTap captures this, so a NullSpeaker must stay where it was built. played is declared
  // before backend, so the backend is destroyed first and the tap never appends to a destroyed
  // log.
  explicit NullSpeaker(double speed = 1.0, std::uint32_t faults = 0) {
    NullAudioOptions_Struct options;
    options.Speed = speed;
    options.Faults = faults;
    options.PlayTap = [this](std::span<const std::uint8_t> bytes) { played.Append(bytes); };
    backend = std::make_unique<TNullAudioBackend>(std::move(options));
  }
  // Each call opens a fresh output on the same backend, so every device gets its own output while
  // all of them feed the one play log.
  std::unique_ptr<TSpeechRingDevice> Device() {
    return std::make_unique<TSpeechRingDevice>(backend->OpenOutput());
  }

  TPlayLog played;
  std::unique_ptr<TNullAudioBackend> backend;
};

// The non-silent bytes the device played, in order.
std::vector<std::uint8_t> Sounding(const std::vector<std::uint8_t>& bytes) {
  // Silence padding is zero bytes and PatternPcm never yields zero, so what is left after dropping
  // zeros is exactly the written pattern, in order.
  std::vector<std::uint8_t> sounding;
  for (const std::uint8_t byte : bytes) {
    if (byte != 0) sounding.push_back(byte);
  }
  return sounding;
}

// Only kSpeechFormat16k is accepted; 8-bit and stereo formats are refused. The first piece is 8000
// bytes, which is 4000 frames of 16-bit mono, and the second is 16000 bytes, which is 8000 frames.
TEST(SpeechRingDevice, PlaysWhatIsWrittenOnceAndSilenceWhenItRunsDry) {
  NullSpeaker speaker(4.0);
  auto device = speaker.Device();
  EXPECT_FALSE(device->SetFormat(MakeSpeechFormat(16000, 1, 8)));
  EXPECT_FALSE(device->SetFormat(MakeSpeechFormat(16000, 2)));
  ASSERT_TRUE(device->SetFormat(kSpeechFormat16k));
  ASSERT_TRUE(device->Open());
  const std::vector<std::uint8_t> first = PatternPcm(16000 * 2 / 4, 1);   // 0.25 s
  const std::vector<std::uint8_t> second = PatternPcm(16000 * 2 / 2, 2);  // 0.5 s
  // Write returns how many frames the ring took and may take fewer than offered when it is full,
  // so the loop retries the rest after 1 ms until all frames are in.
  const auto write = [&](const std::vector<std::uint8_t>& bytes) {
    const std::vector<std::int16_t> frames = Samples(bytes);
    std::size_t done = 0;
    while (done < frames.size()) {
      done += device->Write(std::span(frames).subspan(done));
      if (done < frames.size()) std::this_thread::sleep_for(1ms);
    }
  };
  write(first);
  std::int64_t last = 0;
  // PlayedFrames must never go backwards, and it must stop exactly at the 4000 frames of the first
  // piece.
  ASSERT_TRUE(SleepUntil([&] {
    const std::int64_t played = device->PlayedFrames();
    EXPECT_GE(played, last);
    last = played;
    return played == 4000;
  }));
  // More than a lap of the two-second ring: the speech does not come round again.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(device->PlayedFrames(), 4000);
  write(second);
  // 4000 frames from the first piece plus 8000 from the second make 12000.
  ASSERT_TRUE(SleepUntil([&] { return device->PlayedFrames() == 12000; }));
  device->Close();
  std::vector<std::uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Sounding(speaker.played.Bytes()), expected);
}

class SpeechOnDevice : public ::testing::Test {
 protected:
  // The engine renders to the device, and the notify callback drains every pending event under the
  // mutex, stamping each with its arrival time. The device and speaker are declared before the
  // engine, so the engine is destroyed before them.
  void Start(double speed) {
    speaker = std::make_unique<NullSpeaker>(speed);
    device = speaker->Device();
    ASSERT_TRUE(device->SetFormat(kSpeechFormat16k));
    std::string error;
    engine = TSpeechEngine::Create(error);
    ASSERT_TRUE(engine) << error;
    SpeechOutput_Struct output;
    output.Device = device.get();
    ASSERT_TRUE(engine->SetOutput(output, error));
    engine->SetInterest(kAllSpeechEvents);
    engine->SetNotifyCallback([this] {
      SpeechEvent_Struct event;
      std::lock_guard lock(mutex);
      while (engine->GetEvent(event)) arrivals.push_back({event, Clock::now()});
    });
  }
  // The mutex and arrivals are declared after the engine and are destroyed before it, so the
  // callback is cleared first to keep a late notification from touching them.
  void TearDown() override {
    if (engine) engine->SetNotifyCallback({});
  }

  struct Arrival {
    SpeechEvent_Struct event;
    Clock::time_point at;
  };
  std::vector<Arrival> Arrivals() {
    std::lock_guard lock(mutex);
    return arrivals;
  }
  // Scans a locked copy of the arrivals, so it is safe to poll from SleepUntil while events keep
  // coming.
  bool Ended(std::uint32_t stream) {
    for (const Arrival& arrival : Arrivals()) {
      if (arrival.event.Kind == SpeechEventKind::EndInputStream &&
          arrival.event.StreamNumber == stream)
        return true;
    }
    return false;
  }

  std::unique_ptr<NullSpeaker> speaker;
  std::unique_ptr<TSpeechRingDevice> device;
  std::unique_ptr<TSpeechEngine> engine;
  std::mutex mutex;
  std::vector<Arrival> arrivals;
};

// AudioOffset is in bytes, and 16 kHz of 16-bit mono is 32000 bytes per second. An offset of 48000
// is therefore due 1.5 s after Speak, and its event must arrive between 1.495 s and 1.65 s.
TEST_F(SpeechOnDevice, EventsArriveWhenPlaybackReachesThem) {
  Start(1.0);
  std::string error;
  const auto spoken = Clock::now();
  ASSERT_TRUE(engine->Speak(U16("One, two, three, four, five, six."), kSpeakAsync | kSpeakIsXml,
                            nullptr, error));
  // The first Speak on a new engine is stream 1.
  ASSERT_TRUE(SleepUntil([&] { return Ended(1); }));
  const std::vector<Arrival> seen = Arrivals();
  int words = 0;
  for (const Arrival& arrival : seen) {
    const double due = arrival.event.AudioOffset / 32000.0;
    const double came = std::chrono::duration<double>(arrival.at - spoken).count();
    // Not ahead of the sound (synthesis runs hundreds of times faster), and not late.
    EXPECT_GE(came, due - 0.005) << static_cast<int>(arrival.event.Kind) << " at " << due;
    EXPECT_LE(came, due + 0.15) << static_cast<int>(arrival.event.Kind) << " at " << due;
    words += arrival.event.Kind == SpeechEventKind::WordBoundary ? 1 : 0;
  }
  EXPECT_EQ(words, 6);
  ASSERT_FALSE(seen.empty());
  // Six spoken words must span more than 1.5 s of audio, and the stream's end event comes last.
  EXPECT_GT(seen.back().event.AudioOffset / 32000.0, 1.5);
  EXPECT_EQ(seen.back().event.Kind, SpeechEventKind::EndInputStream);
  // Everything synthesised was played.
  EXPECT_GE(static_cast<std::int64_t>(speaker->played.Size()), seen.back().event.AudioOffset);
}

// Two long streams are queued at real-time speed so that plenty remains unplayed when Purge is
// called.
TEST_F(SpeechOnDevice, PurgeStopsTheSoundWithinATenthOfASecond) {
  Start(1.0);
  std::string error;
  ASSERT_TRUE(engine->Speak(U16(LongText(20)), kSpeakAsync | kSpeakIsXml, nullptr, error));
  ASSERT_TRUE(engine->Speak(U16(LongText(20)), kSpeakAsync | kSpeakIsXml, nullptr, error));
  ASSERT_TRUE(SleepUntil([&] { return speaker->played.Size() > 16000; }));  // half a second played
  const auto asked = Clock::now();
  engine->Purge();
  const auto purged = Clock::now();
  // Purge itself must return within 100 ms, and afterwards the log must stop growing, with both
  // queued streams reported as ended.
  EXPECT_LT(purged - asked, 100ms);
  const std::size_t heard = speaker->played.Size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(speaker->played.Size(), heard);  // nothing more reached the speaker
  EXPECT_TRUE(Ended(1));
  EXPECT_TRUE(Ended(2));
  EXPECT_TRUE(engine->WaitUntilDone(1000));
  // And speech goes on afterwards.
  ASSERT_TRUE(engine->Speak(U16("Again."), kSpeakAsync | kSpeakIsXml, nullptr, error));
  EXPECT_TRUE(SleepUntil([&] { return Ended(3); }));
  EXPECT_GT(speaker->played.Size(), heard);
}

// The first Speak has no kSpeakAsync and returns when done, so its last event's offset gives the
// stream length at the initial rate. The second run gets SetRate(10) after a few events and must
// come out under 70% of that length.
TEST_F(SpeechOnDevice, RateChangeReachesTheNextWordsWhileSpeaking) {
  Start(8.0);
  std::string error;
  const std::string text = LongText(8);
  ASSERT_TRUE(engine->Speak(U16(text), kSpeakIsXml, nullptr, error));
  const std::int64_t normal = Arrivals().back().event.AudioOffset;
  arrivals.clear();
  ASSERT_TRUE(engine->Speak(U16(text), kSpeakAsync | kSpeakIsXml, nullptr, error));
  ASSERT_TRUE(SleepUntil([&] { return Arrivals().size() > 3; }));
  engine->SetRate(10);
  ASSERT_TRUE(SleepUntil([&] { return Ended(2); }, 30s));
  const std::int64_t faster = Arrivals().back().event.AudioOffset;
  EXPECT_LT(faster, normal * 0.7) << faster << " bytes against " << normal;
}

TEST_F(SpeechOnDevice, VolumeChangeReachesTheNextWordsWhileSpeaking) {
  Start(8.0);
  std::string error;
  ASSERT_TRUE(engine->Speak(U16(LongText(8)), kSpeakAsync | kSpeakIsXml, nullptr, error));
  // Speed 8.0 plays the clip faster so that 4 s of audio and the whole stream fit within the
  // limits.
  ASSERT_TRUE(SleepUntil([&] { return speaker->played.Size() > 32000 * 4; }));  // 4 s of audio
  engine->SetVolume(20);
  // Converts the byte count at the moment of the change into a sample index.
  const std::size_t changed = speaker->played.Size() / 2;
  ASSERT_TRUE(SleepUntil([&] { return Ended(1); }, 30s));
  const std::vector<std::int16_t> samples = Samples(speaker->played.Bytes());
  const std::size_t lead = 16000;  // what was already queued plays at the old volume
  ASSERT_GT(samples.size(), changed + lead + 32000);
  // Compares 48000 samples (3 s) just before the change with everything from 1 s after it. More
  // than 128000 bytes gives more than 64000 samples, so changed - 48000 cannot underflow.
  const double before = Rms(std::span(samples).subspan(changed - 48000, 48000));
  const double after = Rms(std::span(samples).subspan(changed + lead));
  // The quieter volume must bring the RMS below 35% of its level before the change.
  EXPECT_LT(after, before * 0.35) << after << " against " << before;
}

// ---- the frame's speech state on the null device ----

using test::TRecordingPrompter;

class SpeechStateOnDevice : public ::testing::Test {
 protected:
  // Voices.ini is written into the data folder only when text is given. The factory builds a new
  // device on the current speaker each time it is called, and InitSpeech runs before the state is
  // returned. A faults mask such as kNullFailFormat makes the backend fail on purpose.
  std::unique_ptr<TSpeechState> MakeState(std::string_view voicesIni = {},
                                          std::uint32_t faults = 0) {
    speaker = std::make_unique<NullSpeaker>(8.0, faults);
    if (!voicesIni.empty()) WriteWholeFile(voicesIni, data.Path("Voices.ini"));
    auto state = std::make_unique<TSpeechState>(
        prompter, [this] { return std::unique_ptr<TSpeechAudioDevice>(speaker->Device()); },
        program.Path(), data.Path());
    state->InitSpeech();
    return state;
  }
  std::string Log() {
    std::string text;
    ReadWholeFile(program.Path("ErrLog.txt"), text);
    return text;
  }
  // Names are returned in list order, which the tests compare against the fixed voice order.
  static std::vector<std::string> Names(const TSpeechState& state) {
    std::vector<std::string> names;
    for (const SpeakerItem_Struct& speaker : state.Speakers()) names.push_back(speaker.DisplayName);
    return names;
  }

  test::TTempFolder program;
  test::TTempFolder data;
  TRecordingPrompter prompter;
  std::unique_ptr<NullSpeaker> speaker;
};

// With no Voices.ini all four voices load. CheckSpeechReady returning false, with no prompts made,
// is how these tests show that speech is usable.
TEST_F(SpeechStateOnDevice, ReadyWithTheFourVoicesInTheirFixedOrder) {
  auto state = MakeState();
  EXPECT_TRUE(state->EngineReady());
  EXPECT_TRUE(state->VoicesReady());
  EXPECT_EQ(state->ErrorIndex(), -1);
  EXPECT_EQ(Names(*state),
            (std::vector<std::string>{"美语 男声", "美语 女声", "中文 男声", "中文 女声"}));
  EXPECT_EQ(state->SelectedSpeaker(), 0);
  EXPECT_FALSE(state->CheckSpeechReady());
  EXPECT_TRUE(prompter.calls.empty());
  EXPECT_EQ(state->Engine()->Rate(), kInitialSpeechRate);
  EXPECT_EQ(state->Engine()->Volume(), kInitialSpeechVolume);
  EXPECT_EQ(state->Engine()->Output().Device, state->Device());
  EXPECT_EQ(state->Device()->Format(), kSpeechFormat16k);
  EXPECT_TRUE(state->HasSpeaker("中文 男声"));
  EXPECT_EQ(Log(), "");
}

// Marking three sections Installed=0 leaves only the Chinese female voice, at index 0, backed by
// VW LILY.
TEST_F(SpeechStateOnDevice, OnlyLilyGivesAOneItemList) {
  auto state =
      MakeState("[VW PAUL]\nInstalled=0\n[VW KATE]\nInstalled=0\n[VW Liang]\nInstalled=0\n");
  EXPECT_TRUE(state->VoicesReady());
  EXPECT_EQ(Names(*state), (std::vector<std::string>{"中文 女声"}));
  EXPECT_EQ(state->SelectedSpeaker(), 0);
  EXPECT_EQ(state->Engine()->Voice().Description, "VW LILY");
  EXPECT_FALSE(state->HasSpeaker("美语 男声"));
}

// LILY names a voice that does not exist, so no voice remains. Two prompts are shown at start and
// two more on CheckSpeechReady, making four, and synthesis is refused.
TEST_F(SpeechStateOnDevice, NoVoicesPromptsAtStartAndAtEveryUse) {
  auto state = MakeState(
      "[VW PAUL]\nInstalled=0\n[VW KATE]\nInstalled=0\n[VW Liang]\nInstalled=0\n"
      "[VW LILY]\nVoice=no-such-voice\n[Other]\nVoice=en-us\n");
  EXPECT_TRUE(state->EngineReady());
  EXPECT_FALSE(state->VoicesReady());
  const std::vector<std::string> told = {"voices missing",
                                         "open " + std::string(kVoiceDownloadPage)};
  EXPECT_EQ(prompter.calls, told);
  EXPECT_TRUE(state->CheckSpeechReady());
  EXPECT_EQ(prompter.calls.size(), 4u);
  std::vector<std::uint8_t> buffer;
  EXPECT_FALSE(state->SynthesizeToBuffer(u"Hello", buffer));
}

// A refused format leaves the engine ready but no voice usable, and the error is logged. With the
// fault cleared, choosing index 1, the second voice in the fixed order, brings VW KATE back.
TEST_F(SpeechStateOnDevice, FormatRefusedIsLoggedAndComesBackWithTheNextVoice) {
  auto state = MakeState({}, kNullFailFormat);
  EXPECT_TRUE(state->EngineReady());
  EXPECT_FALSE(state->VoicesReady());
  EXPECT_EQ(Log(), "Set WaveFormat Error!\r\n");
  EXPECT_EQ(state->LastLogText(), "Set WaveFormat Error!\r\n");
  speaker->backend->SetFaults(0);
  state->SpeakerChanged(1);
  EXPECT_TRUE(state->VoicesReady());
  EXPECT_EQ(state->Engine()->Voice().Description, "VW KATE");
}

TEST_F(SpeechStateOnDevice, UnreadableVoicesIniIsErrorThree) {
  // Creating folders at the Voices.ini path puts a directory where the file is expected, so
  // reading it fails and the state reports error index 3.
  ASSERT_TRUE(ForceFolders(data.Path("Voices.ini")));
  auto state = MakeState();
  EXPECT_FALSE(state->EngineReady());
  EXPECT_EQ(state->ErrorIndex(), 3);
  EXPECT_EQ(Log(), "SetId\r\n");
  EXPECT_TRUE(state->CheckSpeechReady());
  EXPECT_EQ(prompter.calls, (std::vector<std::string>{"error 语音设定出错！"}));
}

TEST_F(SpeechStateOnDevice, SynthesizeToBufferRendersAndRestoresTheOutput) {
  auto state = MakeState();
  ASSERT_TRUE(state->VoicesReady());
  // The buffer is prefilled so the test shows that it is replaced, not appended to.
  std::vector<std::uint8_t> buffer{9, 9};
  ASSERT_TRUE(state->SynthesizeToBuffer(
      U16("<voice required=\"Gender=female;Name=VW KATE\">Good morning, class.</voice>"), buffer));
  // 16 kHz 16-bit mono: about a second and a half of speech, nothing on the device.
  EXPECT_GT(buffer.size(), 32000u);
  // The bounds are 1 to 4 s at 32000 bytes per second. An RMS above 500 shows real speech rather
  // than silence.
  EXPECT_LT(buffer.size(), 32000u * 4);
  EXPECT_EQ(buffer.size() % 2, 0u);
  EXPECT_GT(Rms(Samples(buffer)), 500.0);
  EXPECT_EQ(speaker->played.Size(), 0u);
  EXPECT_EQ(state->Engine()->Output().Device, state->Device());
  // No event of the rendering reaches the read-aloud.
  SpeechEvent_Struct event;
  EXPECT_FALSE(state->Engine()->GetEvent(event));
  // Refused text: false, an empty buffer, and the output restored all the same.
  EXPECT_FALSE(state->SynthesizeToBuffer(U16("<spell>x</voice>"), buffer));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(state->Engine()->Output().Device, state->Device());
  // Speaking afterwards goes to the device again.
  std::string error;
  // This Speak is synchronous, so the played bytes are already counted when it returns.
  ASSERT_TRUE(state->Engine()->Speak(u"Hello.", kSpeakIsXml, nullptr, error));
  EXPECT_GT(speaker->played.Size(), 0u);
}

}  // namespace
}  // namespace vqtts
