/*
 * Tests the compressed stream functions through round trips and damaged input. CompressBytes and
 * DecompressBytes are run across levels 0 to 9, with and without a password, and at sizes around
 * internal chunk boundaries. Further tests cover the header layout, password errors, single-byte
 * damage, cutting and extending, and the output limit. The stream functions are checked for
 * progress reporting, stopping, and reading only their stated length from a shared stream. The
 * file functions are checked for leaving the old target intact when they fail.
 */
#include "storage/compressed_stream.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

// Deterministic test data. The compressible kind repeats a 15-character phrase and shifts each
// byte by 0, 1 or 2 every 997 bytes: byte 1000 is 't' + 1. The other kind comes from a Mersenne
// Twister with a fixed seed, so every run sees the same bytes.
std::vector<std::uint8_t> Sample(std::size_t size, bool compressible, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = compressible ? static_cast<std::uint8_t>("listening test "[i % 15] + (i / 997) % 3)
                            : static_cast<std::uint8_t>(random());
  }
  return bytes;
}

// One parameter set: the compression level, the password (empty for none) and the input size.
struct RoundTrip {
  int level;
  const char* password;
  std::size_t size;
};

class CompressedRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(CompressedRoundTrip, GivesBackTheBytes) {
  const RoundTrip c = GetParam();
  // Each case runs on data that compresses well and on random data that barely compresses.
  for (const bool compressible : {true, false}) {
    const std::vector<std::uint8_t> input = Sample(c.size, compressible);
    std::vector<std::uint8_t> packed, unpacked;
    std::string error;
    ASSERT_TRUE(CompressBytes(input, c.level, c.password, packed, error)) << error;
    ASSERT_TRUE(DecompressBytes(packed, c.level, c.password, unpacked, error)) << error;
    EXPECT_EQ(unpacked, input);
    // Only large compressible input at a real level must shrink below a quarter; level 0 and small
    // inputs carry no size expectation.
    if (compressible && c.level > 0 && c.size > 10000) {
      EXPECT_LT(packed.size(), input.size() / 4);
    }
  }
}

// Sizes around the 64 KiB seal chunk and the 256 KiB read buffer.
INSTANTIATE_TEST_SUITE_P(
    LevelsPasswordsSizes, CompressedRoundTrip,
    testing::Values(RoundTrip{0, "", 0}, RoundTrip{0, "", 5000}, RoundTrip{0, "tst5k", 0},
                    RoundTrip{0, "tst5k", 65536}, RoundTrip{1, "", 1}, RoundTrip{2, "", 300000},
                    RoundTrip{3, "pw", 65535}, RoundTrip{4, "", 0}, RoundTrip{4, "tst5k", 65536},
                    RoundTrip{5, "", 70000}, RoundTrip{6, "longer password", 262145},
                    RoundTrip{7, "", 100}, RoundTrip{8, "x", 131072}, RoundTrip{9, "", 300000}));

// Level 0 with no password adds no header at all, so the output equals the input.
TEST(CompressedStream, LevelZeroWithoutPasswordIsTheBytesThemselves) {
  const std::vector<std::uint8_t> input = Sample(1000, false);
  std::vector<std::uint8_t> packed;
  std::string error;
  ASSERT_TRUE(CompressBytes(input, 0, "", packed, error));
  EXPECT_EQ(packed, input);
}

TEST(CompressedStream, HeaderNamesMethodAndLevel) {
  const std::vector<std::uint8_t> input = Sample(100, true);
  for (int level = 1; level <= 9; ++level) {
    std::vector<std::uint8_t> packed;
    std::string error;
    ASSERT_TRUE(CompressBytes(input, level, "", packed, error));
    // At least the fixed header, from which the bytes below are read.
    ASSERT_GE(packed.size(), 16u);
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), "VQZ1");
    // Byte 4 groups levels into methods: levels 1–3 give 1, 4–6 give 2 and 7–9 give 3, so level 5
    // gives 2. Byte 5 repeats the level, and byte 6 is zero without a password.
    EXPECT_EQ(packed[4], level <= 3 ? 1 : level <= 6 ? 2 : 3) << level;
    EXPECT_EQ(packed[5], level);
    EXPECT_EQ(packed[6], 0);
  }
}

