/*
 * Checks the WAV reader and writer against WAV images built in memory. Image assembles a RIFF file
 * from a WavSpec, Read writes that image to one temporary path and hands it to ReadWavFile, and
 * SampleAt reads back a little-endian 16-bit sample. The tests pin down the 54-byte header the
 * writer emits and byte-for-byte loading of 22050 Hz mono 16-bit PCM. They also cover the spread
 * of 16000 Hz input onto the 22050 grid with a zero tail, the refused formats and damaged files,
 * which leave the output untouched, and the limit set by kClipCapacity.
 */
#include "audio/wav_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/byte_order.h"
#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

// A WAV image: RIFF header, a format chunk of formatSize bytes (the record, padded with zeros),
// the given chunks between, then "data" with its length and the bytes.
struct WavSpec {
  std::uint16_t tag = 1, channels = 1;
  std::uint32_t rate = 22050;
  std::uint16_t bits = 16;
  std::uint32_t formatSize = 16;
  std::string between = {};
  std::uint32_t dataLength = 0;  // 0: the size of data
  std::string data = {};
};

std::string Image(const WavSpec& spec) {
  std::string format;
  AppendLE(format, spec.tag);
  AppendLE(format, spec.channels);
  AppendLE(format, spec.rate);
  // Byte rate, for example 22050 × 1 × 16 / 8 = 44100, computed in 32 bits because rate is
  // std::uint32_t.
  AppendLE(format, spec.rate * spec.channels * spec.bits / 8);
  AppendLE(format, static_cast<std::uint16_t>(spec.channels * spec.bits / 8));
  AppendLE(format, spec.bits);
  // Pads the 16-byte record with zeros when formatSize is larger, as the 18-byte layout needs.
  format.resize(spec.formatSize, '\0');
  std::string body = "WAVEfmt ";
  AppendLE(body, spec.formatSize);
  body += format + spec.between + "data";
  // A non-zero dataLength replaces the real length, so the damaged-file cases can declare more
  // data than the image holds.
  AppendLE(body,
           spec.dataLength != 0 ? spec.dataLength : static_cast<std::uint32_t>(spec.data.size()));
  body += spec.data;
  std::string out = "RIFF";
  // The RIFF size counts everything after its own eight bytes.
  AppendLE(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

std::string Samples(std::initializer_list<std::int16_t> values) {
  std::string out;
  for (const std::int16_t v : values) AppendLE(out, v);
  return out;
}

std::int16_t SampleAt(const std::vector<std::uint8_t>& data, std::size_t index) {
  return LoadLE<std::int16_t>(data.data() + 2 * index);
}

class WavFile : public ::testing::Test {
 protected:
  // Every call overwrites the same in.wav, so each Read sees only its own image; cap goes straight
  // through to ReadWavFile.
  bool Read(const std::string& image, std::vector<std::uint8_t>& out, bool cap = false) {
    const std::string path = folder.Path("in.wav");
    EXPECT_TRUE(WriteWholeFile(image, path));
    return ReadWavFile(path, cap, out);
  }
  test::TTempFolder folder;
};

TEST_F(WavFile, WrittenFileHasTheFixedHeader) {
  const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6};
  const std::string path = folder.Path("out.wav");
  ASSERT_TRUE(WriteWavFile(path, data, SystemPcmFormat()));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  // The 54 bytes are 12 for RIFF and WAVE, 8 + 18 for the format chunk, 8 for an empty FACT chunk
  // and 8 for the data chunk's header.
  ASSERT_EQ(bytes.size(), 54u + data.size());
  std::string expected = "RIFF";
  // The RIFF size is the file length less eight: 54 + 6 − 8 = 52.
  AppendLE(expected, std::uint32_t{6 + 46});
  expected += "WAVEfmt ";
  AppendLE(expected, std::uint32_t{18});
  for (const std::uint16_t v : {1, 1}) AppendLE(expected, v);
  AppendLE(expected, std::uint32_t{22050});
  AppendLE(expected, std::uint32_t{44100});
  // Block align 2 and 16 bits, then a zero extra-size field that fills the 18-byte record.
  for (const std::uint16_t v : {2, 16, 0}) AppendLE(expected, v);
  expected += "FACT";
  AppendLE(expected, std::uint32_t{0});
  expected += "data";
  AppendLE(expected, std::uint32_t{6});
  expected += std::string("\1\2\3\4\5\6", 6);
  EXPECT_EQ(bytes, expected);

  std::vector<std::uint8_t> back;
  ASSERT_TRUE(ReadWavFile(path, false, back));
  EXPECT_EQ(back, data);
}

TEST_F(WavFile, AFailedWriteKeepsThePreviousFile) {
  const std::string path = folder.Path("keep.wav");
  ASSERT_TRUE(WriteWholeFile("old", path));
  // The target folder does not exist, so the write returns false, and the file written beforehand
  // must still read back unchanged.
  EXPECT_FALSE(WriteWavFile(folder.Path("missing/folder/x.wav"), std::vector<std::uint8_t>(4),
                            SystemPcmFormat()));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "old");
}

