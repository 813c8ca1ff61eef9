#include "Common/cipher.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>

#include "Common/byte_order.h"
#include "Common/des_tables.h"

namespace vqtts {
namespace {

// Bit i of a byte string is bit (i mod 8) of byte (i div 8). Loading 8 bytes little-endian
// therefore puts bit i of the block at bit i of the word, and every permutation of the standard
// (out[j] = in[table[j] - 1]) becomes a permutation of word bits. The tables below precompute
// those permutations a byte at a time, and fold each S-box with P.
struct TFastTables {
  std::uint64_t ip[8][256];        // IP of one input byte
  std::uint64_t ipInverse[8][256];  // IP^-1 of one input byte
  std::uint64_t expand[4][256];    // E of one byte of R (48 bits)
  std::uint32_t sp[8][64];         // P of S-box g's output, indexed by the 6 bits X[6g..6g+5]

  TFastTables() {
    FillPermutation(des::kIP.data(), 64, ip);
    FillPermutation(des::kIPInverse.data(), 64, ipInverse);
    FillPermutation(des::kE.data(), 48, expand);
    for (int g = 0; g < 8; ++g) {
      for (unsigned x = 0; x < 64; ++x) {
        const unsigned bit0 = x & 1, bit1 = (x >> 1) & 1, bit2 = (x >> 2) & 1;
        const unsigned bit3 = (x >> 3) & 1, bit4 = (x >> 4) & 1, bit5 = (x >> 5) & 1;
        const unsigned row = 2 * bit0 + bit5;
        const unsigned column = 8 * bit1 + 4 * bit2 + 2 * bit3 + bit4;
        const unsigned v = des::kS[g][row][column];
        // The output bits of the box, least significant first, at 4g .. 4g+3; then P.
        const std::uint32_t raw = static_cast<std::uint32_t>(v) << (4 * g);
        std::uint32_t out = 0;
        for (int j = 0; j < 32; ++j) {
          if ((raw >> (des::kP[static_cast<std::size_t>(j)] - 1)) & 1u) out |= 1u << j;
        }
        sp[g][x] = out;
      }
    }
  }

