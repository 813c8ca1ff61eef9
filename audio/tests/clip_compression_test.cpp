/*
 * Tests the pass that re-encodes PCM clips in a resource container as MP3. It is reached both
 * through CompressDocumentClips, which talks to a recording reporter, and through CompressClips,
 * which takes an error string and an optional progress callback. Each test calls UseRegistry
 * before any compression, so the codec lookup sees a temporary system root with or without the
 * installed driver. Resources are added with Add, using Tone for synthetic PCM. Results are then
 * checked by the ids Add returned, together with the reporter's questions and messages.
 */
#include "audio/clip_compression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/audio_compress.h"
#include "audio/tests/codec_fixture.h"
#include "Common/tests/recording_reporter.h"

namespace vqtts {
namespace {

// Builds a sine of 16-bit samples, two bytes each, copied in native byte order. Tone(22050) is the
// 44100-byte clip that the first test measures as one second.
std::vector<std::uint8_t> Tone(int samples) {
  std::vector<std::uint8_t> pcm(static_cast<std::size_t>(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    // An amplitude of 9000 keeps every value inside the int16 range, so the cast never overflows.
    const auto v = static_cast<std::int16_t>(9000 * std::sin(i * 0.05));
    std::memcpy(pcm.data() + 2 * i, &v, 2);
  }
  return pcm;
}

// Hands ownership of a new record to the container and returns AddResource's result, which the
// tests use as the id for FindResource.
int Add(TVQTTSRes& container, std::string_view name, std::vector<std::uint8_t> data) {
  auto resource = std::make_unique<ResLink_Struct>();
  resource->EncodeName = name;
  resource->Data = std::move(data);
  return container.AddResource(std::move(resource));
}

// Points this process's codec registry at a temporary system root, with or
// without the driver.
class ClipCompression : public ::testing::Test {
 protected:
  // Must run before any compression call, because it sets the environment the codec lookup reads.
  // The final 1 passed to setenv overwrites values left by an earlier test in the same process.
  void UseRegistry(bool withDriver) {
    if (withDriver) {
      // Only WithoutTheCodecTheMessagesComeInOrder passes false, so that the codec cannot be
      // found.
      ASSERT_TRUE(fixture.InstallSystemDriver());
    }
    ::setenv("VQTTS_SYSROOT", fixture.folder.Path("").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", fixture.folder.Path("home/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", fixture.folder.Path("home/.local/share").c_str(), 1);
    ::setenv("VQTTS_NO_LOCAL_CODEC", "1", 1);
  }
  // Supplies the temporary folder whose paths UseRegistry exports.
  test::TCodecFixture fixture;
  // Collects the questions asked and the messages shown. DecliningChangesNothing sets its answer
  // to false to refuse the prompt.
  test::TRecordingReporter reporter{true};
  // gtest builds a fresh fixture for each TEST_F, so every test starts with an empty container.
  TVQTTSRes container;  // pass phrases from the settings beside the tests
};

TEST_F(ClipCompression, EncodesPcmClipsAndLeavesEverythingElse) {
  UseRegistry(true);
  const std::vector<std::uint8_t> mp3Bytes = {0xFF, 0xF3, 0x40, 0xC4, 1, 2, 3};
  const std::vector<std::uint8_t> picture = {'B', 'M', 1, 2};
  // An empty EncodeName counts as PCM, so this record is converted and relabelled.
  const int unnamed = Add(container, "", Tone(22050));
  // A lowercase PCM name is still matched, as the relabel check below shows.
  const int named = Add(container, "wav22k1c16b", Tone(11025));
  const int mp3 = Add(container, "MP322K1C16B", mp3Bytes);
  const int bmp = Add(container, "BmpImg", picture);
  // An empty PCM record keeps both its name and its empty data.
  const int empty = Add(container, "WAV22K1C16B", {});
  // Even three samples (6 bytes) are converted.
  const int tiny = Add(container, "", Tone(3));

  // With the reporter answering yes, the run asks exactly once and shows exactly one completion
  // message.
  EXPECT_EQ(CompressDocumentClips(container, true), ClipCompressionResult::Done);
  EXPECT_EQ(reporter.questions.size(), 1u);
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"音频压缩完成！"});
  for (const int id : {unnamed, named, tiny})
    EXPECT_EQ(container.FindResource(id)->EncodeName, "MP322K1C16B") << id;
  // Records already named MP3, and non-audio records, come back byte for byte.
  EXPECT_EQ(container.FindResource(mp3)->Data, mp3Bytes);
  EXPECT_EQ(container.FindResource(bmp)->Data, picture);
  EXPECT_EQ(container.FindResource(bmp)->EncodeName, "BmpImg");
  EXPECT_EQ(container.FindResource(empty)->EncodeName, "WAV22K1C16B");
  EXPECT_TRUE(container.FindResource(empty)->Data.empty());
  // About 4000 bytes a second, and it decodes back to the clip's length plus
  // the codec delay.
  const std::vector<std::uint8_t>& encoded = container.FindResource(unnamed)->Data;
  // The tolerance accepts 3400 to 4600 bytes for the one-second tone.
  EXPECT_NEAR(static_cast<double>(encoded.size()), 4000.0, 600.0);
  audiocompress codec;
  ASSERT_EQ(codec.OpenDecoder(), 0);
  // Mp3DecodeBufferSize derives the output size from the encoded length, so Decode has room for
  // the whole clip.
  std::vector<std::uint8_t> back(Mp3DecodeBufferSize(encoded.size()));
  const int decoded = codec.Decode(encoded, back);
  // Decode returns a byte count. 44100 is the 22050 input samples at two bytes each, and the upper
  // bound is 44100 + 2*2257 = 48614.
  EXPECT_GE(decoded, 44100);
  EXPECT_LE(decoded, 44100 + 2 * (1105 + 1152));

  // A second run finds nothing to do.
  std::vector<std::vector<std::uint8_t>> first;
  // Snapshots every record's bytes so the second pass can be compared resource by resource.
  for (int i = 0; i < container.Resources().Count(); ++i)
    first.push_back(container.Resources().Item(i)->Data);
  std::string error;
  // CompressClips returns true even when no record needs converting, and the records it converted
  // earlier are not encoded again.
  EXPECT_TRUE(CompressClips(container, error));
  for (int i = 0; i < container.Resources().Count(); ++i)
    EXPECT_EQ(container.Resources().Item(i)->Data, first[static_cast<std::size_t>(i)]);
}

TEST_F(ClipCompression, WithoutClipsItStillReportsDone) {
  UseRegistry(true);
  // Only an already-MP3 record is present, yet the completion message is still shown.
  Add(container, "MP322K1C16B", {1, 2, 3});
  EXPECT_EQ(CompressDocumentClips(container, true), ClipCompressionResult::Done);
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"音频压缩完成！"});
}

