/*
 * Tests the MP3 codec wrapper audiocompress and the codec driver module it loads. The tests cover
 * how the driver is found, what it reports about itself, which formats and conversions it accepts,
 * whole-buffer and piece-by-piece encoding, and decoding at 22050 Hz mono 16-bit. The
 * AudioCompress fixture installs the built driver as the system driver before each test. The
 * AudioCompressWithoutDriver and CodecDriverFile tests set up their own state instead. Helpers
 * make sine tones as raw 16-bit samples, measure pitch from rising zero crossings, and run Encode
 * or Decode over whole buffers, trimming the output to what was produced. Many tests also check
 * that the recording reporter stayed empty, which means the codec showed no message.
 */
#include "audio/audio_compress.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/file_utils.h"
#include "Common/version_resource.h"
#include "audio/codec_driver_module.h"
#include "audio/tests/codec_fixture.h"
#include "Common/tests/recording_reporter.h"
#include "audio/wav_file.h"

namespace vqtts {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The number of samples by which the decoded output lags the input after one encode and decode.
// The round-trip test checks this lag sample by sample, and the length bounds use it too.
constexpr int kRoundTripDelay = 1105;

// Builds a sine at the given frequency, sampled 22050 times a second, with each sample copied as
// two bytes in native order. An amplitude of 12000 keeps the peaks inside int16. For example, 440
// Hz over 3 × 22050 samples gives 1320 whole periods.
std::vector<std::uint8_t> Tone(double hertz, int samples, double amplitude = 12000) {
  std::vector<std::uint8_t> pcm(static_cast<std::size_t>(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    const auto value =
        static_cast<std::int16_t>(amplitude * std::sin(2 * kPi * hertz * i / 22050.0));
    std::memcpy(pcm.data() + 2 * i, &value, 2);
  }
  return pcm;
}

std::vector<std::int16_t> Samples(std::span<const std::uint8_t> bytes) {
  // size/2 rounds down, so an odd trailing byte is dropped.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Rising zero crossings per second over [from, to).
double Pitch(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  int crossings = 0;
  // A crossing counts where a negative sample is followed by a non-negative one, so each period of
  // a clean tone adds one. For example, 1320 crossings over 66150 samples gives 1320 × 22050 /
  // 66150 = 440 Hz.
  for (std::size_t i = from + 1; i < to; ++i) crossings += s[i - 1] < 0 && s[i] >= 0;
  return crossings * 22050.0 / static_cast<double>(to - from);
}

std::vector<std::uint8_t> EncodeAll(audiocompress& codec, std::span<const std::uint8_t> pcm) {
  // The destination is as large as the input. At 32 kbit/s the MP3 takes 4000 bytes a second
  // against 44100 bytes of PCM, so the output fits with room to spare.
  std::vector<std::uint8_t> mp3(pcm.size());
  const int produced = codec.Encode(pcm, mp3);
  // A negative result, which means failure, leaves an empty vector. The callers test for that.
  mp3.resize(produced < 0 ? 0 : static_cast<std::size_t>(produced));
  return mp3;
}

std::vector<std::uint8_t> DecodeAll(audiocompress& codec, std::span<const std::uint8_t> mp3) {
  // Mp3DecodeBufferSize sizes the PCM buffer from the MP3 length by the rule checked in the last
  // test.
  std::vector<std::uint8_t> pcm(Mp3DecodeBufferSize(mp3.size()));
  const int produced = codec.Decode(mp3, pcm);
  pcm.resize(produced < 0 ? 0 : static_cast<std::size_t>(produced));
  return pcm;
}

int RunQuietly(const std::string& command) {
  // Discards the tool's output and returns the status from std::system, which is 0 when the
  // command ran and succeeded.
  return std::system((command + " >/dev/null 2>&1").c_str());
}

class AudioCompress : public ::testing::Test {
 protected:
  // Each test of this fixture starts with the built driver installed as the system driver. If the
  // install fails, the test stops there.
  void SetUp() override { ASSERT_TRUE(fixture.InstallSystemDriver()); }
  test::TCodecFixture fixture;
  test::TRecordingReporter reporter;
};

TEST_F(AudioCompress, FindsTheRegisteredDriverByItsDetails) {
  // Construction alone searches for the driver. Init and DriverPath then report what that search
  // found, which is the installed file in the system driver folder.
  audiocompress codec(fixture.locations);
  EXPECT_TRUE(codec.IsInitialised());
  EXPECT_EQ(codec.Init(), 0);
  EXPECT_EQ(codec.DriverPath(), fixture.locations.SystemDriverFolder + "/l3codecp.acm");
  EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(AudioCompress, TheDriverSaysTruthfullyWhatItIs) {
  std::string error;
  // Loads the built driver file directly, without going through the search, so the driver's own
  // answers are checked.
  auto module = TCodecDriverModule::Load(test::BuiltDriverPath(), error);
  ASSERT_TRUE(module) << error;
  VqttsCodecDetails details;
  ASSERT_TRUE(module->Details(details));
  EXPECT_EQ(details.ManufacturerId, 172);
  EXPECT_EQ(details.ProductId, 13);
  // The three text fields are joined so that each name check looks at all of them. LAME and mpg123
  // must be named, and the third name must not appear anywhere.
  const std::string text = std::string(details.LongName) + details.Features + details.Licensing;
  EXPECT_NE(text.find("LAME"), std::string::npos) << text;
  EXPECT_NE(text.find("mpg123"), std::string::npos) << text;
  EXPECT_EQ(text.find("Fraunhofer"), std::string::npos) << text;

  const VqttsCodecDriver& driver = module->Driver();
  VqttsCodecInstance* instance = nullptr;
  ASSERT_EQ(driver.Open(&instance), VQTTS_CODEC_OK);
  std::uint32_t largest = 0;
  ASSERT_EQ(driver.MaxFormatSize(instance, &largest), VQTTS_CODEC_OK);
  // The largest format record must take at least 18 bytes. That is why the 17-byte buffer below
  // gets TOO_SMALL.
  EXPECT_GE(largest, 18u);
  std::vector<std::uint8_t> record(largest);
  bool found = false;
  std::uint32_t count = 0;
  // Asks EnumFormat for index 0, 1, 2 and so on until it stops answering OK. Afterwards count
  // holds the number of formats, which must equal FormatCount, and that same index must answer
  // NO_MORE.
  for (; driver.EnumFormat(instance, count, reinterpret_cast<VqttsWaveFormat*>(record.data()),
                           largest) == VQTTS_CODEC_OK;
       ++count) {
    VqttsWaveFormat format;
    // Copies the record into its own struct before reading fields from the byte buffer.
    std::memcpy(&format, record.data(), sizeof format);
    // Looks for the mono 22050 Hz format at 4000 bytes a second (32 kbit/s), with tag 85, the tag
    // the mp3 helper below also uses.
    found = found || (format.FormatTag == 85 && format.SamplesPerSec == 22050 &&
                      format.Channels == 1 && format.AvgBytesPerSec == 4000);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(count, details.FormatCount);
  EXPECT_EQ(driver.EnumFormat(instance, count, reinterpret_cast<VqttsWaveFormat*>(record.data()),
                              largest),
            VQTTS_CODEC_NO_MORE);
  EXPECT_EQ(driver.EnumFormat(instance, 0, reinterpret_cast<VqttsWaveFormat*>(record.data()), 17),
            VQTTS_CODEC_TOO_SMALL);
  EXPECT_EQ(driver.Close(instance), VQTTS_CODEC_OK);
}

TEST(CodecDriverFile, CarriesTheProjectVersion) {
  WinVersion_Struct version;
  ASSERT_TRUE(ReadWinVersion(test::BuiltDriverPath(), version));
  EXPECT_EQ(version.InternalName, "l3codecp");
  EXPECT_NE(version.FileDescription.find("LAME"), std::string::npos);
  EXPECT_FALSE(version.FileVersion.empty());
}

TEST_F(AudioCompress, TheDriverOpensOnlyConversionsItCanDo) {
  std::string error;
  auto module = TCodecDriverModule::Load(test::BuiltDriverPath(), error);
  ASSERT_TRUE(module) << error;
  const VqttsCodecDriver& driver = module->Driver();
  VqttsCodecInstance* instance = nullptr;
  ASSERT_EQ(driver.Open(&instance), VQTTS_CODEC_OK);
  // Builds a PCM record (tag 1) whose byte rate and block size follow from its shape. For example,
  // 2 channels at 44100 Hz with 16 bits gives 176400 bytes a second and a 4-byte block.
  auto pcm = [](std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return VqttsWaveFormat{1,
                           channels,
                           rate,
                           rate * channels * bits / 8u,
                           static_cast<std::uint16_t>(channels * bits / 8),
                           bits,
                           0};
  };
  // Builds an MP3 record with tag 85, a block of 1, no bits per sample and 12 extra bytes. Only
  // channels, rate and bytes per second vary.
  auto mp3 = [](std::uint16_t channels, std::uint32_t rate, std::uint32_t bytesPerSecond) {
    return VqttsWaveFormat{85, channels, rate, bytesPerSecond, 1, 0, 12};
  };
  struct Case {
    const char* name;
    VqttsWaveFormat from, to;
    int expected;
  };
  // Only two kinds of stream open. One encodes 16-bit PCM to MP3 with the same rate and channels
  // at an offered bit rate. The other decodes MP3 to 16-bit PCM of the same shape. Any change of
  // rate, bit rate, sample size or channels, and PCM to PCM, is NOT_POSSIBLE.
  const Case cases[] = {
      {"encode 22050 mono 32k", pcm(1, 22050, 16), mp3(1, 22050, 4000), VQTTS_CODEC_OK},
      {"encode 44100 stereo 128k", pcm(2, 44100, 16), mp3(2, 44100, 16000), VQTTS_CODEC_OK},
      {"decode 22050 mono", mp3(1, 22050, 4000), pcm(1, 22050, 16), VQTTS_CODEC_OK},
      {"encode with another rate", pcm(1, 22050, 16), mp3(1, 44100, 4000),
       VQTTS_CODEC_NOT_POSSIBLE},
      {"encode to a bit rate not offered", pcm(1, 22050, 16), mp3(1, 22050, 4001),
       VQTTS_CODEC_NOT_POSSIBLE},
      {"encode 8-bit", pcm(1, 22050, 8), mp3(1, 22050, 4000), VQTTS_CODEC_NOT_POSSIBLE},
      {"decode to other channels", mp3(1, 22050, 4000), pcm(2, 22050, 16),
       VQTTS_CODEC_NOT_POSSIBLE},
      {"PCM to PCM", pcm(1, 22050, 16), pcm(1, 22050, 16), VQTTS_CODEC_NOT_POSSIBLE},
  };
  for (const Case& c : cases) {
    VqttsCodecStream* stream = nullptr;
    EXPECT_EQ(driver.StreamOpen(instance, &c.from, &c.to, &stream), c.expected) << c.name;
    // Only the cases that opened a stream check that the instance refuses to close, and then close
    // the stream.
    if (stream != nullptr) {
      // A driver instance is not closed under an open stream.
      EXPECT_NE(driver.Close(instance), VQTTS_CODEC_OK) << c.name;
      EXPECT_EQ(driver.StreamClose(stream), VQTTS_CODEC_OK);
    }
  }
  // Converting needs a prepared header.
  const VqttsWaveFormat from = pcm(1, 22050, 16), to = mp3(1, 22050, 4000);
  VqttsCodecStream* stream = nullptr;
  ASSERT_EQ(driver.StreamOpen(instance, &from, &to, &stream), VQTTS_CODEC_OK);
  std::vector<std::uint8_t> in(4410), out(4410);
  VqttsStreamHeader header{};
  header.Size = sizeof header;
  header.Source = in.data();
  header.SourceLength = 4410;
  header.Destination = out.data();
  header.DestinationLength = 4410;
  // Converting before StreamPrepare has seen the header is refused as UNPREPARED.
  EXPECT_EQ(driver.StreamConvert(stream, &header), VQTTS_CODEC_UNPREPARED);
  // A header whose Size is smaller than the structure is refused by StreamPrepare.
  header.Size = 7;
  EXPECT_EQ(driver.StreamPrepare(stream, &header), VQTTS_CODEC_BAD_PARAMETER);
  EXPECT_EQ(driver.StreamClose(stream), VQTTS_CODEC_OK);
  EXPECT_EQ(driver.Close(instance), VQTTS_CODEC_OK);
}

TEST_F(AudioCompress, RoundTripKeepsPitchAndLengthWithinTheCodecDelay) {
  const int samples = 3 * 22050;
  const std::vector<std::uint8_t> pcm = Tone(440, samples);
  audiocompress codec(fixture.locations);
  ASSERT_EQ(codec.OpenEncoder(), 0);
  ASSERT_EQ(codec.OpenDecoder(), 0);
  const std::vector<std::uint8_t> mp3 = EncodeAll(codec, pcm);
  ASSERT_FALSE(mp3.empty());
  // 32 kbit/s: 4000 bytes a second, give or take a frame and the encoder's delay.
  EXPECT_NEAR(static_cast<double>(mp3.size()), 3 * 4000.0, 600.0);

  const std::vector<std::int16_t> back = Samples(DecodeAll(codec, mp3));
  // The decoded length must be at least the input length. It may exceed it by at most the codec
  // delay plus two 576-sample frames.
  ASSERT_GE(back.size(), static_cast<std::size_t>(samples));
  EXPECT_LE(back.size(), static_cast<std::size_t>(samples + kRoundTripDelay + 2 * 576));
  // Pitch is measured from the end of the delay, so the leading near-silence does not lower the
  // crossing count.
  EXPECT_NEAR(Pitch(back, kRoundTripDelay, samples), 440.0, 2.0);

  // The decoded tone is the input delayed by exactly the codec delay.
  const std::vector<std::int16_t> original = Samples(pcm);
  double error = 0, energy = 0;
  // The first and last 2000 samples are left out, so encoder start-up and the flush at the end do
  // not count.
  for (int i = 2000; i < samples - 2000; ++i) {
    const double d =
        back[static_cast<std::size_t>(i + kRoundTripDelay)] - original[static_cast<std::size_t>(i)];
    error += d * d;
    energy += static_cast<double>(original[static_cast<std::size_t>(i)]) *
              original[static_cast<std::size_t>(i)];
  }
  // The difference between the delayed output and the input must carry less than one percent of
  // the input's energy.
  EXPECT_LT(error / energy, 0.01);
  EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(AudioCompress, EncodedDataIsBareMpeg2Layer3FramesThatStandardToolsRead) {
  audiocompress codec(fixture.locations);
  ASSERT_EQ(codec.OpenEncoder(), 0);
  const std::vector<std::uint8_t> mp3 = EncodeAll(codec, Tone(1000, 22050));
  ASSERT_GE(mp3.size(), 4u);
  // Frame sync, MPEG-2, Layer III, no CRC; 32 kbit/s; 22050 Hz; mono.
  EXPECT_EQ(mp3[0], 0xFF);
  EXPECT_EQ(mp3[1], 0xF3);
  // The bit-rate index sits in the high nibble of the third byte and the rate index in its bits 3
  // and 2. The mode sits in the top two bits of the fourth byte.
  EXPECT_EQ(mp3[2] >> 4, 4);
  EXPECT_EQ((mp3[2] >> 2) & 3, 0);
  EXPECT_EQ(mp3[3] >> 6, 3);
  const std::string bytes(mp3.begin(), mp3.end());
  // No ID3 tags and no Xing/Info header frame (LAME may still sign the ancillary bits of frames).
  for (const char* tag : {"ID3", "TAG", "Xing", "Info"})
    EXPECT_EQ(bytes.find(tag), std::string::npos) << tag;

  const std::string path = fixture.folder.Path("clip.mp3");
  ASSERT_TRUE(WriteWholeFile(bytes, path));
  const std::string wav = fixture.folder.Path("mpg123.wav");
  // mpg123 must turn the file into a WAV. One second of tone is 44100 bytes of PCM, so at least
  // that much must come back.
  ASSERT_EQ(RunQuietly("mpg123 -q -w '" + wav + "' '" + path + "'"), 0);
  std::vector<std::uint8_t> decoded;
  ASSERT_TRUE(ReadWavFile(wav, false, decoded));
  EXPECT_GE(decoded.size(), 44100u);
  const std::string raw = fixture.folder.Path("sox.raw");
  // sox reads the same file independently, as signed 16-bit raw output.
  ASSERT_EQ(RunQuietly("sox '" + path + "' -t raw -e signed -b 16 '" + raw + "'"), 0);
  std::string soxBytes;
  ASSERT_TRUE(ReadWholeFile(raw, soxBytes));
  EXPECT_GE(soxBytes.size(), 44100u);
}

TEST_F(AudioCompress, EmptyBuffersGiveMinusOneWithoutAMessage) {
  audiocompress codec(fixture.locations);
  ASSERT_EQ(codec.OpenEncoder(), 0);
  ASSERT_EQ(codec.OpenDecoder(), 0);
  std::vector<std::uint8_t> some(100, 1), none;
  // An empty source or an empty destination gives -1 for both Encode and Decode, and shows no
  // message.
  EXPECT_EQ(codec.Encode(none, some), -1);
  EXPECT_EQ(codec.Encode(some, none), -1);
  EXPECT_EQ(codec.Decode(none, some), -1);
  EXPECT_EQ(codec.Decode(some, none), -1);
  EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(AudioCompress, EncodeFailuresShowTheEncoderMessage) {
  audiocompress codec(fixture.locations);
  const std::vector<std::uint8_t> pcm = Tone(300, 22050);
  std::vector<std::uint8_t> out(pcm.size());
  // No stream opened.
  EXPECT_EQ(codec.Encode(pcm, out), -1);
  // Encoding without an open stream fails and shows the encoder message exactly once.
  ASSERT_EQ(reporter.messages, std::vector<std::string>{"音频编码器初始化失败！"});
  // A destination that cannot hold the frames.
  ASSERT_EQ(codec.OpenEncoder(), 0);
  std::vector<std::uint8_t> tiny(100);
  // The 100-byte destination cannot hold the frames. It fails and adds a second message with the
  // same text.
  EXPECT_EQ(codec.Encode(pcm, tiny), -1);
  EXPECT_EQ(reporter.messages.size(), 2u);
  EXPECT_EQ(reporter.messages.back(), "音频编码器初始化失败！");
  // The stream still works afterwards.
  EXPECT_GT(codec.Encode(pcm, out), 0);
}

TEST_F(AudioCompress, DecodingIsSilentOnDamageAndStopsAtTheDestinationSize) {
  audiocompress codec(fixture.locations);
  ASSERT_EQ(codec.OpenEncoder(), 0);
  ASSERT_EQ(codec.OpenDecoder(), 0);
  const std::vector<std::uint8_t> garbage(5000, 0x5A);
  std::vector<std::uint8_t> out(Mp3DecodeBufferSize(garbage.size()));
  // 5000 bytes of 0x5A hold no MP3 frame. Decoding fails with -1 and, unlike encoding, shows
  // nothing.
  EXPECT_EQ(codec.Decode(garbage, out), -1);
  EXPECT_TRUE(reporter.messages.empty());

  const std::vector<std::uint8_t> mp3 = EncodeAll(codec, Tone(500, 2 * 22050));
  std::vector<std::uint8_t> small(10000);
  // Decoding stops when the destination is full. Two seconds of tone decode to far more than 10000
  // bytes, yet exactly 10000 are returned.
  EXPECT_EQ(codec.Decode(mp3, small), 10000);
  // The first good frames of a stream cut in the middle still decode.
  const std::vector<std::uint8_t> cut(mp3.begin(), mp3.begin() + static_cast<long>(mp3.size() / 2));
  // Half of a two-second clip must still give more than 22050 bytes, which is half a second of
  // PCM.
  EXPECT_GT(DecodeAll(codec, cut).size(), 22050u);
}

// Encoding in pieces must give the very bytes of one whole-buffer Encode, however the sequence
// is cut: the export encodes while it renders and promises the whole-buffer result.
TEST_F(AudioCompress, PiecesEncodeToTheBytesOfTheWholeBuffer) {
  audiocompress codec(fixture.locations);
  ASSERT_EQ(codec.OpenEncoder(), 0);
  // Piece encoding must be on offer, or the rest of the test is meaningless.
  ASSERT_TRUE(codec.CanEncodeInPieces());
  // The input is 5 s of 440 Hz followed by 3 s and 17 samples of 1250 Hz. That makes 176417
  // samples, or 352834 bytes, a length that does not end on a whole encoder frame.
  std::vector<std::uint8_t> pcm = Tone(440, 5 * 22050);
  const std::vector<std::uint8_t> more = Tone(1250, 3 * 22050 + 17, 5000);
  pcm.insert(pcm.end(), more.begin(), more.end());
  const std::vector<std::uint8_t> whole = EncodeAll(codec, pcm);
  ASSERT_FALSE(whole.empty());

  struct Case {
    const char* name;
    std::vector<std::size_t> cuts;  // byte offsets where a piece ends, even
    bool emptyLast;                 // the last piece is empty and only flushes
  };
  // All cuts fall on even byte offsets, so no piece splits a sample. Two cases end with an empty
  // piece whose only job is to flush.
  const Case cases[] = {
      {"one piece", {}, false},
      {"one piece, then an empty end", {}, true},
      {"two samples first", {4}, false},
      {"odd-sized pieces of whole samples", {2, 1002, 1004, 44100, 44102, 200000}, false},
      {"a second at a time", {44100, 88200, 132300, 176400, 220500, 264600, 308700}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> ends = c.cuts;
    // The input's end always closes the list, so the last real piece runs to pcm.size().
    ends.push_back(pcm.size());
    std::vector<std::uint8_t> joined;
    std::size_t from = 0;
    bool ok = true;
    for (std::size_t k = 0; k < ends.size() && ok; ++k) {
      const std::span<const std::uint8_t> piece(pcm.data() + from, ends[k] - from);
      // The first piece carries kEncodeStart. The last carries kEncodeEnd unless an empty end
      // piece follows it. A single piece carries both flags.
      unsigned flags = k == 0 ? kEncodeStart : 0u;
      if (k + 1 == ends.size() && !c.emptyLast) flags |= kEncodeEnd;
      // Each piece gets a buffer sized by Mp3PieceBufferSize, and only the produced bytes are
      // appended.
      std::vector<std::uint8_t> out(Mp3PieceBufferSize(piece.size()));
      const int produced = codec.EncodePiece(piece, out, flags);
      ok = produced >= 0;
      if (ok) joined.insert(joined.end(), out.begin(), out.begin() + produced);
      from = ends[k];
    }
    if (ok && c.emptyLast) {
      // The closing flush writes into a buffer sized for zero input bytes.
      std::vector<std::uint8_t> out(Mp3PieceBufferSize(0));
      const int produced = codec.EncodePiece({}, out, kEncodeEnd);
      ok = produced >= 0;
      if (ok) joined.insert(joined.end(), out.begin(), out.begin() + produced);
    }
    EXPECT_TRUE(ok) << c.name;
    // The joined output must match the whole-buffer bytes exactly, whatever the cuts.
    EXPECT_EQ(joined, whole) << c.name;
  }
  EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(AudioCompress, APieceOutsideASequenceOrTooSmallADestinationFails) {
  audiocompress codec(fixture.locations);
  const std::vector<std::uint8_t> pcm = Tone(300, 22050);
  std::vector<std::uint8_t> out(Mp3PieceBufferSize(pcm.size()));
  ASSERT_EQ(codec.OpenEncoder(), 0);
  // No sequence begun.
  EXPECT_EQ(codec.EncodePiece(pcm, out, 0), -1);
  EXPECT_EQ(codec.EncodePiece(pcm, out, kEncodeEnd), -1);
  // A failure ends the sequence: the next middle piece has nothing to continue.
  ASSERT_GE(codec.EncodePiece(pcm, out, kEncodeStart), 0);
  std::vector<std::uint8_t> tiny(10);
  // A destination too small for the middle piece fails. Because the sequence then ends, the next
  // middle piece fails too, even with a proper buffer.
  EXPECT_EQ(codec.EncodePiece(pcm, tiny, 0), -1);
  EXPECT_EQ(codec.EncodePiece(pcm, out, 0), -1);
  // Only an end piece may be empty; a silent failure stays silent.
  EXPECT_EQ(codec.EncodePiece({}, out, kEncodeStart), -1);
  const std::size_t shown = reporter.messages.size();
  // Passing false as the fourth argument keeps this failure from showing a message, so the count
  // stays as it was.
  EXPECT_EQ(codec.EncodePiece(pcm, tiny, kEncodeStart | kEncodeEnd, false), -1);
  EXPECT_EQ(reporter.messages.size(), shown);
  EXPECT_EQ(shown, 4u);
  // Every message shown so far carries the same encoder text.
  for (const std::string& message : reporter.messages) EXPECT_EQ(message, "音频编码器初始化失败！");
  // A decoding stream takes only whole buffers.
  ASSERT_EQ(codec.OpenDecoder(), 0);
  // After the failed sequences, whole-buffer encoding and decoding still work on the same object.
  const std::vector<std::uint8_t> mp3 = EncodeAll(codec, pcm);
  ASSERT_FALSE(mp3.empty());
  std::vector<std::uint8_t> decoded(Mp3DecodeBufferSize(mp3.size()));
  EXPECT_GT(codec.Decode(mp3, decoded), 0);
}

// A program asks for the newest interface first; a program of the first interface still gets a
// table it understands.
TEST_F(AudioCompress, TheDriverAnswersBothInterfaceVersions) {
  std::string error;
  const auto module = TCodecDriverModule::Load(test::BuiltDriverPath(), error);
  ASSERT_TRUE(module) << error;
  // Through the module, the driver answers with the newest interface, and that interface offers
  // piece conversion.
  EXPECT_EQ(module->Driver().InterfaceVersion, VQTTS_CODEC_INTERFACE_VERSION);
  EXPECT_TRUE(module->CanConvertPieces());
  // Opens the driver file a second time by hand, to call its entry function with versions chosen
  // by the test.
  void* handle = ::dlopen(test::BuiltDriverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto entry = reinterpret_cast<VqttsCodecDriverEntryFunction>(
      ::dlsym(handle, VQTTS_CODEC_DRIVER_ENTRY_NAME));
  ASSERT_NE(entry, nullptr);
  // Asking for version 1 gives a table that reports version 1. Asking for the current version
  // gives the current table.
  EXPECT_EQ(entry(VQTTS_CODEC_INTERFACE_VERSION_1)->InterfaceVersion,
            VQTTS_CODEC_INTERFACE_VERSION_1);
  EXPECT_EQ(entry(VQTTS_CODEC_INTERFACE_VERSION)->InterfaceVersion, VQTTS_CODEC_INTERFACE_VERSION);
  // Version 3 is unknown to the entry function, so it gives no table.
  EXPECT_EQ(entry(3), nullptr);
  ::dlclose(handle);
}

TEST_F(AudioCompress, InstancesShareNothing) {
  auto first = std::make_unique<audiocompress>(fixture.locations);
  audiocompress second(fixture.locations);
  ASSERT_EQ(first->OpenEncoder(), 0);
  ASSERT_EQ(second.OpenEncoder(), 0);
  // Destroying the first object must not disturb the second's encoder, which then encodes 4410
  // samples (0.2 s).
  first.reset();
  EXPECT_GT(EncodeAll(second, Tone(700, 4410)).size(), 0u);
}

// There is no fixture SetUp here, so no driver is installed.
TEST(AudioCompressWithoutDriver, ShowsNotFoundThenNotInitialised) {
  test::TCodecFixture fixture;
  test::TRecordingReporter reporter;
  audiocompress codec(fixture.locations);
  EXPECT_FALSE(codec.IsInitialised());
  EXPECT_EQ(codec.OpenEncoder(), -1);
  EXPECT_EQ(codec.OpenDecoder(), -1);
  // Construction shows the not-found message. Each open that follows shows the not-initialised
  // message and returns -1.
  EXPECT_EQ(reporter.messages,
            (std::vector<std::string>{"音频解码器未找到！", "音频设备尚为初始化！",
                                      "音频设备尚为初始化！"}));
}

TEST(AudioCompressWithoutDriver, BrokenOrForeignFilesAreNotDrivers) {
  test::TCodecFixture fixture;
  test::TRecordingReporter reporter;
  ForceFolders(fixture.locations.SystemDriverFolder);
  ForceFolders(fixture.folder.Path("etc/vqtts"));
  // The driver file is not ELF. The registry also lists an absolute system library and a path that
  // climbs out of the driver folder. None of these is taken as a driver, and only the not-found
  // message is shown.
  ASSERT_TRUE(
      WriteWholeFile("not an ELF file", fixture.locations.SystemDriverFolder + "/l3codecp.acm"));
  ASSERT_TRUE(WriteWholeFile(
      "[Drivers32]\nmsacm.l3codec=l3codecp.acm\nmsacm.libc=/lib/x86_64-linux-gnu/libc.so.6\n"
      "msacm.escape=../../../tmp/evil.acm\n",
      fixture.locations.SystemRegistry));
  audiocompress codec(fixture.locations);
  EXPECT_FALSE(codec.IsInitialised());
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"音频解码器未找到！"});
}

TEST(AudioCompressWithoutDriver, TheLocalDriverCountsAsRegistered) {
  test::TCodecFixture fixture;
  test::TRecordingReporter reporter;
  // The local driver path alone, with nothing installed, is enough for the codec to be
  // initialised.
  fixture.locations.LocalDriver = test::BuiltDriverPath();
  audiocompress codec(fixture.locations);
  EXPECT_TRUE(codec.IsInitialised());
  EXPECT_EQ(codec.DriverPath(), test::BuiltDriverPath());
}

TEST(Mp3DecodeBufferSize, FollowsTheSizingRule) {
  struct Case {
    std::size_t mp3, pcm;
  };
  // trunc(n × 11.025 × 1.05), made even.
  for (const Case c : {Case{0, 0}, Case{1, 12}, Case{2, 24}, Case{4000, 46306}, Case{104, 1204},
                       Case{105, 1216}}) {
    // Worked case: 4000 × 11.025 = 44100, and × 1.05 = 46305. That is odd, so it becomes 46306.
    // Likewise 104 gives 1203.9, truncated to 1203 and made 1204, so an odd result goes up by one.
    EXPECT_EQ(Mp3DecodeBufferSize(c.mp3), c.pcm) << c.mp3;
  }
}

}  // namespace
}  // namespace vqtts
