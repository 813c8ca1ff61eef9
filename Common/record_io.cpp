/*
 * Reads and writes the parts of the data files through TByteStream: tagged numbers, file strings
 * that are either NUL-terminated or enciphered behind a fixed-size cipher header, length-prefixed
 * record strings in plain, XOR or block modes, the file head, and a version trailer at the end of
 * a file. Readers return false on short or mismatched data; some put the stream back where they
 * started and others leave it where reading stopped. The trailer is found from the stream's last
 * 12 bytes, so WriteVersionTrailer cuts off any old trailer before appending a new one.
 * SaveFileWithTrailer writes payload and trailer through a TReplacingFile and commits it.
 */
#include "Common/record_io.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Common/byte_order.h"
#include "Common/replacing_file.h"

namespace vqtts {
namespace {

// One tag letter byte, then the value exactly as WritePlain writes it.
template <class T>
bool WriteTagged(TByteStream& stream, char tag, T value) {
  const std::uint8_t letter = static_cast<std::uint8_t>(tag);
  return stream.WriteAll(std::span(&letter, 1)) && WritePlain(stream, value);
}

// No byte, or another tag: false at once, the position not restored.
template <class T>
bool ReadTagged(TByteStream& stream, char tag, T& value) {
  std::uint8_t letter = 0;
  if (!stream.ReadExact(std::span(&letter, 1)) || letter != static_cast<std::uint8_t>(tag)) {
    return false;
  }
  return ReadPlain(stream, value);
}

// Reads count bytes, refusing counts the stream cannot hold before allocating anything.
bool ReadBytes(TByteStream& stream, std::int64_t count, std::string& into) {
  if (count < 0 || count > stream.Remaining()) return false;
  into.resize(static_cast<std::size_t>(count));
  return stream.ReadExact(
      std::span(reinterpret_cast<std::uint8_t*>(into.data()), into.size()));
}

std::span<std::uint8_t> Bytes(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

// Bytes up to a 0 byte, which is consumed; failure (position restored) at the end of data.
bool ReadNulTerminated(TByteStream& stream, std::string& text) {
  // Chunks of 256 bytes may read past the 0, so on success the stream is moved back to just after
  // it: with "ab\0cd" at position 10, text becomes "ab" and the position 13.
  const std::int64_t start = stream.Position();
  std::string collected;
  std::uint8_t chunk[256];
  for (;;) {
    const std::size_t got = stream.Read(chunk);
    if (got == 0) {
      stream.Seek(start);
      return false;
    }
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(chunk, 0, got));
    if (zero != nullptr) {
      const auto used = static_cast<std::size_t>(zero - chunk);
      collected.append(reinterpret_cast<const char*>(chunk), used);
      text = std::move(collected);
      return stream.Seek(start + static_cast<std::int64_t>(text.size()) + 1);
    }
    collected.append(reinterpret_cast<const char*>(chunk), got);
  }
}

// Headers carrying either the version 1.1 tag or the version 1.0 tag are accepted.
bool IsCipherTag(std::string_view tag) { return tag == kEnCryptTag11 || tag == kEnCryptTag10; }

}  // namespace

// ---- EnCryptHead_Struct ----

void EnCryptHead_Struct::Reset() {
  // A fresh header carries the 1.1 tag, XOR mode and zero lengths.
  std::copy(kEnCryptTag11.begin(), kEnCryptTag11.end(), Tag.begin());
  Terminator = 0;
  Padding = {};
  Mode = kRecordXor;
  KeyBytes = {};
  CipherLength = 0;
  PlainLength = 0;
  Reserved = 0;
}

bool EnCryptHead_Struct::HasCipherTag() const { return IsCipherTag(TagText()); }

// Layout: bytes 0 to 15 tag, 16 terminator, 17 to 19 padding, 20 mode, 24 to 31 key bytes, 32
// cipher length, 36 plain length, 40 reserved; numbers are little-endian.
std::array<std::uint8_t, kEnCryptHeadSize> EnCryptHead_Struct::Encode() const {
  std::array<std::uint8_t, kEnCryptHeadSize> out{};
  std::memcpy(out.data(), Tag.data(), 16);
  out[16] = Terminator;
  std::copy(Padding.begin(), Padding.end(), out.begin() + 17);
  StoreLE(out.data() + 20, Mode);
  std::copy(KeyBytes.begin(), KeyBytes.end(), out.begin() + 24);
  StoreLE(out.data() + 32, CipherLength);
  StoreLE(out.data() + 36, PlainLength);
  StoreLE(out.data() + 40, Reserved);
  return out;
}

// Mirrors Encode field by field and checks nothing; callers test the tag.
EnCryptHead_Struct EnCryptHead_Struct::Decode(std::span<const std::uint8_t, kEnCryptHeadSize> in) {
  EnCryptHead_Struct head;
  std::memcpy(head.Tag.data(), in.data(), 16);
  head.Terminator = in[16];
  std::copy_n(in.begin() + 17, 3, head.Padding.begin());
  head.Mode = LoadLE<std::int32_t>(in.data() + 20);
  std::copy_n(in.begin() + 24, 8, head.KeyBytes.begin());
  head.CipherLength = LoadLE<std::int32_t>(in.data() + 32);
  head.PlainLength = LoadLE<std::int32_t>(in.data() + 36);
  head.Reserved = LoadLE<std::int32_t>(in.data() + 40);
  return head;
}

// The mode is taken from the header, and the key is derived from the header's key bytes together
// with the pass phrase.
RecordCipher_Struct MakeRecordCipher(const EnCryptHead_Struct& head, std::string_view passPhrase) {
  return {head.Mode, ContainerKey(head.KeyBytes, passPhrase)};
}

// ---- DataFileVersion_Struct and FileCommonHead_Struct ----

void DataFileVersion_Struct::Reset() {
  Tag = kDataVersionTag;
  WrittenVersion = 1.0f;
  Version = 1.0f;
  SaveCount = 0;
  LastSaved = NowDateTime();
  Reserved1 = 0;
  Reserved2 = 0;
}

// Version and StoredVersion both start at version; Reset then sets the other fields and leaves Tag
// and Version alone.
FileCommonHead_Struct::FileCommonHead_Struct(std::string tag, float version)
    : Version(version), Tag(std::move(tag)), StoredVersion(version) {
  Reset();
}

void FileCommonHead_Struct::Reset() {
  // A head reused after ReadFileHead loses the version that was read, since Reset copies Version
  // back into StoredVersion.
  StoredVersion = Version;
  FileName.clear();
  HeadTextA.clear();
  HeadTextB.clear();
  VersionInfo.Reset();
  Created = NowDateTime();
}

// ---- tagged numbers ----

bool WriteTaggedInt(TByteStream& s, std::int32_t value) { return WriteTagged(s, 'I', value); }
// Int and Dword values are both int32 and differ only in their tag letter ('I' or 'D'), so a value
// written by one cannot be read back by the other.
bool ReadTaggedInt(TByteStream& s, std::int32_t& value) { return ReadTagged(s, 'I', value); }
bool WriteTaggedDword(TByteStream& s, std::int32_t value) { return WriteTagged(s, 'D', value); }
bool ReadTaggedDword(TByteStream& s, std::int32_t& value) { return ReadTagged(s, 'D', value); }
bool WriteTaggedTime(TByteStream& s, TDateTime value) { return WriteTagged(s, 'T', value); }
bool ReadTaggedTime(TByteStream& s, TDateTime& value) { return ReadTagged(s, 'T', value); }

// ---- cipher header ----

bool WriteEnCryptHead(TByteStream& stream, const EnCryptHead_Struct& head) {
  return stream.WriteAll(head.Encode());
}

bool ReadEnCryptHead(TByteStream& stream, EnCryptHead_Struct& head) {
  std::array<std::uint8_t, kEnCryptHeadSize> bytes{};
  if (!stream.ReadExact(bytes)) return false;
  // The terminator byte is forced to 0 before decoding, so Terminator always reads back as 0
  // whatever the file holds there.
  bytes[16] = 0;
  EnCryptHead_Struct read = EnCryptHead_Struct::Decode(bytes);
  // head changes only when the tag matches; on failure the stream stays past the bytes that were
  // read.
  if (!read.HasCipherTag()) return false;
  head = read;
  return true;
}

// ---- file strings ----

bool WriteFileString(TByteStream& stream, std::string_view text, bool encipher,
                     std::string_view passPhrase) {
  // With no enciphering, or an empty pass phrase, the text is written followed by a 0 byte, which
  // is the same form ReadFileString falls back to when it finds no cipher header.
  if (!encipher || passPhrase.empty()) {
    static constexpr std::uint8_t kZero = 0;
    return stream.WriteAll(text) && stream.WriteAll(std::span(&kZero, 1));
  }
  EnCryptHead_Struct head;
  const FileStringKey_Struct keys = FileStringKey(passPhrase);
  head.KeyBytes = keys.Stored;
  head.PlainLength = static_cast<std::int32_t>(text.size());
  // An empty text is written as a header alone with CipherLength 0, which the reader turns back
  // into an empty text.
  if (text.empty()) {
    head.CipherLength = 0;
    return WriteEnCryptHead(stream, head);
  }
  std::vector<std::uint8_t> enciphered;
  // At most the first 8 bytes of the working key are used: a 5-byte phrase uses 5 bytes, a 20-byte
  // phrase uses 8.
  const std::size_t keyLength = std::min<std::size_t>(passPhrase.size(), 8);
  if (!BlockEncipher(std::span(keys.Working.data(), keyLength), AsBytes(text), enciphered)) {
    return false;
  }
  head.CipherLength = static_cast<std::int32_t>(enciphered.size());
  return WriteEnCryptHead(stream, head) && stream.WriteAll(enciphered);
}

bool ReadFileString(TByteStream& stream, std::string& text, bool encipher,
                    std::string_view passPhrase) {
  if (!encipher) return ReadNulTerminated(stream, text);
  const std::int64_t start = stream.Position();
  std::array<std::uint8_t, kEnCryptHeadSize> bytes{};
  // A short read is not yet a failure, because a plain string near the end of the data can be
  // shorter than a header; the decoded bytes then decide.
  const bool whole = stream.ReadExact(bytes);
  bytes[16] = 0;
  const EnCryptHead_Struct head = EnCryptHead_Struct::Decode(bytes);
  if (head.HasCipherTag() && !whole) return false;  // a cipher header cut short
  // The position is put back so the plain reader starts at the string's first byte.
  if (!head.HasCipherTag()) {
    // Written without enciphering: a plain NUL-terminated text.
    stream.Seek(start);
    return ReadNulTerminated(stream, text);
  }
  if (head.CipherLength == 0) {
    text.clear();
    return true;
  }
  std::string enciphered;
  if (!ReadBytes(stream, head.CipherLength, enciphered)) return false;
  // The reading key depends on whether the header carries the 1.1 tag or the 1.0 tag.
  const CipherKey key = FileStringReadKey(head.KeyBytes, head.IsVersion11(), passPhrase);
  std::vector<std::uint8_t> plain;
  if (!BlockDecipher(key, AsBytes(enciphered), plain)) return false;
  // The deciphered bytes may be longer than the text because of block padding, and PlainLength
  // cuts them back; a PlainLength of zero or less, or one larger than what was deciphered, fails.
  if (head.PlainLength <= 0 || plain.size() < static_cast<std::size_t>(head.PlainLength)) {
    return false;
  }
  text.assign(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(head.PlainLength));
  return true;
}

// ---- record strings ----

bool WriteRecordString(TByteStream& stream, std::string_view text, bool encipher,
                       const RecordCipher_Struct& cipher) {
  // The stream gets an int32 mode, then the int32 text length, then the bytes; block mode also
  // writes an int32 cipher length before the enciphered bytes. A mode above kRecordBlock is
  // refused before anything is written.
  const std::int32_t mode = encipher ? cipher.Mode : kRecordPlain;
  if (mode > kRecordBlock) return false;
  if (!WritePlain(stream, mode) || !WritePlain(stream, static_cast<std::int32_t>(text.size()))) {
    return false;
  }
  // For an empty text only mode and length 0 are written, which the reader accepts as empty before
  // it looks at the mode.
  if (text.empty() || mode < 0) return stream.WriteAll(text);
  if (mode == kRecordXor) {
    // The XOR runs on a copy, and its output has the same length as the text.
    std::string mixed(text);
    XorBytes(cipher.Key, Bytes(mixed));
    return stream.WriteAll(mixed);
  }
  std::vector<std::uint8_t> enciphered;
  if (!BlockEncipher(cipher.Key, AsBytes(text), enciphered)) return false;
  return WritePlain(stream, static_cast<std::int32_t>(enciphered.size())) &&
         stream.WriteAll(enciphered);
}

bool ReadRecordString(TByteStream& stream, std::string& text, const RecordCipher_Struct& cipher) {
  std::int32_t mode = 0, length = 0;
  if (!ReadPlain(stream, mode) || !ReadPlain(stream, length) || length < 0) return false;
  if (length == 0) {
    text.clear();
    return true;
  }
  // A negative mode means the bytes were stored as they are.
  if (mode < 0) return ReadBytes(stream, length, text);
  if (mode == kRecordXor) {
    if (!ReadBytes(stream, length, text)) return false;
    XorBytes(cipher.Key, Bytes(text));
    return true;
  }
  if (mode != kRecordBlock) return false;
  std::int32_t cipherLength = 0;
  if (!ReadPlain(stream, cipherLength)) return false;
  if (cipherLength == 0) {
    text.clear();
    return true;
  }
  std::string enciphered;
  if (!ReadBytes(stream, cipherLength, enciphered)) return false;
  std::vector<std::uint8_t> plain;
  if (!BlockDecipher(cipher.Key, AsBytes(enciphered), plain)) return false;
  // length, not cipherLength, sets the size of the result, so any block padding is dropped.
  if (plain.size() < static_cast<std::size_t>(length)) return false;
  text.assign(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(length));
  return true;
}

// ---- end mark ----

bool WriteEndMark(TByteStream& stream) { return stream.WriteAll(kEndMark); }

// On success the stream sits just past the first end mark found at or after the current position;
// otherwise the position is restored and false is returned.
bool SeekEndMark(TByteStream& stream) {
  const std::int64_t start = stream.Position();
  // Scan in chunks, keeping the last four bytes so a mark split between chunks is found.
  std::string window;
  std::int64_t windowStart = start;
  std::uint8_t chunk[4096];
  for (;;) {
    const std::size_t got = stream.Read(chunk);
    if (got == 0) break;
    window.append(reinterpret_cast<const char*>(chunk), got);
    const std::size_t found = window.find(kEndMark);
    if (found != std::string::npos) {
      return stream.Seek(windowStart + static_cast<std::int64_t>(found + kEndMark.size()));
    }
    // windowStart always holds the stream offset of window[0], so found + mark size gives the
    // offset just past the mark.
    const std::size_t keep = std::min(window.size(), kEndMark.size() - 1);
    windowStart += static_cast<std::int64_t>(window.size() - keep);
    window.erase(0, window.size() - keep);
  }
  stream.Seek(start);
  return false;
}

// ---- file head ----

bool WriteFileHead(TByteStream& stream, FileCommonHead_Struct& head, bool setVersion, bool encipher,
                   std::string_view passPhrase) {
  // With setVersion the current Version is written instead of the version that was read or set
  // earlier.
  if (setVersion) head.StoredVersion = head.Version;
  std::string tag = head.Tag;
  // The tag field on disk is always exactly 16 bytes: shorter tags are filled with '*', longer
  // ones cut.
  tag.resize(16, '*');
  // Field order is tag, stored version, HeadTextA, HeadTextB, Created; FileName is not written.
  return stream.WriteAll(tag) && WritePlain(stream, head.StoredVersion) &&
         WriteFileString(stream, head.HeadTextA, encipher, passPhrase) &&
         WriteFileString(stream, head.HeadTextB, encipher, passPhrase) &&
         WritePlain(stream, head.Created);
}

bool ReadFileHead(TByteStream& stream, FileCommonHead_Struct& head, bool encipher,
                  std::string_view passPhrase) {
  std::string tag;
  // Fields are read in write order, so those before a failure may already have changed.
  if (!ReadBytes(stream, 16, tag) || tag != head.Tag) return false;
  return ReadPlain(stream, head.StoredVersion) &&
         ReadFileString(stream, head.HeadTextA, encipher, passPhrase) &&
         ReadFileString(stream, head.HeadTextB, encipher, passPhrase) &&
         ReadPlain(stream, head.Created);
}

// ---- version trailer ----

bool WriteVersionTrailer(TByteStream& stream, DataFileVersion_Struct& info, bool setVersion) {
  DataFileVersion_Struct existing;
  const std::int64_t oldStart = ReadVersionTrailer(stream, existing);
  // Removing the old trailer first keeps a single trailer at the end however often the file is
  // saved.
  if (oldStart >= 0 && !stream.Truncate(oldStart)) return false;
  if (!stream.SeekToEnd()) return false;
  if (setVersion) info.WrittenVersion = info.Version;

  std::string block;
  block.append(kDataVersionTag);
  AppendLE(block, info.WrittenVersion);
  AppendLE(block, info.SaveCount);
  AppendLE(block, info.LastSaved);
  AppendLE(block, info.Reserved1);
  AppendLE(block, info.Reserved2);
  block.append(kEndMark);
  // The stored length counts from the start of the block to the start of the tail, so the reader
  // can subtract it from the tail's offset.
  const auto blockLength = static_cast<std::int32_t>(block.size());  // up to the tail: 45
  block.append(kDataVersionTail);
  block.append(3, '\0');  // terminator and two padding bytes
  AppendLE(block, blockLength);
  return stream.WriteAll(block);
}

std::int64_t ReadVersionTrailer(TByteStream& stream, DataFileVersion_Struct& info) {
  const std::int64_t p = stream.Position();
  auto fail = [&] {
    stream.Seek(p);
    return std::int64_t{-1};
  };
  // The tail is the last 12 bytes: the tail text, its terminator and padding, then the int32 block
  // length.
  const std::int64_t t = stream.Size() - 12;
  std::array<std::uint8_t, 12> tail{};
  if (t < 0 || !stream.Seek(t) || !stream.ReadExact(tail)) return fail();
  // The tail's NUL-terminated text, compared ignoring case.
  const char* tailText = reinterpret_cast<const char*>(tail.data());
  const std::string_view name(tailText, strnlen(tailText, tail.size()));
  if (name.size() != kDataVersionTail.size() ||
      !std::equal(name.begin(), name.end(), kDataVersionTail.begin(),
                  [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
    return fail();
  }
  // Example: in a 1000-byte file t is 988, and a stored length of 45 puts the trailer start at
  // 943.
  const std::int64_t start = t - LoadLE<std::int32_t>(tail.data() + 8);
  if (start < 0 || start > t || !stream.Seek(start)) return fail();

  std::array<std::uint8_t, 40> fields{};
  if (!stream.ReadExact(fields)) return fail();
  const std::string_view tag(reinterpret_cast<const char*>(fields.data()), 16);
  if (tag != kDataVersionTag) return fail();
  // An end mark must follow the fields; on success the stream is left just past it.
  if (!SeekEndMark(stream)) return fail();
  info.Tag = tag;
  info.WrittenVersion = LoadLE<float>(fields.data() + 16);
  info.SaveCount = LoadLE<std::int32_t>(fields.data() + 20);
  info.LastSaved = LoadLE<double>(fields.data() + 24);
  info.Reserved1 = LoadLE<std::int32_t>(fields.data() + 32);
  info.Reserved2 = LoadLE<std::int32_t>(fields.data() + 36);
  // The return value is the trailer's start offset, which WriteVersionTrailer truncates to; -1
  // means no trailer, with the position restored.
  return start;
}

bool ReadVersionOfFile(const std::string& path, DataFileVersion_Struct& info) {
  TStdioFile file;
  return file.Open(path, TStdioFile::Mode::Read) && ReadVersionTrailer(file, info) >= 0;
}

bool WriteVersionToFile(const std::string& path, DataFileVersion_Struct& info, bool setVersion) {
  TStdioFile file;
  return file.Open(path, TStdioFile::Mode::ReadWrite) &&
         WriteVersionTrailer(file, info, setVersion) && file.Close();
}

bool SaveFileWithTrailer(const std::string& path, DataFileVersion_Struct& info,
                         const std::function<bool(TByteStream&)>& writePayload,
                         std::string* error) {
  DataFileVersion_Struct next = info;
  DataFileVersion_Struct existing;
  // The save count never goes back: if info holds 3 and the file on disk holds 7, the new trailer
  // records 8.
  if (ReadVersionOfFile(path, existing) && existing.SaveCount > next.SaveCount) {
    next.SaveCount = existing.SaveCount;
  }
  next.LastSaved = NowDateTime();
  ++next.SaveCount;

  TReplacingFile file;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!file.Open(path)) return fail(file.Error());
  // The payload writer gets the replacing file's stream, and the trailer is appended after
  // whatever it wrote.
  if (!writePayload(file.Stream())) return fail("cannot write " + path);
  if (!WriteVersionTrailer(file.Stream(), next, true)) return fail("cannot write " + path);
  if (!file.Commit()) return fail(file.Error());
  // info takes the new count and time only after Commit succeeds.
  info = next;
  return true;
}

}  // namespace vqtts
