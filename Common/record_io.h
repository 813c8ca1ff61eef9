#pragma once
// The pieces every own file format is built from: tagged numbers, file strings and record
// strings (optionally enciphered), the "!END!" mark, the common file head and the data-file
// version trailer. Each primitive works on any TByteStream (memory or stdio file) with the
// same bytes, returns false (or -1) on failure and never throws. Texts are byte strings; the
// format that calls a primitive decides their encoding.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Common/byte_order.h"
#include "Common/byte_stream.h"
#include "Common/cipher.h"
#include "Common/date_time.h"

namespace vqtts {

// ---- cipher header ----

inline constexpr std::string_view kEnCryptTag11 = "EnCrypt 1.1*****";
inline constexpr std::string_view kEnCryptTag10 = "EnCrypt 1.0*****";
inline constexpr std::size_t kEnCryptHeadSize = 44;

// Record-string modes.
inline constexpr std::int32_t kRecordPlain = -1;
inline constexpr std::int32_t kRecordXor = 0;
inline constexpr std::int32_t kRecordBlock = 1;

// The 44-byte header in front of enciphered data. Fresh: tag "EnCrypt 1.1*****", everything
// else 0.
struct EnCryptHead_Struct {
  std::array<char, 16> Tag{};
  std::uint8_t Terminator = 0;
  std::array<std::uint8_t, 3> Padding{};  // not significant
  std::int32_t Mode = kRecordXor;         // record-string mode
  CipherKey KeyBytes{};                   // random bytes the working key is made from
  std::int32_t CipherLength = 0;          // file strings: enciphered bytes that follow
  std::int32_t PlainLength = 0;           // file strings: bytes of the plain text
  std::int32_t Reserved = 0;

  EnCryptHead_Struct() { Reset(); }
  void Reset();

  std::string_view TagText() const { return {Tag.data(), Tag.size()}; }
  // "EnCrypt 1.1*****" or "EnCrypt 1.0*****".
  bool HasCipherTag() const;
  bool IsVersion11() const { return TagText() == kEnCryptTag11; }

  std::array<std::uint8_t, kEnCryptHeadSize> Encode() const;
  static EnCryptHead_Struct Decode(std::span<const std::uint8_t, kEnCryptHeadSize> bytes);
};

// How a container writes and reads its record strings: the header's mode and the working key
// (stored key bytes XOR the container's pass phrase).
struct RecordCipher_Struct {
  std::int32_t Mode = kRecordXor;
  CipherKey Key{};
};
RecordCipher_Struct MakeRecordCipher(const EnCryptHead_Struct& head, std::string_view passPhrase);

// ---- version trailer and file head ----

inline constexpr std::string_view kDataVersionTag = "DfVersion*******";
inline constexpr std::string_view kDataVersionTail = "DFVER";
inline constexpr std::string_view kEndMark = "!END!";
inline constexpr std::size_t kVersionTrailerSize = 57;

struct DataFileVersion_Struct {
  std::string Tag;
  float WrittenVersion = 1.0f;  // the value stored in the trailer
  float Version = 1.0f;         // copied into WrittenVersion when a write asks for it
  std::int32_t SaveCount = 0;   // how often the file was saved
  TDateTime LastSaved = 0;      // time of the last save
  std::int32_t Reserved1 = 0;
  std::int32_t Reserved2 = 0;

  DataFileVersion_Struct() { Reset(); }
  void Reset();
};

struct FileCommonHead_Struct {
  float Version;                      // the format version of the class
  std::string Tag;                    // 16 ASCII characters padded with '*'
  float StoredVersion;                // the version found in (or to be written to) the file
  std::string FileName;               // the file last read or written; never stored
  DataFileVersion_Struct VersionInfo;  // trailer data
  std::string HeadTextA;              // enciphered in the head; empty in our formats
  std::string HeadTextB;
  TDateTime Created = 0;