TEST_F(WavFile, A22050FileLoadsByteForByte) {
  // out starts non-empty to show that the read replaces its contents instead of appending to them.
  std::vector<std::uint8_t> out = {9};
  ASSERT_TRUE(Read(Image({.data = Samples({1, -2, 300, -32768, 32767})}), out));
  const std::string expected = Samples({1, -2, 300, -32768, 32767});
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST_F(WavFile, A16000FileIsSpreadOntoThe22050Grid) {
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(Read(Image({.rate = 16000, .data = Samples({100, 200, 301, 400, -500, 600})}), out));
  // N = trunc(12 × 1.378125 + 4410) = 4426, even.
  ASSERT_EQ(out.size(), 4426u);
  // Input i lands at trunc(i × 1.378125): 0, 1, 2, 4, 5, 6; place 3 is the mean of 2 and 4.
  const std::int16_t expected[] = {100, 200, 301, (301 + 400) / 2, 400, -500, 600};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(SampleAt(out, i), expected[i]) << i;
  // Everything after the seven spread samples is the zero tail.
  for (std::size_t i = 7; i < out.size() / 2; ++i) ASSERT_EQ(SampleAt(out, i), 0) << i;
}

TEST_F(WavFile, The16000MeanRoundsTowardZero) {
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(Read(Image({.rate = 16000, .data = Samples({0, 0, -3, 0})}), out));
  // C++ integer division truncates, so −3 / 2 gives −1, not −2.
  EXPECT_EQ(SampleAt(out, 3), -1);  // (-3 + 0) / 2
  const std::uint32_t L = 2 * 16000;
  ASSERT_TRUE(Read(Image({.rate = 16000, .data = std::string(L, '\0')}), out));
  // One second at 16 kHz is 32000 bytes, which becomes 32000 × 1.378125 + 4410 = 48510 bytes; that
  // is already even, so the mask changes nothing here.
  EXPECT_EQ(out.size(), static_cast<std::size_t>(L * 1.378125 + 4410) & ~std::size_t{1});
}

TEST_F(WavFile, RefusedFormats) {
  struct Case {
    const char* name;
    WavSpec spec;
  };
  const std::string two = Samples({1, 2});
  const Case cases[] = {
      {"stereo", {.channels = 2, .data = two}},
      {"8-bit", {.bits = 8, .data = two}},
      {"44100 Hz", {.rate = 44100, .data = two}},
      {"11025 Hz", {.rate = 11025, .data = two}},
      {"MP3", {.tag = 0x55, .data = two}},
      {"IEEE float", {.tag = 3, .bits = 32, .data = two}},
      {"odd chunk before data", {.between = std::string("LIST\x03\0\0\0abc", 11), .data = two}},
  };
  for (const Case& c : cases) {
    // A refused read must leave out as it was, which the 7 it starts with shows.
    std::vector<std::uint8_t> out = {7};
    EXPECT_FALSE(Read(Image(c.spec), out)) << c.name;
    EXPECT_EQ(out, std::vector<std::uint8_t>{7}) << c.name << ": left as it was";
  }
}

TEST_F(WavFile, AcceptedLayouts) {
  const std::string two = Samples({5, 6});
  // Format chunks of 16 and 18 bytes, and a LIST or FACT chunk of even length before data, all
  // load the same two samples.
  for (const WavSpec& spec :
       {WavSpec{.formatSize = 16, .data = two}, WavSpec{.formatSize = 18, .data = two},
        WavSpec{.between = std::string("LIST\x04\0\0\0abcd", 12), .data = two},
        WavSpec{.between = std::string("FACT\0\0\0\0", 8), .data = two}}) {
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(Read(Image(spec), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), two);
  }
}

TEST_F(WavFile, DamagedFilesGiveFalse) {
  const std::string good = Image({.data = Samples({1, 2, 3})});
  struct Case {
    const char* name;
    std::string image;
  };
  // Declares 0xFFFFFFF0 data bytes where only two follow, at 22050 and at 16000 Hz.
  std::string huge = Image({.dataLength = 0xFFFFFFF0u, .data = Samples({1})});
  std::string huge16 = Image({.rate = 16000, .dataLength = 0xFFFFFFF0u, .data = Samples({1})});
  // Cutting at 30 bytes stops inside the format record; cutting at 36 (12 + 8 + 16) stops right
  // after it, before the data tag.
  const Case cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
      {"cut in the header", good.substr(0, 30)},
      {"no data tag", good.substr(0, 36)},
      {"cut in the data", good.substr(0, good.size() - 1)},
      {"data length beyond the file", huge},
      {"16 kHz data length beyond the file", huge16},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out = {7};
    EXPECT_FALSE(Read(c.image, out)) << c.name;
    EXPECT_EQ(out.size(), 1u) << c.name;
  }
  std::vector<std::uint8_t> out;
  // A path with no file behind it gives false as well.
  EXPECT_FALSE(ReadWavFile(folder.Path("absent.wav"), false, out));
}

TEST_F(WavFile, CapLimitsToTheClipCapacity) {
  const std::string data(kClipCapacity + 4, '\x01');
  std::vector<std::uint8_t> out;
  // With cap the four surplus bytes are dropped; without it the whole data chunk is kept.
  ASSERT_TRUE(Read(Image({.data = data}), out, true));
  EXPECT_EQ(out.size(), kClipCapacity);
  ASSERT_TRUE(Read(Image({.data = data}), out, false));
  EXPECT_EQ(out.size(), data.size());
  // At 16 kHz the output is capped and only the samples that fit are needed.
  const std::string speech(kClipCapacity, '\x01');
  ASSERT_TRUE(Read(Image({.rate = 16000, .data = speech}), out, true));
  EXPECT_EQ(out.size(), kClipCapacity);
  // kClipCapacity bytes at 16 kHz would spread to about 1.378 times as many, so the capped output
  // is all input: a sample three before its end still reads 0x0101, not the zero tail.
  EXPECT_EQ(SampleAt(out, kClipCapacity / 2 - 3), 0x0101);
}

}  // namespace
}  // namespace vqtts
