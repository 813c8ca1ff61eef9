/*
 * Tests a typed binary encoding: each value is a one-letter type byte followed by its payload in
 * little-endian order, and a position advances only when a read succeeds. Readers return Ok,
 * Incomplete when the buffer ends too soon, or Malformed when the bytes cannot be that value; a
 * failure leaves the position and, where checked, the output as they were. Further tests cover a
 * header made of a two-byte tag and four typed fields, and the names and texts of compression
 * levels.
 */
#include "Common/typed_value.h"

#include <gtest/gtest.h>

namespace vqtts {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(TypedValue, WritesTheExactBytes) {
  std::string out;
  WriteText(out, "");
  // Text is the letter 'I', a four-byte length, the bytes and a terminating zero: "" takes 6
  // bytes, "abc" 9.
  EXPECT_EQ(out, Bytes({0x49, 0, 0, 0, 0, 0}));
  out.clear();
  WriteText(out, "abc");
  EXPECT_EQ(out, Bytes({0x49, 3, 0, 0, 0, 'a', 'b', 'c', 0}));
  out.clear();
  WriteInt(out, -2);
  WriteChar(out, 7);
  WriteBool(out, true);
  WriteFloat(out, 1.0f);
  WriteDouble(out, 2.0);
  // -2 comes out as FE FF FF FF, and 1.0f and 2.0 as their IEEE bytes with the lowest first.
  EXPECT_EQ(out, Bytes({'I', 0xFE, 0xFF, 0xFF, 0xFF, 'C', 7, 'B', 1, 'F', 0, 0, 0x80, 0x3F, 'D', 0,
                        0, 0, 0, 0, 0, 0, 0x40}));
}

TEST(TypedValue, ReadsBackEveryType) {
  std::string buffer;
  WriteTag(buffer, "XY");
  WriteInt(buffer, 123456);
  WriteChar(buffer, 200);
  WriteBool(buffer, false);
  WriteFloat(buffer, 2.5f);
  WriteDouble(buffer, -0.125);
  // An embedded zero byte survives, since the length is stored rather than found by scanning.
  WriteText(buffer, std::string("a\0b", 3));
  std::size_t pos = 0;
  std::int32_t i = 0;
  std::uint8_t c = 0;
  bool b = true;
  float f = 0;
  double d = 0;
  std::string t;
  ASSERT_EQ(ReadTag(buffer, pos, "XY"), DecodeStatus::Ok);
  ASSERT_EQ(ReadInt(buffer, pos, i), DecodeStatus::Ok);
  ASSERT_EQ(ReadChar(buffer, pos, c), DecodeStatus::Ok);
  ASSERT_EQ(ReadBool(buffer, pos, b), DecodeStatus::Ok);
  ASSERT_EQ(ReadFloat(buffer, pos, f), DecodeStatus::Ok);
  ASSERT_EQ(ReadDouble(buffer, pos, d), DecodeStatus::Ok);
  ASSERT_EQ(ReadText(buffer, pos, t), DecodeStatus::Ok);
  // The position ends exactly at the buffer's end, so no reader skipped or overran a byte.
  EXPECT_EQ(pos, buffer.size());
  EXPECT_EQ(i, 123456);
  EXPECT_EQ(c, 200);
  EXPECT_FALSE(b);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(d, -0.125);
  EXPECT_EQ(t, std::string("a\0b", 3));
}

TEST(TypedValue, AnyNonZeroBoolByteIsTrue) {
  std::size_t pos = 0;
  bool value = false;
  // 0x7F is read as true, not refused as out of range.
  EXPECT_EQ(ReadBool(Bytes({'B', 0x7F}), pos, value), DecodeStatus::Ok);
  EXPECT_TRUE(value);
}

struct ReadCase {
  const char* name;
  std::string buffer;
  std::size_t start;
  DecodeStatus expected;
};

// Every reader failure leaves the position where it was.
TEST(TypedValue, ReadOutcomesTable) {
  // A negative length is Malformed, while the largest positive length is only Incomplete, since
  // the bytes might still come. A wrong terminator is Malformed; any cut is Incomplete.
  const ReadCase textCases[] = {
      {"length 3 without terminator", Bytes({'I', 3, 0, 0, 0, 'a', 'b', 'c', 'x'}), 0, DecodeStatus::Malformed},
      {"cut after two bytes", Bytes({'I', 3, 0, 0, 0, 'a', 'b'}), 0, DecodeStatus::Incomplete},
      {"cut before the terminator", Bytes({'I', 3, 0, 0, 0, 'a', 'b', 'c'}), 0, DecodeStatus::Incomplete},
      {"cut inside the length", Bytes({'I', 3, 0}), 0, DecodeStatus::Incomplete},
      {"empty buffer", "", 0, DecodeStatus::Incomplete},
      {"negative length", Bytes({'I', 0xFF, 0xFF, 0xFF, 0xFF, 0}), 0, DecodeStatus::Malformed},
      {"huge length", Bytes({'I', 0xFF, 0xFF, 0xFF, 0x7F, 0}), 0, DecodeStatus::Incomplete},
      {"wrong letter", Bytes({'C', 3, 0, 0, 0}), 0, DecodeStatus::Malformed},
      {"position at the end", Bytes({'I', 0, 0, 0, 0, 0}), 6, DecodeStatus::Incomplete},
  };
  for (const ReadCase& c : textCases) {
    std::size_t pos = c.start;
    std::string text = "unchanged";
    EXPECT_EQ(ReadText(c.buffer, pos, text), c.expected) << c.name;
    EXPECT_EQ(pos, c.start) << c.name;
    EXPECT_EQ(text, "unchanged") << c.name;
  }

  const ReadCase charCases[] = {
      {"C where I stands", Bytes({'I', 1, 0, 0, 0}), 0, DecodeStatus::Malformed},
      {"no byte", "", 0, DecodeStatus::Incomplete},
      {"letter only", Bytes({'C'}), 0, DecodeStatus::Incomplete},
  };
  for (const ReadCase& c : charCases) {
    std::size_t pos = c.start;
    std::uint8_t value = 42;
    EXPECT_EQ(ReadChar(c.buffer, pos, value), c.expected) << c.name;
    EXPECT_EQ(pos, c.start) << c.name;
    EXPECT_EQ(value, 42) << c.name;
  }

  std::size_t pos = 0;
  std::int32_t i = 0;
  EXPECT_EQ(ReadInt(Bytes({'I', 1, 2}), pos, i), DecodeStatus::Incomplete);
  float f = 0;
  // The letter is checked before length: five bytes are enough for a float, so the 'D' makes it
  // Malformed.
  EXPECT_EQ(ReadFloat(Bytes({'D', 0, 0, 0, 0}), pos, f), DecodeStatus::Malformed);
  double d = 0;
  // The same bytes are too short for a double, so this is Incomplete.
  EXPECT_EQ(ReadDouble(Bytes({'D', 0, 0, 0, 0}), pos, d), DecodeStatus::Incomplete);
  // None of the three failing reads moved the shared position.
  EXPECT_EQ(pos, 0u);
}

TEST(TypedValue, TagOutcomes) {
  // A buffer that matches the tag so far but ends is Incomplete; any differing byte is Malformed,
  // even in a short buffer.
  const ReadCase cases[] = {
      {"whole tag", "CHxyz", 0, DecodeStatus::Ok},
      {"nothing", "", 0, DecodeStatus::Incomplete},
      {"beginning of the tag", "C", 0, DecodeStatus::Incomplete},
      {"other bytes", "CX", 0, DecodeStatus::Malformed},
      {"short and different", "X", 0, DecodeStatus::Malformed},
  };
  for (const ReadCase& c : cases) {
    std::size_t pos = 0;
    EXPECT_EQ(ReadTag(c.buffer, pos, "CH"), c.expected) << c.name;
    EXPECT_EQ(pos, c.expected == DecodeStatus::Ok ? 2u : 0u) << c.name;
  }
}

TEST(CompHead, WritesTheTwentyThreeBytesOfTheExample) {
  CompHead_Struct head;
  head.OriginalSize = 10;
  head.Level = 4;
  head.CompressedSize = 7;
  const std::string bytes = WriteCompHead(head);
  // 23 bytes: tag, OriginalSize, Level, Password as an empty text of 6 bytes, then CompressedSize.
  EXPECT_EQ(bytes, Bytes({'C', 'H', 0x49, 0x0A, 0, 0, 0, 0x49, 4, 0, 0, 0, 0x49, 0, 0, 0, 0, 0, 0x49,
                          7, 0, 0, 0}));
  std::size_t pos = 0;
  CompHead_Struct read;
  ASSERT_EQ(ReadCompHead(bytes, pos, read), DecodeStatus::Ok);
  EXPECT_EQ(read, head);
  EXPECT_EQ(pos, 23u);
}

TEST(CompHead, AFailureInsideRestoresThePositionToTheTag) {
  CompHead_Struct head;
  head.Password = "secret";
  // The prefix makes the read start at 2, so restoring to 2 shows the position goes back to the
  // tag, not to zero.
  std::string bytes = "xx" + WriteCompHead(head);
  // Cutting two bytes leaves the last int field short.
  std::string cut = bytes.substr(0, bytes.size() - 2);
  std::size_t pos = 2;
  CompHead_Struct read;
  read.Level = 9;
  EXPECT_EQ(ReadCompHead(cut, pos, read), DecodeStatus::Incomplete);
  EXPECT_EQ(pos, 2u);
  // Level keeps 9, so a failed read does not write the fields it had already read.
  EXPECT_EQ(read.Level, 9);
  bytes[2 + 2 + 5] = 'C';  // the level's letter
  // Index 9 is 2 bytes of prefix, 2 of tag and the 5-byte OriginalSize field.
  EXPECT_EQ(ReadCompHead(bytes, pos, read), DecodeStatus::Malformed);
  EXPECT_EQ(pos, 2u);
}

TEST(CompHead, LevelNamesAndTexts) {
  EXPECT_EQ(CompressionLevelName(0), "eclNone");
  EXPECT_EQ(CompressionLevelName(4), "bzipFastest");
  EXPECT_EQ(CompressionLevelName(9), "ppmMax");
  // Levels 10 and -1 give an empty name rather than failing.
  EXPECT_EQ(CompressionLevelName(10), "");
  EXPECT_EQ(CompressionLevelName(-1), "");
  EXPECT_EQ(CompressionLevelDescription(0),
            "There is no compression and encryption. This mode is same as a TFileStream.");
  EXPECT_EQ(CompressionLevelDescription(2), "ZLIB algorithm, normal compresssion");
}

}  // namespace
}  // namespace vqtts
