/*
 * Encodes and decodes typed values for network messages and the CH record. Writers append a type
 * letter followed by little-endian bytes. Readers check the letter and length at a position and
 * report Ok, Incomplete or Malformed, moving the position only on Ok. TRecordReader chains readers
 * over a private cursor, skips each step after the first failure, and Finish copies the cursor
 * back only when all steps succeeded.
 */
#include "Common/typed_value.h"

#include <array>

#include "Common/byte_order.h"

namespace vqtts {
namespace {

template <class T>
void WriteTyped(std::string& out, char letter, T value) {
  // For example, WriteInt(5) appends 'I' then 05 00 00 00, five bytes in all.
  out.push_back(letter);
  AppendLE(out, value);
}

// Steps 2 of the reading rules: letter, then sizeof(T) bytes.
template <class T>
DecodeStatus ReadTyped(std::string_view buffer, std::size_t& pos, char letter, T& value) {
  // An empty rest is Incomplete, but a wrong letter is Malformed even when the value's bytes are
  // also missing.
  if (pos >= buffer.size()) return DecodeStatus::Incomplete;
  if (buffer[pos] != letter) return DecodeStatus::Malformed;
  // pos is below size here, so the subtraction cannot wrap.
  if (buffer.size() - pos - 1 < sizeof(T)) return DecodeStatus::Incomplete;
  value = LoadLE<T>(buffer.data() + pos + 1);
  pos += 1 + sizeof(T);
  return DecodeStatus::Ok;
}

// Indexed by level number. Fewer initializers than kCompressionLevelCount would leave trailing
// empty names.
constexpr std::array<std::string_view, kCompressionLevelCount> kLevelNames = {
    "eclNone",     "zlibFastest", "zlibNormal", "zlibMax",   "bzipFastest",
    "bzipNormal",  "bzipMax",     "ppmFastest", "ppmNormal", "ppmMax",
};

// The library's own texts, spelling included.
constexpr std::array<std::string_view, kCompressionLevelCount> kLevelDescriptions = {
    "There is no compression and encryption. This mode is same as a TFileStream.",
    "ZLIB algorithm, fastest compresssion",
    "ZLIB algorithm, normal compresssion",
    "ZLIB algorithm, max compresssion",
    "BZIP algorithm, fastest compresssion",
    "BZIP algorithm, normal compresssion",
    "BZIP algorithm, max compresssion",
    "PPM algorithm, fastest compresssion",
    "PPM algorithm, normal compresssion",
    "PPM algorithm, max compresssion",
};

}  // namespace

void WriteTag(std::string& out, std::string_view tag) { out.append(tag); }
void WriteInt(std::string& out, std::int32_t value) { WriteTyped(out, kTypeInt, value); }
void WriteChar(std::string& out, std::uint8_t value) { WriteTyped(out, kTypeChar, value); }
void WriteBool(std::string& out, bool value) {
  // Writes only 1 or 0; ReadBool takes any non-zero byte as true.
  WriteTyped(out, kTypeBool, static_cast<std::uint8_t>(value ? 1 : 0));
}
void WriteFloat(std::string& out, float value) { WriteTyped(out, kTypeFloat, value); }
void WriteDouble(std::string& out, double value) { WriteTyped(out, kTypeDouble, value); }

// The text "ab" gives 'I', 02 00 00 00, 'a', 'b', 00: eight bytes.
void WriteText(std::string& out, std::string_view bytes) {
  WriteInt(out, static_cast<std::int32_t>(bytes.size()));
  out.append(bytes);
  out.push_back('\0');
}

DecodeStatus ReadTag(std::string_view buffer, std::size_t& pos, std::string_view tag) {
  // A pos past the end reads as an empty rest instead of making substr throw.
  const std::string_view rest = pos <= buffer.size() ? buffer.substr(pos) : std::string_view{};
  const std::string_view taken = rest.substr(0, tag.size());
  // With tag "CH", a rest of "C" or nothing is Incomplete, while "CX" is Malformed.
  if (taken == tag) {
    pos += tag.size();
    return DecodeStatus::Ok;
  }
  // A buffer that stops inside a matching beginning may still become the tag.
  if (taken.size() < tag.size() && tag.starts_with(taken)) return DecodeStatus::Incomplete;
  return DecodeStatus::Malformed;
}

DecodeStatus ReadInt(std::string_view buffer, std::size_t& pos, std::int32_t& value) {
  return ReadTyped(buffer, pos, kTypeInt, value);
}

DecodeStatus ReadChar(std::string_view buffer, std::size_t& pos, std::uint8_t& value) {
  return ReadTyped(buffer, pos, kTypeChar, value);
}

DecodeStatus ReadBool(std::string_view buffer, std::size_t& pos, bool& value) {
  std::uint8_t byte = 0;
  const DecodeStatus status = ReadTyped(buffer, pos, kTypeBool, byte);
  if (status == DecodeStatus::Ok) value = byte != 0;
  return status;
}

DecodeStatus ReadFloat(std::string_view buffer, std::size_t& pos, float& value) {
  return ReadTyped(buffer, pos, kTypeFloat, value);
}

DecodeStatus ReadDouble(std::string_view buffer, std::size_t& pos, double& value) {
  return ReadTyped(buffer, pos, kTypeDouble, value);
}

DecodeStatus ReadText(std::string_view buffer, std::size_t& pos, std::string& value) {
  std::size_t cursor = pos;
  std::int32_t length = 0;
  const DecodeStatus status = ReadInt(buffer, cursor, length);
  if (status != DecodeStatus::Ok) return status;
  // A negative length can never become a text, so it is Malformed rather than Incomplete.
  if (length < 0) return DecodeStatus::Malformed;
  const auto n = static_cast<std::size_t>(length);
  // n bytes and the terminator must both be there.
  if (buffer.size() - cursor <= n) return DecodeStatus::Incomplete;
  // Past the check above, the n bytes and one more are present, and that extra byte must be the
  // terminator.
  if (buffer[cursor + n] != '\0') return DecodeStatus::Malformed;
  // pos moves only here, past the terminator. cursor was local, so any earlier return leaves pos
  // and value unchanged.
  value.assign(buffer.substr(cursor, n));
  pos = cursor + n + 1;
  return DecodeStatus::Ok;
}

// ---- TRecordReader ----

template <class Step>
TRecordReader& TRecordReader::Then(Step step) {
  // Steps run on m_cursor, never on the caller's pos, and only while every earlier step was Ok.
  if (m_status == DecodeStatus::Ok) m_status = step(m_cursor);
  return *this;
}

TRecordReader& TRecordReader::Tag(std::string_view tag) {
  return Then([&](std::size_t& p) { return ReadTag(m_buffer, p, tag); });
}
TRecordReader& TRecordReader::Int(std::int32_t& value) {
  return Then([&](std::size_t& p) { return ReadInt(m_buffer, p, value); });
}
TRecordReader& TRecordReader::Char(std::uint8_t& value) {
  return Then([&](std::size_t& p) { return ReadChar(m_buffer, p, value); });
}
TRecordReader& TRecordReader::Bool(bool& value) {
  return Then([&](std::size_t& p) { return ReadBool(m_buffer, p, value); });
}
TRecordReader& TRecordReader::Float(float& value) {
  return Then([&](std::size_t& p) { return ReadFloat(m_buffer, p, value); });
}
TRecordReader& TRecordReader::Double(double& value) {
  return Then([&](std::size_t& p) { return ReadDouble(m_buffer, p, value); });
}
TRecordReader& TRecordReader::Text(std::string& value) {
  return Then([&](std::size_t& p) { return ReadText(m_buffer, p, value); });
}

DecodeStatus TRecordReader::Finish() {
  // The caller's pos is written only on success. Otherwise it was never touched, which is how the
  // position goes back.
  if (m_status == DecodeStatus::Ok) m_pos = m_cursor;
  return m_status;
}

// ---- the "CH" record ----

std::string WriteCompHead(const CompHead_Struct& head) {
  std::string out;
  WriteTag(out, kCompHeadTag);
  WriteInt(out, head.OriginalSize);
  WriteInt(out, head.Level);
  WriteText(out, head.Password);
  WriteInt(out, head.CompressedSize);
  return out;
}

DecodeStatus ReadCompHead(std::string_view buffer, std::size_t& pos, CompHead_Struct& head) {
  // Fields go into a local record and reach head only on Ok, so a failed or short read leaves head
  // as it was. Level is not range-checked here.
  CompHead_Struct read;
  TRecordReader reader(buffer, pos);
  reader.Tag(kCompHeadTag)
      .Int(read.OriginalSize)
      .Int(read.Level)
      .Text(read.Password)
      .Int(read.CompressedSize);
  const DecodeStatus status = reader.Finish();
  if (status == DecodeStatus::Ok) head = std::move(read);
  return status;
}

std::string_view CompressionLevelName(int level) {
  // A level of 10 or -1 gives an empty view rather than indexing outside the table.
  if (level < 0 || level >= kCompressionLevelCount) return {};
  return kLevelNames[static_cast<std::size_t>(level)];
}

std::string_view CompressionLevelDescription(int level) {
  if (level < 0 || level >= kCompressionLevelCount) return {};
  return kLevelDescriptions[static_cast<std::size_t>(level)];
}

}  // namespace vqtts
