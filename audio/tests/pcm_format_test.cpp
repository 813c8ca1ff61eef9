/*
 * Checks that MakePcmFormat fills a plain PCM header from channels, rate and bits, and how
 * encoding names are classed as WAV or MP3.
 */
#include "audio/pcm_format.h"

#include <gtest/gtest.h>

namespace vqtts {
namespace {

TEST(PcmFormat, MakePcmFormatFillsEveryField) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint32_t average;
    std::uint16_t align;
  };
  // Average bytes per second is rate times channels times bits over 8, not rate times align. So
  // 12-bit mono at 8000 Hz gives 12000 while its align is 1.
  for (const Case c :
       {Case{1, 22050, 16, 44100, 2}, Case{1, 16000, 16, 32000, 2}, Case{2, 44100, 16, 176400, 4},
        Case{1, 11025, 8, 11025, 1}, Case{1, 8000, 12, 12000, 1}}) {
    WaveFormat_Struct format;
    // A stale value shows that ExtraSize is reset to 0.
    format.ExtraSize = 99;
    MakePcmFormat(c.channels, c.rate, c.bits, format);
    EXPECT_EQ(format.FormatTag, 1);
    EXPECT_EQ(format.Channels, c.channels);
    EXPECT_EQ(format.SamplesPerSec, c.rate);
    EXPECT_EQ(format.AvgBytesPerSec, c.average) << c.rate;
    EXPECT_EQ(format.BlockAlign, c.align);
    EXPECT_EQ(format.BitsPerSample, c.bits);
    EXPECT_EQ(format.ExtraSize, 0);
  }
  EXPECT_EQ(SystemPcmFormat().AvgBytesPerSec, 44100u);
}

TEST(PcmFormat, EncodingNames) {
  // An empty name counts as WAV and case is ignored, but a shortened name is refused.
  EXPECT_TRUE(IsWavEncodingName(""));
  EXPECT_TRUE(IsWavEncodingName("WAV22K1C16B"));
  EXPECT_TRUE(IsWavEncodingName("wav22k1c16b"));
  EXPECT_FALSE(IsWavEncodingName("MP322K1C16B"));
  EXPECT_FALSE(IsWavEncodingName("WAV22K1C16"));
  EXPECT_TRUE(IsMp3EncodingName("mp322k1C16B"));
  EXPECT_FALSE(IsMp3EncodingName(""));
  EXPECT_FALSE(IsMp3EncodingName("BmpImg"));
}

}  // namespace
}  // namespace vqtts