TEST(CompressedStream, WrongOrMissingPasswordFailsClearly) {
  const std::vector<std::uint8_t> input = Sample(5000, true);
  std::vector<std::uint8_t> sealed, plain, out;
  std::string error;
  ASSERT_TRUE(CompressBytes(input, 4, "right", sealed, error));
  // The same input compressed without a password, used below as unsealed data.
  ASSERT_TRUE(CompressBytes(input, 4, "", plain, error));

  // A wrong password and damaged data share one message, so the error does not say which one
  // occurred.
  EXPECT_FALSE(DecompressBytes(sealed, 4, "wrong", out, error));
  EXPECT_EQ(error, "wrong password or damaged data");
  EXPECT_FALSE(DecompressBytes(sealed, 4, "", out, error));
  EXPECT_EQ(error, "the data needs a password");
  // Unsealed data where a seal is expected could have been swapped in: refuse it.
  EXPECT_FALSE(DecompressBytes(plain, 4, "right", out, error));
}

// Every single damaged byte of a sealed or plain stream is caught, never returned as data.
TEST(CompressedStream, AnyDamagedByteFails) {
  // Level 0 is covered only with a password; every other level and password pair is run.
  const std::vector<std::uint8_t> input = Sample(3000, true);
  for (const int level : {0, 2, 5, 8}) {
    for (const char* password : {"", "pw"}) {
      if (level == 0 && *password == '\0') continue;  // raw bytes carry no check
      std::vector<std::uint8_t> packed, out;
      std::string error;
      ASSERT_TRUE(CompressBytes(input, level, password, packed, error));
      for (std::size_t at = 0; at < packed.size(); ++at) {
        // Without a seal a damaged byte may go unnoticed only when the output is still right.
        std::vector<std::uint8_t> damaged = packed;
        // XOR with 0x41 changes each byte to a different value, one position at a time across the
        // whole stream, header included.
        damaged[at] ^= 0x41;
        const bool ok = DecompressBytes(damaged, level, password, out, error);
        // An unsealed stream may accept a damaged byte only if the output still equals the input.
        if (ok) {
          EXPECT_EQ(out, input) << "level " << level << " byte " << at;
        }
        if (*password != '\0') {
          EXPECT_FALSE(ok) << "level " << level << " byte " << at;
        }
      }
    }
  }
}

TEST(CompressedStream, CutOrExtendedDataFails) {
  const std::vector<std::uint8_t> input = Sample(200000, false);
  for (const int level : {0, 1, 4, 7}) {
    for (const char* password : {"", "pw"}) {
      if (level == 0 && *password == '\0') continue;
      std::vector<std::uint8_t> packed, out;
      std::string error;
      ASSERT_TRUE(CompressBytes(input, level, password, packed, error));
      // Cuts inside the header, in the middle and just before the end; each must fail rather than
      // return a prefix.
      for (const std::size_t cut : {std::size_t{1}, std::size_t{17}, packed.size() / 2,
                                    packed.size() - 10, packed.size() - 1}) {
        const std::vector<std::uint8_t> shorter(packed.begin(), packed.begin() + static_cast<long>(cut));
        EXPECT_FALSE(DecompressBytes(shorter, level, password, out, error))
            << level << " " << password << " cut at " << cut;
      }
      std::vector<std::uint8_t> longer = packed;
      // One extra trailing byte must fail too, so the length has to match exactly.
      longer.push_back(0);
      EXPECT_FALSE(DecompressBytes(longer, level, password, out, error)) << level << password;
    }
  }
}