  template <std::size_t Bytes>
  static void FillPermutation(const std::uint8_t* table, int outBits,
                              std::uint64_t (&result)[Bytes][256]) {
    for (std::size_t byte = 0; byte < Bytes; ++byte) {
      for (unsigned value = 0; value < 256; ++value) {
        std::uint64_t out = 0;
        for (int j = 0; j < outBits; ++j) {
          const unsigned source = table[j] - 1u;
          if (source / 8 == byte && ((value >> (source % 8)) & 1u)) out |= std::uint64_t{1} << j;
        }
        result[byte][value] = out;
      }
    }
  }
};

const TFastTables& Tables() {
  static const TFastTables tables;
  return tables;
}

std::uint64_t Permute8(const std::uint64_t (&table)[8][256], std::uint64_t in) {
  std::uint64_t out = 0;
  for (int byte = 0; byte < 8; ++byte) out |= table[byte][(in >> (8 * byte)) & 0xFF];
  return out;
}

std::uint32_t Feistel(const TFastTables& t, std::uint32_t r, std::uint64_t roundKey) {
  const std::uint64_t x = (t.expand[0][r & 0xFF] | t.expand[1][(r >> 8) & 0xFF] |
                           t.expand[2][(r >> 16) & 0xFF] | t.expand[3][r >> 24]) ^
                          roundKey;
  std::uint32_t out = 0;
  for (int g = 0; g < 8; ++g) out ^= t.sp[g][(x >> (6 * g)) & 0x3F];
  return out;
}

// Applies a standard permutation table to a bit array held in a word (bit i = array bit i).
std::uint64_t PermuteBits(const std::uint8_t* table, int outBits, std::uint64_t in) {
  std::uint64_t out = 0;
  for (int j = 0; j < outBits; ++j) out |= ((in >> (table[j] - 1)) & 1u) << j;
  return out;
}

// "Rotate left" of a 28-bit array moves every element one index down (element k takes element
// k+1); with array bit k held in word bit k that is a right rotation of the word.
std::uint32_t RotateHalf(std::uint32_t half, int by) {
  return ((half >> by) | (half << (28 - by))) & 0x0FFFFFFFu;
}

}  // namespace

TBlockCipher::TBlockCipher(std::span<const std::uint8_t> key) {
  std::uint8_t padded[8] = {};
  std::copy_n(key.begin(), std::min<std::size_t>(key.size(), 8), padded);
  const std::uint64_t keyBits = LoadLE<std::uint64_t>(padded);
  const std::uint64_t cd = PermuteBits(des::kPC1.data(), 56, keyBits);
  std::uint32_t c = static_cast<std::uint32_t>(cd & 0x0FFFFFFFu);
  std::uint32_t d = static_cast<std::uint32_t>(cd >> 28);
  for (std::size_t round = 0; round < 16; ++round) {
    c = RotateHalf(c, des::kShifts[round]);
    d = RotateHalf(d, des::kShifts[round]);
    const std::uint64_t joined = c | (std::uint64_t{d} << 28);
    m_roundKeys[round] = PermuteBits(des::kPC2.data(), 48, joined);
  }
}

void TBlockCipher::Encipher(std::span<std::uint8_t> data) const {
  const TFastTables& t = Tables();
  for (std::size_t at = 0; at + kCipherBlockSize <= data.size(); at += kCipherBlockSize) {
    const std::uint64_t m = Permute8(t.ip, LoadLE<std::uint64_t>(data.data() + at));
    std::uint32_t l = static_cast<std::uint32_t>(m);
    std::uint32_t r = static_cast<std::uint32_t>(m >> 32);
    for (int round = 0; round < 16; ++round) {
      const std::uint32_t next = Feistel(t, r, m_roundKeys[static_cast<std::size_t>(round)]) ^ l;
      l = r;
      r = next;
    }
    // L then R, without exchanging the halves.
    StoreLE(data.data() + at, Permute8(t.ipInverse, l | (std::uint64_t{r} << 32)));
  }
}

void TBlockCipher::Decipher(std::span<std::uint8_t> data) const {
  const TFastTables& t = Tables();
  for (std::size_t at = 0; at + kCipherBlockSize <= data.size(); at += kCipherBlockSize) {
    const std::uint64_t m = Permute8(t.ip, LoadLE<std::uint64_t>(data.data() + at));
    std::uint32_t l = static_cast<std::uint32_t>(m);
    std::uint32_t r = static_cast<std::uint32_t>(m >> 32);
    for (int round = 15; round >= 0; --round) {
      const std::uint32_t next = Feistel(t, l, m_roundKeys[static_cast<std::size_t>(round)]) ^ r;
      r = l;
      l = next;
    }
    StoreLE(data.data() + at, Permute8(t.ipInverse, l | (std::uint64_t{r} << 32)));
  }
}

static std::size_t RoundUpToBlock(std::size_t length) {
  return (length + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize;
}

bool BlockEncipher(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain,
                   std::vector<std::uint8_t>& enciphered) {
  if (plain.empty() || key.empty() || key.size() > 8) return false;
  enciphered.assign(RoundUpToBlock(plain.size()), 0);
  std::copy(plain.begin(), plain.end(), enciphered.begin());
  TBlockCipher(key).Encipher(enciphered);
  return true;
}

bool BlockDecipher(std::span<const std::uint8_t> key, std::span<const std::uint8_t> enciphered,
                   std::vector<std::uint8_t>& plain) {
  if (enciphered.empty() || key.empty() || key.size() > 8) return false;
  plain.assign(RoundUpToBlock(enciphered.size()), 0);
  std::copy(enciphered.begin(), enciphered.end(), plain.begin());
  TBlockCipher(key).Decipher(plain);
  return true;
}

void XorBytes(const CipherKey& key, std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i % 8];
}

FileStringKey_Struct FileStringKey(std::string_view passPhrase) {
  FileStringKey_Struct keys;
  const std::size_t n = std::min<std::size_t>(passPhrase.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t r = RandomByte();
    keys.Stored[i] = r;
    keys.Working[i] = static_cast<std::uint8_t>(passPhrase[i]) & r;
  }
  return keys;
}

CipherKey FileStringReadKey(const CipherKey& stored, bool version11, std::string_view passPhrase) {
  CipherKey working = stored;
  if (version11) {
    for (std::size_t i = 0; i < std::min<std::size_t>(passPhrase.size(), 8); ++i) {
      working[i] &= static_cast<std::uint8_t>(passPhrase[i]);
    }
  }
  return working;
}

CipherKey ContainerKey(const CipherKey& stored, std::string_view passPhrase) {
  CipherKey working = stored;
  for (std::size_t i = 0; i < std::min<std::size_t>(passPhrase.size(), 8); ++i) {
    working[i] ^= static_cast<std::uint8_t>(passPhrase[i]);
  }
  return working;
}

std::uint8_t RandomByte() {
  static std::mutex lock;
  static std::mt19937 generator(static_cast<std::mt19937::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  const std::lock_guard<std::mutex> guard(lock);
  return static_cast<std::uint8_t>(generator() % 256);
}

CipherKey RandomKeyBytes() {
  CipherKey key;
  for (auto& byte : key) byte = RandomByte();
  return key;
}

}  // namespace vqtts
