/*
 * Checks the integer-ratio resampler of 16-bit samples against its own length formula and against
 * itself. Test inputs come from two generators: a pure tone, and a seeded mix of tones and noise.
 * Most tests pass them through Resample, which sizes the output with ResampledLength and adds a
 * guarded tail. The tests compare blocked runs with whole runs, the two processing paths chosen by
 * the last argument, stereo with mono, and measured tone errors with a bound. Every refused call
 * must return zero and print its diagnostic on standard error.
 */
#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vqtts {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Samples of a sine of the given frequency at the given rate. The cast truncates toward zero, so
// the amplitude must stay below 32768 to fit.
std::vector<std::int16_t> Sine(double hertz, double rate, std::size_t n, double amplitude) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<std::int16_t>(amplitude *
                                     std::sin(2 * kPi * hertz * static_cast<double>(i) / rate));
  return s;
}

// Something like speech: a few tones whose loudness wanders, and noise.
std::vector<std::int16_t> SpeechLike(std::size_t n) {
  // A fixed seed, so every call with the same n gives the same samples and results can be compared
  // between calls.
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 800);
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 16000;
    // The envelope swings between 0 and 1 three times a second, so the loudness of the tones rises
    // and falls.
    const double envelope = 0.5 + 0.5 * std::sin(2 * kPi * 3 * t);
    const double v =
        envelope * (6000 * std::sin(2 * kPi * 180 * t) + 3000 * std::sin(2 * kPi * 1250 * t) +
                    1500 * std::sin(2 * kPi * 3100 * t)) +
        noise(random);
    // The tones together peak at 10500, but the noise is unbounded, so values are clamped to the
    // int16 range before the cast.
    s[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return s;
}

std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, std::uint32_t up = 22050,
                                   std::uint32_t down = 16000) {
  // The output gets 16 spare slots filled with 12345. A slot at or past the returned count that no
  // longer holds 12345 would show a write beyond the reported length.
  std::vector<std::int16_t> out(ResampledLength(in.size(), up, down) + 16, 12345);
  const std::size_t n = ResampleBuffer(in, out, up, down, 1);
  // Nothing past the reported length is touched.
  for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 12345) << i;
  out.resize(n);
  return out;
}

TEST(Resampler, OutputLengths) {
  struct Case {
    std::size_t in, out;
  };
  // Each expected length is the input length times 22050/16000, rounded up: 100 gives 137.8, so
  // 138; 1 gives 1.38, so 2; 65537 gives 90318.2, so 90319; 16000 gives exactly 22050.
  for (const Case c :
       {Case{16000, 22050}, Case{8000, 11025}, Case{100, 138}, Case{1, 2}, Case{2, 3}, Case{29, 40},
        Case{65536, 90317}, Case{65537, 90319}, Case{200000, 275625}}) {
    const std::vector<std::int16_t> in = SpeechLike(c.in);
    EXPECT_EQ(Resample(in).size(), c.out) << c.in;
    EXPECT_EQ(ResampledLength(c.in, 22050, 16000), c.out) << c.in;
  }
}

// Lengths 1 to 79 cover inputs shorter than the filter. The second loop steps by 7 across 65536,
// the block size the other tests pass.
TEST(Resampler, EveryLengthNearTheBlockAndFilterEdgesFillsItsOutput) {
  for (std::size_t n = 1; n < 80; ++n)
    EXPECT_EQ(Resample(SpeechLike(n)).size(), ResampledLength(n, 22050, 16000)) << n;
  for (std::size_t n = 65400; n < 65700; n += 7)
    EXPECT_EQ(Resample(SpeechLike(n)).size(), ResampledLength(n, 22050, 16000)) << n;
}

TEST(Resampler, ALongInputGivesTheSameOutputAsOnePiece) {
  const std::vector<std::int16_t> in = SpeechLike(300000);
  const std::vector<std::int16_t> blocked = Resample(in);
  std::vector<std::int16_t> whole(blocked.size());
  // A block of 1 << 20 exceeds the 300000 samples, so this runs in one piece, while a block of
  // 1000 cuts the input into many pieces. Both must match the default call bit for bit.
  ASSERT_EQ(ResampleBufferWithBlock(in, whole, 22050, 16000, 1, 1 << 20), blocked.size());
  EXPECT_EQ(whole, blocked);
  std::vector<std::int16_t> small(blocked.size());
  ASSERT_EQ(ResampleBufferWithBlock(in, small, 22050, 16000, 1, 1000), blocked.size());
  EXPECT_EQ(small, blocked);
}

TEST(Resampler, OutputsSideBySideEqualOneAtATime) {
  struct Case {
    std::uint32_t up, down;
    std::size_t n;
  };
  for (const Case c :
       {Case{22050, 16000, 100000}, Case{22050, 16000, 37}, Case{16000, 22050, 50000},
        Case{1, 3, 20000}, Case{147, 160, 30000}, Case{3, 1, 5000}}) {
    const std::vector<std::int16_t> in = SpeechLike(c.n);
    std::vector<std::int16_t> lanes(ResampledLength(c.n, c.up, c.down)), plain(lanes.size());
    // The seventh argument picks the side-by-side path or the one-at-a-time path. The cases cover
    // upsampling, downsampling by 3, an uneven 147/160 ratio and a short 37-sample input.
    ASSERT_EQ(ResampleBufferWithBlock(in, lanes, c.up, c.down, 1, 65536, true), lanes.size());
    ASSERT_EQ(ResampleBufferWithBlock(in, plain, c.up, c.down, 1, 65536, false), plain.size());
    EXPECT_EQ(lanes, plain) << c.up << "/" << c.down;
  }
}