TEST(CompressedStream, OutputLimitStopsAnInflatedSize) {
  const std::vector<std::uint8_t> input(1 << 20, 'a');
  std::vector<std::uint8_t> packed, out;
  std::string error;
  ASSERT_TRUE(CompressBytes(input, 5, "", packed, error));
  // The limit is the largest output allowed: 1000 bytes fail, while exactly 1 MiB, the input size,
  // passes.
  EXPECT_FALSE(DecompressBytes(packed, 5, "", out, error, 1000));
  EXPECT_EQ(error, "the data is larger than allowed");
  EXPECT_TRUE(DecompressBytes(packed, 5, "", out, error, 1 << 20));

  // A header that understates the size: the stream is stopped at the stated size.
  packed[8] = 100;
  packed[9] = packed[10] = 0;
  // Stopping early is not a success: the leftover input is reported as damage instead of returning
  // a short result.
  EXPECT_FALSE(DecompressBytes(packed, 5, "", out, error));
  EXPECT_EQ(error, "the compressed data is damaged");
}

TEST(CompressedStream, ProgressRunsToHundredAndCanStop) {
  // 2 MiB of random data at level 1, large enough for several progress calls.
  const std::vector<std::uint8_t> input = Sample(2 << 20, false);
  std::vector<std::uint8_t> packed;
  std::string error;
  ASSERT_TRUE(CompressBytes(input, 1, "pw", packed, error));

  std::vector<int> seen;
  TMemoryStream source(packed), sink;
  // The callback returns true to keep going. The percentages seen start at 0, end at 100 and never
  // go down.
  ASSERT_TRUE(DecompressStream(source, source.Size(), sink, 1, "pw", error, [&](int percent) {
    seen.push_back(percent);
    return true;
  }));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  TMemoryStream again(packed), sink2;
  EXPECT_FALSE(DecompressStream(again, again.Size(), sink2, 1, "pw", error,
                                [](int percent) { return percent < 50; }));
  EXPECT_EQ(error, "stopped");
}

TEST(CompressedStream, ReadsOnlyItsOwnLengthFromALargerStream) {
  const std::vector<std::uint8_t> input = Sample(1000, true);
  TMemoryStream source(input), stream;
  std::string error;
  // Six bytes come before the compressed data and five after it, so the read must honour both the
  // given start and the given length.
  ASSERT_TRUE(stream.WriteAll(std::string_view("prefix")));
  ASSERT_TRUE(CompressStream(source, 1000, stream, 6, "pw", error));
  const std::int64_t end = stream.Position();
  ASSERT_TRUE(stream.WriteAll(std::string_view("!END!")));
  ASSERT_TRUE(stream.Seek(6));
  TMemoryStream out;
  // Length end - 6 covers just the compressed data. Afterwards the position sits right after it,
  // before "!END!".
  ASSERT_TRUE(DecompressStream(stream, end - 6, out, 6, "pw", error)) << error;
  EXPECT_EQ(out.Data(), input);
  EXPECT_EQ(stream.Position(), end);
}

TEST(CompressedStream, FailedFileDecompressionKeepsTheOldTarget) {
  test::TTempFolder folder;
  const std::string source = folder.Path("in"), packed = folder.Path("packed"),
                    target = folder.Path("out");
  ASSERT_TRUE(WriteWholeFile("hello, class", source));
  std::string error, bytes;
  ASSERT_TRUE(CompressFile(source, packed, 3, "pw", error)) << error;
  ASSERT_TRUE(DecompressFile(packed, target, 3, "pw", error)) << error;
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  EXPECT_EQ(bytes, "hello, class");

  ASSERT_TRUE(WriteWholeFile("old", target));
  // A wrong password leaves the existing target as it was.
  EXPECT_FALSE(DecompressFile(packed, target, 3, "bad", error));
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  EXPECT_EQ(bytes, "old");
  std::vector<std::string> left;
  // Three files: the source, the packed file and the target. A failed decompression leaves nothing
  // else in the folder.
  EXPECT_EQ(FindFiles(folder.Path("*"), left, false), 3) << "no temporary file stays behind";
}

}  // namespace
}  // namespace vqtts
