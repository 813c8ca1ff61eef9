/*
 * Checks that the memory stream and the stdio file behave the same way as byte streams. Each
 * parameterized test runs twice: once on a TMemoryStream and once on a TStdioFile created in a
 * temporary folder. Between them they cover zero fill past the end, reads mixed with writes,
 * truncation and position clamping. A separate test covers the stdio file's open modes and moving
 * an open file.
 */
#include "Common/byte_stream.h"

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

class Streams : public testing::TestWithParam<bool> {
 protected:
  // GetParam() true selects the memory stream. False creates a file in the fixture's own folder,
  // which already exists here because members are built before the constructor body runs.
  Streams() {
    if (GetParam()) {
      stream = std::make_unique<TMemoryStream>();
    } else {
      auto file = std::make_unique<TStdioFile>();
      EXPECT_TRUE(file->Open(folder.Path("s.bin"), TStdioFile::Mode::Create));
      stream = std::move(file);
    }
  }
  // Declared before stream, so the stream is destroyed before the folder.
  test::TTempFolder folder;
  std::unique_ptr<TByteStream> stream;
};

INSTANTIATE_TEST_SUITE_P(Both, Streams, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Memory" : "Stdio"; });

// Reads from offset 0 whatever the current position, sizing the buffer from Size(). The stream is
// left wherever ReadExact stops.
std::string ReadAll(TByteStream& s) {
  std::string out(static_cast<std::size_t>(s.Size()), '\0');
  s.Seek(0);
  s.ReadExact({reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
  return out;
}

// "abc" fills offsets 0 to 2, and the write at offset 5 makes the size 6, so offsets 3 and 4 must
// read back as zero bytes.
TEST_P(Streams, WritePastTheEndFillsWithZerosAndReadsSwitchWithWrites) {
  TByteStream& s = *stream;
  ASSERT_TRUE(s.WriteAll("abc"));
  ASSERT_TRUE(s.Seek(5));
  ASSERT_TRUE(s.WriteAll("x"));
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(ReadAll(s), std::string("abc\0\0x", 6));
  // Read, then write at the position reached, then read again.
  ASSERT_TRUE(s.Seek(0));
  std::uint8_t two[2];
  ASSERT_TRUE(s.ReadExact(two));
  // After two bytes are read, the position is 2, so "Z" replaces 'c'. The next one-byte read then
  // returns the zero fill at offset 3.
  ASSERT_TRUE(s.WriteAll("Z"));
  std::uint8_t one[1];
  ASSERT_TRUE(s.ReadExact(one));
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(ReadAll(s), std::string("abZ\0\0x", 6));
  EXPECT_FALSE(s.Seek(-1));
}

// Writing ten bytes leaves the position at 10. Truncating to 4 must pull it back to 4. A seek to
// 100 is accepted, but Remaining clamps to 0 instead of -96 and Read returns zero bytes.
TEST_P(Streams, TruncateClampsThePositionAndRemainingNeverGoesNegative) {
  TByteStream& s = *stream;
  ASSERT_TRUE(s.WriteAll("0123456789"));
  EXPECT_EQ(s.Remaining(), 0);
  ASSERT_TRUE(s.Truncate(4));
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Position(), 4);
  ASSERT_TRUE(s.Seek(1));
  EXPECT_EQ(s.Remaining(), 3);
  ASSERT_TRUE(s.Seek(100));
  EXPECT_EQ(s.Remaining(), 0);
  std::uint8_t byte[1];
  EXPECT_EQ(s.Read(byte), 0u);
  EXPECT_EQ(ReadAll(s), "0123");
}

// Read and ReadWrite modes refuse a file that does not exist, while Create makes it. A file opened
// with Read refuses writes. ReadWrite plus SeekToEnd appends, and after a move only the target is
// open.
TEST(StdioFile, OpenModes) {
  test::TTempFolder folder;
  const std::string path = folder.Path("f");
  TStdioFile file;
  EXPECT_FALSE(file.Open(path, TStdioFile::Mode::Read));
  EXPECT_FALSE(file.Open(path, TStdioFile::Mode::ReadWrite));
  ASSERT_TRUE(file.Open(path, TStdioFile::Mode::Create));
  ASSERT_TRUE(file.WriteAll("content"));
  ASSERT_TRUE(file.Close());
  ASSERT_TRUE(file.Open(path, TStdioFile::Mode::Read));
  EXPECT_EQ(file.Size(), 7);
  EXPECT_FALSE(file.WriteAll("x"));
  file.Close();
  ASSERT_TRUE(file.Open(path, TStdioFile::Mode::ReadWrite));
  ASSERT_TRUE(file.SeekToEnd());
  ASSERT_TRUE(file.WriteAll("!"));
  TStdioFile moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(moved.Close());
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "content!");
}

}  // namespace
}  // namespace vqtts
