#pragma once
// The typed-value byte encoding of network messages and of the "CH" compression record:
// every value is a one-letter type mark followed by its little-endian bytes.
// Texts are byte strings (GBK); nothing here converts them.

#include <cstdint>
#include <string>
#include <string_view>

namespace vqtts {

enum class DecodeStatus {
  Ok = 0,
  Incomplete = 1,  // the buffer ends before the value does; more bytes may complete it
  Malformed = 2,   // the bytes cannot be this value
};

// Type letters.
inline constexpr char kTypeInt = 'I';
inline constexpr char kTypeChar = 'C';
inline constexpr char kTypeBool = 'B';
inline constexpr char kTypeFloat = 'F';
inline constexpr char kTypeDouble = 'D';

// Writers append one value to out.
void WriteTag(std::string& out, std::string_view tag);
void WriteInt(std::string& out, std::int32_t value);
void WriteChar(std::string& out, std::uint8_t value);
void WriteBool(std::string& out, bool value);
void WriteFloat(std::string& out, float value);
void WriteDouble(std::string& out, double value);
// A text: "I" length, the bytes, one 0x00.
void WriteText(std::string& out, std::string_view bytes);

// Readers take the buffer and a 0-based read position. On Ok they store the value and move
// pos past it; on Incomplete or Malformed pos and the value are left unchanged.
DecodeStatus ReadTag(std::string_view buffer, std::size_t& pos, std::string_view tag);
DecodeStatus ReadInt(std::string_view buffer, std::size_t& pos, std::int32_t& value);
DecodeStatus ReadChar(std::string_view buffer, std::size_t& pos, std::uint8_t& value);
DecodeStatus ReadBool(std::string_view buffer, std::size_t& pos, bool& value);
DecodeStatus ReadFloat(std::string_view buffer, std::size_t& pos, float& value);
DecodeStatus ReadDouble(std::string_view buffer, std::size_t& pos, double& value);
DecodeStatus ReadText(std::string_view buffer, std::size_t& pos, std::string& value);

// Reads a record's fields in order, stopping at the first status that is not Ok and then
// putting pos back where the record began:
//   TRecordReader r(buffer, pos);
//   r.Tag("CH").Int(size).Text(name);
//   DecodeStatus s = r.Finish();
class TRecordReader {
 public:
  TRecordReader(std::string_view buffer, std::size_t& pos)
      : m_buffer(buffer), m_pos(pos), m_cursor(pos) {}

  TRecordReader& Tag(std::string_view tag);
  TRecordReader& Int(std::int32_t& value);
  TRecordReader& Char(std::uint8_t& value);
  TRecordReader& Bool(bool& value);
  TRecordReader& Float(float& value);
  TRecordReader& Double(double& value);
  TRecordReader& Text(std::string& value);

  DecodeStatus Status() const { return m_status; }
  // Commits the position on success, restores it otherwise; returns the status.
  DecodeStatus Finish();

 private:
  template <class Step>
  TRecordReader& Then(Step step);

  std::string_view m_buffer;
  std::size_t& m_pos;
  std::size_t m_cursor;
  DecodeStatus m_status = DecodeStatus::Ok;
};

// The compression record: what a compressed block holds and how it was made.
struct CompHead_Struct {
  std::int32_t OriginalSize = 0;    // bytes before compression
  std::int32_t Level = 0;           // compression level 0..9
  std::string Password;             // pass phrase given to the compressor; empty: none
  std::int32_t CompressedSize = 0;  // bytes of compressed data

  void Reset() { *this = CompHead_Struct{}; }
  bool operator==(const CompHead_Struct&) const = default;
};

inline constexpr std::string_view kCompHeadTag = "CH";

// The "CH" form: tag "CH", "I" original size, "I" level, text password, "I" compressed size.
std::string WriteCompHead(const CompHead_Struct& head);
DecodeStatus ReadCompHead(std::string_view buffer, std::size_t& pos, CompHead_Struct& head);

// Compression levels and their names.
inline constexpr int kCompressionLevelCount = 10;
// "eclNone" .. "ppmMax"; empty for a number outside 0..9.
std::string_view CompressionLevelName(int level);
// The library's description text of a level; empty outside 0..9.
std::string_view CompressionLevelDescription(int level);

}  // namespace vqtts