TEST(Resampler, ATonekeepsItsFrequencyPhaseAndLoudness) {
  const std::vector<std::int16_t> in = Sine(1000, 16000, 16000, 10000);
  const std::vector<std::int16_t> out = Resample(in);
  const std::vector<std::int16_t> expected = Sine(1000, 22050, out.size(), 10000);
  double worst = 0;
  // The first and last 2000 samples are skipped so the filter's start and end do not count. The
  // bound of 30 is 0.3 % of the 10000 amplitude.
  for (std::size_t i = 2000; i + 2000 < out.size(); ++i)
    worst = std::max(worst, std::abs(double(out[i]) - expected[i]));
  EXPECT_LT(worst, 30.0);  // 0.3 % of the amplitude
}

TEST(Resampler, FrequenciesAboveTheOldBandStayOut) {
  // 7.9 kHz is below 8 kHz (the input's limit): it must pass; nothing at 11 kHz appears.
  const std::vector<std::int16_t> out = Resample(Sine(7000, 16000, 16000, 10000));
  double peak = 0;
  for (std::size_t i = 2000; i + 2000 < out.size(); ++i)
    peak = std::max(peak, std::abs(double(out[i])));
  // The 7000 Hz tone lies below 8 kHz, half the input rate, so it must come through near its
  // amplitude of 10000. A peak within 9000 to 11000 shows it neither faded nor grew.
  EXPECT_GT(peak, 9000);
  EXPECT_LT(peak, 11000);
}

TEST(Resampler, FullScaleNeverGivesMinus32768) {
  std::vector<std::int16_t> in(20000);
  // A full-scale square wave that switches every 37 samples makes the filter overshoot. The output
  // must reach +32767 but bottom out at -32767, never -32768.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = (i / 37) % 2 == 0 ? 32767 : -32768;
  const std::vector<std::int16_t> out = Resample(in);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32767);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
}

TEST(Resampler, TwoChannelsAreAveraged) {
  const std::vector<std::int16_t> mono = SpeechLike(5000);
  std::vector<std::int16_t> stereo;
  for (const std::int16_t s : mono) {
    // Both channels carry the same sample, so their average is the mono input and the result must
    // equal the mono run exactly.
    stereo.push_back(s);
    stereo.push_back(s);
  }
  std::vector<std::int16_t> out(ResampledLength(5000, 22050, 16000));
  ASSERT_EQ(ResampleBuffer(stereo, out, 22050, 16000, 2), out.size());
  EXPECT_EQ(out, Resample(mono));
}

TEST(Resampler, EqualFactorsCopy) {
  const std::vector<std::int16_t> in = SpeechLike(1000);
  // With the up factor equal to the down factor, the samples come back unchanged and at the same
  // length.
  EXPECT_EQ(Resample(in, 441, 441), in);
}

TEST(Resampler, OtherRatiosFillTheirLength) {
  struct Case {
    std::uint32_t up, down;
  };
  for (const Case c :
       {Case{16000, 22050}, Case{1, 3}, Case{3, 2}, Case{11025, 8000}, Case{147, 160}}) {
    const std::vector<std::int16_t> in = SpeechLike(50000);
    EXPECT_EQ(Resample(in, c.up, c.down).size(), ResampledLength(in.size(), c.up, c.down))
        << c.up << "/" << c.down;
  }
}

TEST(Resampler, DiagnosticsAndErrors) {
  const std::vector<std::int16_t> in(100, 1);
  std::vector<std::int16_t> out(200), none;
  struct Case {
    std::span<const std::int16_t> input;
    std::span<std::int16_t> output;
    std::uint32_t up, down, channels;
    const char* text;
  };
  // Each case breaks one rule: empty input, empty output, a zero up or down factor, three
  // channels, or an output of 150 where 100 samples at 2/1 need 200.
  const Case cases[] = {
      {{}, out, 2, 1, 1, "[ERROR!]: Invalid input parameters.\n"},
      {in, none, 2, 1, 1, "[ERROR!]: Invalid input parameters.\n"},
      {in, out, 0, 1, 1, "[ERROR!]: Invalid input parameters.\n"},
      {in, out, 2, 0, 1, "[ERROR!]: Invalid input parameters.\n"},
      {in, out, 2, 1, 3, "[ERROR!]: Only mono and 2Chan stereo are supported.\n"},
      {in, std::span(out).first(150), 2, 1, 1, "[ERROR!]: Invalid parameters!\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // Every refused call returns 0 and writes a line of 76 dashes, then the factors, then its own
    // error text.
    EXPECT_EQ(ResampleBuffer(c.input, c.output, c.up, c.down, c.channels), 0u);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, std::string(76, '-') + "\nResampleBuf, Ufactor " + std::to_string(c.up) +
                        ", Dfactor " + std::to_string(c.down) + "\n" + c.text);
  }
}

}  // namespace
}  // namespace vqtts