TEST_F(ClipCompression, DecliningChangesNothing) {
  UseRegistry(true);
  // Refusing the question gives Declined. The record keeps its empty name, and no message is
  // shown.
  reporter.answer = false;
  const int id = Add(container, "", Tone(1000));
  EXPECT_EQ(CompressDocumentClips(container, true), ClipCompressionResult::Declined);
  EXPECT_EQ(container.FindResource(id)->EncodeName, "");
  EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(ClipCompression, WithoutTheCodecTheMessagesComeInOrder) {
  UseRegistry(false);
  const int id = Add(container, "", Tone(1000));
  // Without the driver the result is Failed, three messages arrive in exactly this order, and the
  // clip is not relabelled.
  EXPECT_EQ(CompressDocumentClips(container, false), ClipCompressionResult::Failed);
  EXPECT_EQ(reporter.messages,
            (std::vector<std::string>{"音频解码器未找到！", "音频设备尚为初始化！",
                                      "解码器初始化失败！"}));
  EXPECT_EQ(container.FindResource(id)->EncodeName, "");
}

TEST_F(ClipCompression, ProgressCanStopTheRun) {
  UseRegistry(true);
  const int first = Add(container, "", Tone(1000));
  const int second = Add(container, "", Tone(1000));
  int calls = 0;
  std::string error;
  // The callback returns true on its first call and false on its second (++calls < 2). The first
  // record is converted, the second stays unnamed, and the run returns false with an error text.
  EXPECT_FALSE(CompressClips(container, error, [&](int) { return ++calls < 2; }));
  EXPECT_EQ(container.FindResource(first)->EncodeName, "MP322K1C16B");
  EXPECT_EQ(container.FindResource(second)->EncodeName, "");
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vqtts
