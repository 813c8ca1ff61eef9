#pragma once
// The file cipher: a DES variant (least significant bit first, S-box outputs read from their
// low bit, no exchange of the halves) applied to 8-byte blocks without chaining, the byte-wise
// XOR of record strings, and the keys made from random bytes and the program's pass phrases.
// Stateless apart from the random byte source, so it may run on several threads at once.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vqtts {

using CipherKey = std::array<std::uint8_t, 8>;

inline constexpr std::size_t kCipherBlockSize = 8;

// Round keys of one working key. Build one per text; it is cheap.
class TBlockCipher {
 public:
  // key: 1 to 8 bytes, padded with 0 bytes to 8.
  explicit TBlockCipher(std::span<const std::uint8_t> key);

  // In place; data.size() must be a multiple of 8.
  void Encipher(std::span<std::uint8_t> data) const;
  void Decipher(std::span<std::uint8_t> data) const;

 private:
  std::array<std::uint64_t, 16> m_roundKeys{};  // 48 bits each, bit j = key bit j
};

// Pads plain with 0 bytes to a multiple of 8 and enciphers it. False for an empty input or a
// key that is not 1 to 8 bytes long.
bool BlockEncipher(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain,
                   std::vector<std::uint8_t>& enciphered);
// Deciphers whole blocks (a short last block is padded with 0 bytes first); the caller cuts the
// result to the stored plain length.
bool BlockDecipher(std::span<const std::uint8_t> key, std::span<const std::uint8_t> enciphered,
                   std::vector<std::uint8_t>& plain);

// Byte i XORed with key byte (i mod 8), in place.
void XorBytes(const CipherKey& key, std::span<std::uint8_t> bytes);

// Keys of a file string being written: random stored bytes and the working key made from them.
struct FileStringKey_Struct {
  CipherKey Stored{};   // goes into the cipher header
  CipherKey Working{};  // enciphers the text
};

// n = min(pass phrase length, 8) random bytes r_i; working byte i = pass phrase byte i AND r_i;
// bytes n..7 of both are 0.
FileStringKey_Struct FileStringKey(std::string_view passPhrase);
// The working key of a file string being read. version11: the header says "EnCrypt 1.1"
// (stored bytes ANDed with the pass phrase); otherwise the stored bytes are the key.
CipherKey FileStringReadKey(const CipherKey& stored, bool version11, std::string_view passPhrase);
// The working key of a container's record strings: stored bytes XOR pass phrase bytes.
CipherKey ContainerKey(const CipherKey& stored, std::string_view passPhrase);

// The process-wide random byte source, seeded once from the clock; safe from any thread.
std::uint8_t RandomByte();
CipherKey RandomKeyBytes();

}  // namespace vqtts