  FileCommonHead_Struct(std::string tag, float version);
  // StoredVersion = Version; file name and head texts emptied; trailer data reset; created now.
  void Reset();
};

// ---- primitives ----

// A plain little-endian number without a type letter, as formats store counts, sizes and flags.
template <class T>
bool WritePlain(TByteStream& stream, T value) {
  std::uint8_t bytes[sizeof(T)];
  StoreLE(bytes, value);
  return stream.WriteAll(bytes);
}

template <class T>
bool ReadPlain(TByteStream& stream, T& value) {
  std::uint8_t bytes[sizeof(T)];
  if (!stream.ReadExact(bytes)) return false;
  value = LoadLE<T>(bytes);
  return true;
}

bool WriteTaggedInt(TByteStream& stream, std::int32_t value);    // 'I', int32
bool ReadTaggedInt(TByteStream& stream, std::int32_t& value);
bool WriteTaggedDword(TByteStream& stream, std::int32_t value);  // 'D', int32: a block length
bool ReadTaggedDword(TByteStream& stream, std::int32_t& value);
bool WriteTaggedTime(TByteStream& stream, TDateTime value);      // 'T', float64
bool ReadTaggedTime(TByteStream& stream, TDateTime& value);
// A tagged reader that meets another tag byte fails having consumed only that byte.

bool WriteEnCryptHead(TByteStream& stream, const EnCryptHead_Struct& head);
// True only when 44 bytes came and the tag is a cipher tag (byte 16 ignored).
bool ReadEnCryptHead(TByteStream& stream, EnCryptHead_Struct& head);

// Unenciphered (flag off or empty pass phrase): the bytes and a 0 byte. Enciphered: a cipher
// header with random key bytes, then the text enciphered under the pass phrase.
bool WriteFileString(TByteStream& stream, std::string_view text, bool encipher,
                     std::string_view passPhrase);
// With encipher on, an unenciphered text (no cipher header in front) is read as well.
bool ReadFileString(TByteStream& stream, std::string& text, bool encipher,
                    std::string_view passPhrase);

// int32 mode, int32 length, then the text plain (mode -1 or empty), XORed (mode 0) or as
// int32 enciphered length and the enciphered bytes (mode 1). With encipher off the mode is -1.
bool WriteRecordString(TByteStream& stream, std::string_view text, bool encipher,
                       const RecordCipher_Struct& cipher);
// Reads whichever mode the string carries.
bool ReadRecordString(TByteStream& stream, std::string& text, const RecordCipher_Struct& cipher);

bool WriteEndMark(TByteStream& stream);
// Moves just past the next "!END!", skipping anything before it; at the end of the data it
// restores the position where the scan began and fails.
bool SeekEndMark(TByteStream& stream);

// Tag, stored version, head texts A and B as file strings, created.
bool WriteFileHead(TByteStream& stream, FileCommonHead_Struct& head, bool setVersion, bool encipher,
                   std::string_view passPhrase);
// The tag must equal the head's tag exactly, letter case included.
bool ReadFileHead(TByteStream& stream, FileCommonHead_Struct& head, bool encipher,
                  std::string_view passPhrase);

// Replaces a trailer already at the end of the stream, then appends one; setVersion copies
// Version into WrittenVersion first.
bool WriteVersionTrailer(TByteStream& stream, DataFileVersion_Struct& info, bool setVersion);
// The trailer's start offset, leaving the position just past its end mark; -1 (position
// unchanged) when the stream has no valid trailer.
std::int64_t ReadVersionTrailer(TByteStream& stream, DataFileVersion_Struct& info);

// The trailer routines on a file by path.
bool ReadVersionOfFile(const std::string& path, DataFileVersion_Struct& info);
bool WriteVersionToFile(const std::string& path, DataFileVersion_Struct& info, bool setVersion);

// Saves a file that ends in a trailer without ever destroying the previous file: the save count
// continues from the existing file's trailer when that is larger, LastSaved becomes now and the
// count goes up by one; the payload and the trailer go to a temporary file in the same folder,
// which replaces path only when all of it is written and synced. On failure the old file and
// info are untouched and error says why.
bool SaveFileWithTrailer(const std::string& path, DataFileVersion_Struct& info,
                         const std::function<bool(TByteStream&)>& writePayload,
                         std::string* error = nullptr);

}  // namespace vqtts
