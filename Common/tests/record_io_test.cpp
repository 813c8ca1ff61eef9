/*
 * Tests the record serialisation primitives over a memory stream and over a temporary stdio file.
 * It covers tagged integers and times, the 44-byte cipher header, and file strings enciphered with
 * a pass-phrase key. It also covers record strings stored plain, XORed or block enciphered, end
 * marks, file heads and the version trailer at the end of a file. Values are written then read
 * back in the same order, and failure cases check that truncated or hostile input fails and where
 * readers leave the stream. The last tests save real files through SaveFileWithTrailer, checking
 * save counts, failed saves and error text.
 */
#include "Common/record_io.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "Common/byte_order.h"
#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

enum class SinkKind { Memory, Stdio };

std::unique_ptr<TByteStream> MakeSink(SinkKind kind) {
  if (kind == SinkKind::Memory) return std::make_unique<TMemoryStream>();
  // std::tmpfile gives an unnamed temporary file that the C library removes when it is closed.
  return std::make_unique<TStdioFile>(std::tmpfile(), true);
}

std::string AllBytes(TByteStream& stream) {
  // The position is restored afterwards so a test can go on writing or reading where it was.
  const std::int64_t keep = stream.Position();
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  stream.Seek(0);
  stream.ReadExact({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  stream.Seek(keep);
  return bytes;
}

// An ASSERT failure only leaves Put; the calling test continues with the failure recorded.
void Put(TByteStream& stream, std::string_view bytes) { ASSERT_TRUE(stream.WriteAll(bytes)); }

class Primitives : public testing::TestWithParam<SinkKind> {
 protected:
  // Built from the test parameter before each test body runs.
  std::unique_ptr<TByteStream> sink = MakeSink(GetParam());
};

INSTANTIATE_TEST_SUITE_P(BothSinks, Primitives, testing::Values(SinkKind::Memory, SinkKind::Stdio),
                         [](const auto& info) {
                           return info.param == SinkKind::Memory ? "Memory" : "Stdio";
                         });

TEST_P(Primitives, EveryPrimitiveRoundTrips) {
  TByteStream& s = *sink;
  EnCryptHead_Struct container;
  container.KeyBytes = RandomKeyBytes();
  container.Mode = kRecordBlock;
  const RecordCipher_Struct blockCipher = MakeRecordCipher(container, "PassWord");
  // Same key as the block cipher, only the mode differs, so the XOR record still reads back with
  // the key rebuilt from the header.
  const RecordCipher_Struct xorCipher{kRecordXor, blockCipher.Key};
  FileCommonHead_Struct head("VQTTS***********", 1.0f);
  head.HeadTextA = "head A";
  const std::string chinese = "\xD6\xD0\xCE\xC4";  // GBK bytes

  // The reads below must follow this exact order, since each reader expects its own item at the
  // current position.
  ASSERT_TRUE(WriteTaggedInt(s, -5));
  ASSERT_TRUE(WriteTaggedDword(s, 70000));
  ASSERT_TRUE(WriteTaggedTime(s, 46000.75));
  ASSERT_TRUE(WriteEnCryptHead(s, container));
  ASSERT_TRUE(WriteFileString(s, "plain", false, "PassWord"));
  ASSERT_TRUE(WriteFileString(s, chinese, true, "PassWord"));
  ASSERT_TRUE(WriteFileString(s, "", true, "PassWord"));
  // An empty pass phrase is still accepted for an enciphered string.
  ASSERT_TRUE(WriteFileString(s, "no pass phrase", true, ""));
  ASSERT_TRUE(WriteRecordString(s, "plain record", false, blockCipher));
  ASSERT_TRUE(WriteRecordString(s, "xor record, longer than eight", true, xorCipher));
  ASSERT_TRUE(WriteRecordString(s, "block record", true, blockCipher));
  ASSERT_TRUE(WriteEndMark(s));
  ASSERT_TRUE(WriteFileHead(s, head, true, true, "PassWord"));
  ASSERT_TRUE(WriteEndMark(s));

  ASSERT_TRUE(s.Seek(0));
  std::int32_t i = 0, dword = 0;
  TDateTime time = 0;
  EnCryptHead_Struct readHead;
  std::string text;
  ASSERT_TRUE(ReadTaggedInt(s, i));
  EXPECT_EQ(i, -5);
  ASSERT_TRUE(ReadTaggedDword(s, dword));
  EXPECT_EQ(dword, 70000);
  ASSERT_TRUE(ReadTaggedTime(s, time));
  EXPECT_EQ(time, 46000.75);
  ASSERT_TRUE(ReadEnCryptHead(s, readHead));
  EXPECT_EQ(readHead.KeyBytes, container.KeyBytes);
  EXPECT_EQ(readHead.Mode, kRecordBlock);
  // The header read back, with the same pass phrase, must rebuild the key used for blockCipher.
  const RecordCipher_Struct readCipher = MakeRecordCipher(readHead, "PassWord");
  ASSERT_TRUE(ReadFileString(s, text, false, "PassWord"));
  EXPECT_EQ(text, "plain");
  ASSERT_TRUE(ReadFileString(s, text, true, "PassWord"));
  EXPECT_EQ(text, chinese);
  ASSERT_TRUE(ReadFileString(s, text, true, "PassWord"));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(ReadFileString(s, text, true, "PassWord"));
  EXPECT_EQ(text, "no pass phrase");
  ASSERT_TRUE(ReadRecordString(s, text, readCipher));
  EXPECT_EQ(text, "plain record");
  // Although readCipher is in block mode, the XOR record reads back, so each record's stored mode
  // decides how it is deciphered.
  ASSERT_TRUE(ReadRecordString(s, text, readCipher));
  EXPECT_EQ(text, "xor record, longer than eight");
  ASSERT_TRUE(ReadRecordString(s, text, readCipher));
  EXPECT_EQ(text, "block record");
  // Moves the position just past the end mark written after the records.
  ASSERT_TRUE(SeekEndMark(s));
  FileCommonHead_Struct readFileHead("VQTTS***********", 1.0f);
  ASSERT_TRUE(ReadFileHead(s, readFileHead, true, "PassWord"));
  EXPECT_EQ(readFileHead.HeadTextA, "head A");
  // HeadTextB was never set, so it reads back empty.
  EXPECT_EQ(readFileHead.HeadTextB, "");
  EXPECT_EQ(readFileHead.Created, head.Created);
  EXPECT_EQ(readFileHead.StoredVersion, 1.0f);
  ASSERT_TRUE(SeekEndMark(s));
  // The second end mark is the last thing in the stream.
  EXPECT_EQ(s.Position(), s.Size());
}

TEST_P(Primitives, DeterministicPrimitivesWriteTheSameBytesToEitherSink) {
  auto other = MakeSink(GetParam() == SinkKind::Memory ? SinkKind::Stdio : SinkKind::Memory);
  // A fixed key makes every primitive here produce the same bytes on each write, so the two sinks
  // can be compared byte for byte.
  const RecordCipher_Struct cipher{kRecordBlock, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (TByteStream* s : {sink.get(), other.get()}) {
    ASSERT_TRUE(WriteTaggedInt(*s, 1));
    ASSERT_TRUE(WriteRecordString(*s, "abc", true, cipher));
    ASSERT_TRUE(WriteFileString(*s, "abc", false, ""));
    ASSERT_TRUE(WriteEndMark(*s));
  }
  EXPECT_EQ(AllBytes(*sink), AllBytes(*other));
  // The tagged int takes 5 bytes (a tag byte and four value bytes). The block record of "abc"
  // takes 20 (three int32 fields plus one 8-byte block), the plain file string 4, and the end mark
  // "!END!" 5.
  EXPECT_EQ(AllBytes(*sink).size(), 5u + 20u + 4u + 5u);
}

TEST_P(Primitives, TaggedReaderFacingAnotherTagConsumesOnlyThatByte) {
  ASSERT_TRUE(WriteTaggedDword(*sink, 9));
  sink->Seek(0);
  std::int32_t value = 77;
  // Facing a dword tag, the int reader fails after taking only the tag byte and leaves the value
  // unchanged.
  EXPECT_FALSE(ReadTaggedInt(*sink, value));
  EXPECT_EQ(sink->Position(), 1);
  EXPECT_EQ(value, 77);
  sink->Seek(0);
  TDateTime time = 0;
  EXPECT_FALSE(ReadTaggedTime(*sink, time));
  EXPECT_EQ(sink->Position(), 1);
}

TEST_P(Primitives, TruncatedInputFails) {
  struct Case {
    const char* name;
    std::function<void(TByteStream&)> write;
    // Each keep is below the full size, which the ASSERT_GT below checks, so every read meets a
    // cut inside its data.
    std::size_t keep;  // bytes left after cutting
    std::function<bool(TByteStream&)> read;
  };
  const RecordCipher_Struct cipher{kRecordBlock, {}};
  std::string text;
  std::int32_t number = 0;
  FileCommonHead_Struct head("ECLCOMPFILE*****", 1.1f);
  const Case cases[] = {
      {"tagged int", [](auto& s) { WriteTaggedInt(s, 3); }, 3,
       [&](auto& s) { return ReadTaggedInt(s, number); }},
      {"enciphered file string", [](auto& s) { WriteFileString(s, "hello", true, "k"); }, 48,
       [&](auto& s) { return ReadFileString(s, text, true, "k"); }},
      {"plain file string", [](auto& s) { WriteFileString(s, "hello", false, ""); }, 5,
       [&](auto& s) { return ReadFileString(s, text, false, ""); }},
      {"block record string", [&](auto& s) { WriteRecordString(s, "hello", true, cipher); }, 15,
       [&](auto& s) { return ReadRecordString(s, text, cipher); }},
      {"plain record string", [&](auto& s) { WriteRecordString(s, "hello", false, cipher); }, 12,
       [&](auto& s) { return ReadRecordString(s, text, cipher); }},
      {"file head", [&](auto& s) { WriteFileHead(s, head, true, true, "k"); }, 60,
       [&](auto& s) { return ReadFileHead(s, head, true, "k"); }},
      {"cipher header", [](auto& s) { WriteEnCryptHead(s, EnCryptHead_Struct{}); }, 43,
       [](auto& s) {
         EnCryptHead_Struct h;
         return ReadEnCryptHead(s, h);
       }},
  };
  for (const Case& c : cases) {
    // A fresh sink per case keeps one case's leftovers from affecting the next.
    auto s = MakeSink(GetParam());
    c.write(*s);
    ASSERT_GT(s->Size(), static_cast<std::int64_t>(c.keep)) << c.name;
    s->Truncate(static_cast<std::int64_t>(c.keep));
    s->Seek(0);
    EXPECT_FALSE(c.read(*s)) << c.name;
  }
}

TEST_P(Primitives, HostileLengthsFailWithoutReadingPastTheData) {
  // A record string claiming 2 GB, and a file string whose header claims 2 GB of cipher bytes.
  std::string bytes;
  // The second field claims 0x7FFFFFFF bytes while only three follow, so the reader must fail
  // rather than trust the length.
  AppendLE<std::int32_t>(bytes, -1);
  AppendLE<std::int32_t>(bytes, 0x7FFFFFFF);
  bytes += "abc";
  Put(*sink, bytes);
  sink->Seek(0);
  std::string text;
  EXPECT_FALSE(ReadRecordString(*sink, text, RecordCipher_Struct{}));

  EnCryptHead_Struct head;
  // The header claims 0x7FFFFFFF cipher bytes and only 8 follow.
  head.CipherLength = 0x7FFFFFFF;
  head.PlainLength = 3;
  auto s2 = MakeSink(GetParam());
  WriteEnCryptHead(*s2, head);
  Put(*s2, "12345678");
  s2->Seek(0);
  EXPECT_FALSE(ReadFileString(*s2, text, true, "pass"));

  // Negative lengths and an unknown mode.
  for (const auto& [mode, length] : {std::pair{0, -4}, std::pair{2, 4}}) {
    auto s3 = MakeSink(GetParam());
    std::string record;
    AppendLE<std::int32_t>(record, mode);
    AppendLE<std::int32_t>(record, length);
    record += "abcd";
    Put(*s3, record);
    s3->Seek(0);
    EXPECT_FALSE(ReadRecordString(*s3, text, RecordCipher_Struct{})) << mode << " " << length;
  }
}

TEST_P(Primitives, EncipheredReaderAcceptsAnUnencipheredText) {
  ASSERT_TRUE(WriteFileString(*sink, "written plain", false, "PassWord"));
  ASSERT_TRUE(WriteFileString(*sink, "x", false, "PassWord"));
  sink->Seek(0);
  std::string text;
  // The reader set for enciphered text still returns text written plain, and stops at the start of
  // the next string.
  ASSERT_TRUE(ReadFileString(*sink, text, true, "PassWord"));
  EXPECT_EQ(text, "written plain");
  ASSERT_TRUE(ReadFileString(*sink, text, true, "PassWord"));
  EXPECT_EQ(text, "x");
}

TEST_P(Primitives, EmptyEncipheredTextIsTheHeaderAlone) {
  ASSERT_TRUE(WriteFileString(*sink, "", true, "PassWord"));
  // An empty text writes only the 44-byte header, with a 16-byte tag at the start and zero in both
  // int32 fields at offsets 32 and 36.
  EXPECT_EQ(sink->Size(), 44);
  const std::string bytes = AllBytes(*sink);
  EXPECT_EQ(bytes.substr(0, 16), kEnCryptTag11);
  EXPECT_EQ(LoadLE<std::int32_t>(bytes.data() + 32), 0);
  EXPECT_EQ(LoadLE<std::int32_t>(bytes.data() + 36), 0);
  sink->Seek(0);
  std::string text = "x";
  ASSERT_TRUE(ReadFileString(*sink, text, true, "PassWord"));
  EXPECT_EQ(text, "");
}

TEST_P(Primitives, EncipheredFileStringLayout) {
  ASSERT_TRUE(WriteFileString(*sink, "listening", true, "abc"));
  const std::string bytes = AllBytes(*sink);
  // Nine plain bytes pad to 16 cipher bytes after the 44-byte header.
  ASSERT_EQ(bytes.size(), 44u + 16u);
  const EnCryptHead_Struct head = EnCryptHead_Struct::Decode(
      std::span<const std::uint8_t, 44>(reinterpret_cast<const std::uint8_t*>(bytes.data()), 44));
  EXPECT_EQ(head.TagText(), kEnCryptTag11);
  EXPECT_EQ(head.Mode, 0);
  EXPECT_EQ(head.CipherLength, 16);
  EXPECT_EQ(head.PlainLength, 9);
  // The stored key bytes after the three pass-phrase bytes are zero, as the key tests require.
  for (std::size_t i = 3; i < 8; ++i) EXPECT_EQ(head.KeyBytes[i], 0);
  // Deciphering by hand with the working key gives the text.
  const CipherKey key = FileStringReadKey(head.KeyBytes, true, "abc");
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(BlockDecipher(key, AsBytes(std::string_view(bytes).substr(44)), plain));
  // Only the first PlainLength bytes are text; the 7 padding bytes are dropped.
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 9), "listening");
}

TEST_P(Primitives, VersionTenHeaderKeyIsTheStoredBytes) {
  EnCryptHead_Struct head;
  std::copy(kEnCryptTag10.begin(), kEnCryptTag10.end(), head.Tag.begin());
  head.KeyBytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::vector<std::uint8_t> enciphered;
  // The header with the older tag enciphers with the stored bytes themselves, so any pass phrase
  // reads it.
  ASSERT_TRUE(BlockEncipher(head.KeyBytes, AsBytes("old file"), enciphered));
  head.CipherLength = 8;
  head.PlainLength = 8;
  head.Terminator = 'x';  // byte 16 is not significant when reading
  ASSERT_TRUE(WriteEnCryptHead(*sink, head));
  ASSERT_TRUE(sink->WriteAll(enciphered));
  sink->Seek(0);
  std::string text;
  ASSERT_TRUE(ReadFileString(*sink, text, true, "whatever"));
  EXPECT_EQ(text, "old file");
}

TEST_P(Primitives, PlainLengthBeyondTheDecipheredBytesFails) {
  EnCryptHead_Struct head;
  std::vector<std::uint8_t> enciphered;
  ASSERT_TRUE(BlockEncipher(head.KeyBytes, AsBytes("12345678"), enciphered));
  head.CipherLength = 8;
  // A PlainLength of 9 exceeds the 8 deciphered bytes, so the read must fail.
  head.PlainLength = 9;
  WriteEnCryptHead(*sink, head);
  sink->WriteAll(enciphered);
  sink->Seek(0);
  std::string text;
  EXPECT_FALSE(ReadFileString(*sink, text, true, "pass"));
}

TEST_P(Primitives, RecordStringSizes) {
  const RecordCipher_Struct block{kRecordBlock, {1, 2, 3, 4, 5, 6, 7, 8}};
  const RecordCipher_Struct xorMode{kRecordXor, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (const auto& cipher : {block, xorMode}) {
    for (const bool encipher : {false, true}) {
      auto s = MakeSink(GetParam());
      ASSERT_TRUE(WriteRecordString(*s, "", encipher, cipher));
      // An empty text writes just the 8-byte header in every mode, enciphered or not.
      EXPECT_EQ(s->Size(), 8);
    }
  }
  ASSERT_TRUE(WriteRecordString(*sink, "abc", true, block));
  const std::string bytes = AllBytes(*sink);
  ASSERT_EQ(bytes.size(), 20u);
  // Block record layout: mode 1, plain length 3, cipher length 8, then one 8-byte block, giving 20
  // bytes.
  EXPECT_EQ(LoadLE<std::int32_t>(bytes.data()), 1);
  EXPECT_EQ(LoadLE<std::int32_t>(bytes.data() + 4), 3);
  EXPECT_EQ(LoadLE<std::int32_t>(bytes.data() + 8), 8);

  auto x = MakeSink(GetParam());
  // The key is {1..8}, so XOR turns bytes 1 to 8 into zeros, and byte 9 wraps to key[0], giving 9
  // ^ 1 = 8. XOR adds no padding and no cipher-length field.
  ASSERT_TRUE(WriteRecordString(*x, "\x01\x02\x03\x04\x05\x06\x07\x08\x09", true, xorMode));
  EXPECT_EQ(AllBytes(*x).substr(8), std::string(8, '\0') + "\x08");
}

TEST_P(Primitives, SeekEndMarkSkipsWhatItDoesNotKnow) {
  // "!EN" and "!END?" are partial marks and are passed over. The full "!END!" spans offsets 11 to
  // 15, so the position lands on 16.
  Put(*sink, "ab!EN!END?!!END!tail");
  sink->Seek(0);
  ASSERT_TRUE(SeekEndMark(*sink));
  EXPECT_EQ(sink->Position(), 16);
  sink->Seek(17);
  // No mark starts after offset 17, so the call fails and the position goes back to 17.
  EXPECT_FALSE(SeekEndMark(*sink));
  EXPECT_EQ(sink->Position(), 17);
}

TEST_P(Primitives, SeekEndMarkFindsAMarkAcrossReadChunks) {
  // Runs of '!' of 4093 to 4096 bytes place the mark at each possible offset around 4096, and 9000
  // places it past a second such boundary. The position must end right after the mark, at before +
  // 5.
  for (const std::size_t before : {4093u, 4094u, 4095u, 4096u, 9000u}) {
    auto s = MakeSink(GetParam());
    Put(*s, std::string(before, '!') + "!END!x");
    s->Seek(0);
    ASSERT_TRUE(SeekEndMark(*s)) << before;
    EXPECT_EQ(s->Position(), static_cast<std::int64_t>(before + 5)) << before;
  }
}

TEST_P(Primitives, FileHeadTagMustMatchExactly) {
  FileCommonHead_Struct written("VQTTS***********", 1.0f);
  ASSERT_TRUE(WriteFileHead(*sink, written, true, true, "PassWord"));
  // A different case, a 15-character tag and a different name are all refused.
  for (const char* tag : {"vqtts***********", "VQTTS**********", "ECLCOMPFILE*****"}) {
    FileCommonHead_Struct other(tag, 1.0f);
    sink->Seek(0);
    EXPECT_FALSE(ReadFileHead(*sink, other, true, "PassWord")) << tag;
  }
}

TEST_P(Primitives, FileHeadLayout) {
  FileCommonHead_Struct head("UPDATEPROG******", 1.0f);
  head.StoredVersion = 0.5f;
  head.Created = 45000.5;
  // Without the stamping flag or strings, the head is the 16-byte tag, the float version, two zero
  // bytes and the double creation time.
  ASSERT_TRUE(WriteFileHead(*sink, head, false, false, ""));
  std::string expected = "UPDATEPROG******";
  AppendLE(expected, 0.5f);
  expected += std::string("\0\0", 2);
  AppendLE(expected, 45000.5);
  EXPECT_EQ(AllBytes(*sink), expected);
  auto again = MakeSink(GetParam());
  ASSERT_TRUE(WriteFileHead(*again, head, true, false, ""));
  // With the third argument true, writing replaces StoredVersion with the version given to the
  // constructor.
  EXPECT_EQ(head.StoredVersion, 1.0f);
}

// ---- the version trailer ----

TEST_P(Primitives, TrailerLayout) {
  Put(*sink, "payload");
  DataFileVersion_Struct info;
  info.Version = 2.0f;
  info.SaveCount = 3;
  info.LastSaved = 46000.25;
  info.Reserved1 = 7;
  ASSERT_TRUE(WriteVersionTrailer(*sink, info, true));
  const std::string bytes = AllBytes(*sink);
  // The trailer is 57 bytes: tag, version, save count, last-saved time, two int32 fields, "!END!",
  // then a 12-byte tail.
  ASSERT_EQ(bytes.size(), 7u + kVersionTrailerSize);
  const char* t = bytes.data() + 7;
  EXPECT_EQ(std::string_view(t, 16), "DfVersion*******");
  EXPECT_EQ(LoadLE<float>(t + 16), 2.0f);
  EXPECT_EQ(LoadLE<std::int32_t>(t + 20), 3);
  EXPECT_EQ(LoadLE<double>(t + 24), 46000.25);
  EXPECT_EQ(LoadLE<std::int32_t>(t + 32), 7);
  EXPECT_EQ(LoadLE<std::int32_t>(t + 36), 0);
  EXPECT_EQ(std::string_view(t + 40, 5), "!END!");
  EXPECT_EQ(std::string_view(t + 45, 8), std::string_view("DFVER\0\0\0", 8));
  // The tail's int32 is 45, the number of trailer bytes before the tail, which is how the reader
  // finds the trailer's start from the end of the file.
  EXPECT_EQ(LoadLE<std::int32_t>(t + 53), 45);
}

TEST_P(Primitives, TrailerWrittenTwiceIsOneTrailer) {
  Put(*sink, "payload bytes");
  DataFileVersion_Struct info;
  info.SaveCount = 1;
  ASSERT_TRUE(WriteVersionTrailer(*sink, info, true));
  info.SaveCount = 2;
  // The second write replaces the first trailer instead of appending one, so the size stays 13 +
  // 57.
  ASSERT_TRUE(WriteVersionTrailer(*sink, info, true));
  EXPECT_EQ(sink->Size(), 13 + 57);
  DataFileVersion_Struct read;
  // The read is position-independent. It returns the payload length 13 and leaves the position
  // after the trailer's end mark, at 13 + 45.
  sink->Seek(4);
  EXPECT_EQ(ReadVersionTrailer(*sink, read), 13);
  EXPECT_EQ(read.SaveCount, 2);
  EXPECT_EQ(sink->Position(), 13 + 45);
  EXPECT_EQ(AllBytes(*sink).substr(0, 13), "payload bytes");
}

TEST_P(Primitives, NoTrailerGivesMinusOneAndKeepsThePosition) {
  // The tail's offset of 5 points before the start of a 14-byte input.
  const std::string tailOnly = std::string("DFVER\0\0\0", 8) + std::string("\x05\0\0\0", 4);
  const std::string inputs[] = {
      "",
      "short",
      "a payload that is long enough to hold a trailer but has none at all",
      "xx" + tailOnly,                                      // tail pointing at garbage
      std::string(40, 'x') + std::string("DFVER\0\0\0", 8) + std::string("\xFF\xFF\xFF\x7F", 4),
      std::string(40, 'x') + std::string("DFVER\0\0\0", 8) + std::string("\xF0\xFF\xFF\xFF", 4),
  };
  for (const std::string& input : inputs) {
    auto s = MakeSink(GetParam());
    Put(*s, input);
    s->Seek(input.size() / 2);
    DataFileVersion_Struct info;
    info.SaveCount = 99;
    // In every case the reader returns -1 and leaves both the position and the passed-in struct
    // unchanged.
    EXPECT_EQ(ReadVersionTrailer(*s, info), -1) << input.size();
    EXPECT_EQ(s->Position(), static_cast<std::int64_t>(input.size() / 2));
    EXPECT_EQ(info.SaveCount, 99);
  }
}

TEST_P(Primitives, TrailerTailIsMatchedIgnoringCase) {
  DataFileVersion_Struct info;
  info.SaveCount = 4;
  ASSERT_TRUE(WriteVersionTrailer(*sink, info, true));
  // Size minus 12 is the start of the tail, so "DFVER" becomes "dfVer". The trailer is still
  // found, at offset 0, since there is no payload.
  sink->Seek(sink->Size() - 12);
  Put(*sink, "dfVer");
  DataFileVersion_Struct read;
  EXPECT_EQ(ReadVersionTrailer(*sink, read), 0);
  EXPECT_EQ(read.SaveCount, 4);
}

// ---- files ----

TEST(TrailerFiles, SaveWithTrailerCountsSavesAndTakesOverALargerCount) {
  test::TTempFolder folder;
  const std::string path = folder.Path("doc.vqtts");
  DataFileVersion_Struct info;
  auto payload = [](std::string_view text) {
    // The writer fills the payload. SaveFileWithTrailer adds the trailer and updates info.
    return [text](TByteStream& s) { return s.WriteAll(text); };
  };
  ASSERT_TRUE(SaveFileWithTrailer(path, info, payload("first")));
  ASSERT_TRUE(SaveFileWithTrailer(path, info, payload("second")));
  EXPECT_EQ(info.SaveCount, 2);
  DataFileVersion_Struct onDisk;
  ASSERT_TRUE(ReadVersionOfFile(path, onDisk));
  EXPECT_EQ(onDisk.SaveCount, 2);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes.substr(0, 6), "second");
  // The file holds only the latest payload followed by one trailer.
  EXPECT_EQ(bytes.size(), 6 + kVersionTrailerSize);

  // Another copy of the program saved the file meanwhile: its larger count is taken over.
  onDisk.SaveCount = 10;
  // The file's count is now 10 while info still holds 2. The next save gives 11, one above the
  // larger count.
  ASSERT_TRUE(WriteVersionToFile(path, onDisk, true));
  ASSERT_TRUE(SaveFileWithTrailer(path, info, payload("third")));
  EXPECT_EQ(info.SaveCount, 11);
}

TEST(TrailerFiles, AFailedSaveKeepsTheOldFileAndCount) {
  test::TTempFolder folder;
  const std::string path = folder.Path("doc.vqtts");
  DataFileVersion_Struct info;
  ASSERT_TRUE(SaveFileWithTrailer(path, info, [](TByteStream& s) { return s.WriteAll("kept"); }));
  std::string error;
  EXPECT_FALSE(SaveFileWithTrailer(
      path, info, [](TByteStream& s) { return s.WriteAll("partial") && false; }, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(info.SaveCount, 1);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes.substr(0, 4), "kept");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(TrailerFiles, SaveIntoAMissingFolderFailsWithAReason) {
  test::TTempFolder folder;
  DataFileVersion_Struct info;
  std::string error;
  EXPECT_FALSE(SaveFileWithTrailer(folder.Path("no/such/doc.vqtts"), info,
                                   [](TByteStream&) { return true; }, &error));
  // The error text names the missing folder part of the path.
  EXPECT_NE(error.find("no/such"), std::string::npos) << error;
}

TEST(TrailerFiles, ReadVersionOfAMissingFileFails) {
  DataFileVersion_Struct info;
  EXPECT_FALSE(ReadVersionOfFile("/nonexistent/file", info));
}

}  // namespace
}  // namespace vqtts
