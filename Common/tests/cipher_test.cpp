/*
 * Checks the DES tables and the table-driven block cipher against the bit-level reference. The
 * reference with the standard's options must reproduce published vectors before the same
 * reference, with the variant's options, judges BlockEncipher on random inputs. Further tests fix
 * how the cipher pads short keys and inputs with zeros, enciphers each block alone and refuses bad
 * arguments. The rest cover the repeating XOR and how file-string and container keys come from
 * stored bytes and a pass phrase.
 */
#include "Common/cipher.h"

#include <random>
#include <set>

#include <gtest/gtest.h>

#include "Common/des_tables.h"
#include "Common/tests/des_reference.h"

namespace vqtts {
namespace {

using Block = std::array<std::uint8_t, 8>;

Block FromHex(std::uint64_t value) {  // big-endian, as the standard's vectors are printed
  Block block{};
  // Byte 0 takes bits 63 to 56, so 0x0123456789ABCDEF becomes {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
  // 0xCD, 0xEF}.
  for (int i = 0; i < 8; ++i) block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  return block;
}

TEST(DesTables, EverySBoxRowIsAPermutation) {
  for (int box = 0; box < 8; ++box) {
    for (int row = 0; row < 4; ++row) {
      // A row of 16 entries turns into 16 distinct values only if no entry repeats.
      std::set<int> seen(std::begin(des::kS[box][row]), std::end(des::kS[box][row]));
      EXPECT_EQ(seen.size(), 16u) << "S" << box + 1 << " row " << row;
    }
  }
}

// The reference, run with the standard's numbering, must give the standard's published answers;
// that proves the tables and the reference's rounds before they judge the fast cipher.
TEST(DesTables, StandardNumberingGivesPublishedVectors) {
  struct Vector {
    std::uint64_t key, plain, cipher;
  };
  const Vector vectors[] = {
      {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
      {0x0E329232EA6D0D73, 0x8787878787878787, 0x0000000000000000},
      {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(test::ReferenceDes(FromHex(v.key), FromHex(v.plain), true, test::kStandardDes),
              FromHex(v.cipher));
  }
}

TEST(BlockCipher, MatchesTheStepByStepVariantOnRandomKeysAndBlocks) {
  // A fixed seed makes every run check the same 300 keys and blocks.
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    Block key{}, block{};
    for (auto& b : key) b = static_cast<std::uint8_t>(random());
    for (auto& b : block) b = static_cast<std::uint8_t>(random());
    const Block expected = test::ReferenceDes(key, block, true, test::kVariantDes);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(BlockEncipher(key, block, out));
    ASSERT_EQ(out.size(), 8u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin())) << "trial " << trial;
    // Deciphering the expected output with the same key must return the block, which checks the
    // reference's reverse path as well.
    EXPECT_EQ(test::ReferenceDes(key, expected, false, test::kVariantDes), block);
  }
}

// Given the standard's first key and block, the cipher must not produce the standard's answer,
// because the variant's bit numbering changes the result.
TEST(BlockCipher, DiffersFromStandardDes) {
  const Block key = FromHex(0x133457799BBCDFF1), block = FromHex(0x0123456789ABCDEF);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(BlockEncipher(key, block, out));
  const Block standard = FromHex(0x85E813540F0AB405);
  EXPECT_FALSE(std::equal(out.begin(), out.end(), standard.begin()));
}

// A five-byte key must act like the same five bytes followed by three zeros. The 11-byte input
// spans two blocks.
TEST(BlockCipher, ShortKeyIsPaddedWithZeroBytes) {
  const std::vector<std::uint8_t> shortKey = {'a', 'b', 'c', 'd', 'e'};
  const std::vector<std::uint8_t> padded = {'a', 'b', 'c', 'd', 'e', 0, 0, 0};
  const std::vector<std::uint8_t> plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::vector<std::uint8_t> a, b;
  ASSERT_TRUE(BlockEncipher(shortKey, plain, a));
  ASSERT_TRUE(BlockEncipher(padded, plain, b));
  EXPECT_EQ(a, b);
}

// Nine input bytes round up to two blocks. The seven padding bytes come back as zeros when
// deciphered.
TEST(BlockCipher, NineBytesGiveSixteenAndDecipherBack) {
  const CipherKey key = {9, 8, 7, 6, 5, 4, 3, 2};
  const std::vector<std::uint8_t> plain = {'l', 'i', 's', 't', 'e', 'n', 'i', 'n', 'g'};
  std::vector<std::uint8_t> enciphered, deciphered;
  ASSERT_TRUE(BlockEncipher(key, plain, enciphered));
  EXPECT_EQ(enciphered.size(), 16u);
  ASSERT_TRUE(BlockDecipher(key, enciphered, deciphered));
  ASSERT_EQ(deciphered.size(), 16u);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), deciphered.begin()));
  EXPECT_TRUE(std::all_of(deciphered.begin() + 9, deciphered.end(), [](auto b) { return b == 0; }));
}

TEST(BlockCipher, BlocksAreEncipheredAlone) {
  const CipherKey key = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<std::uint8_t> twice = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(BlockEncipher(key, twice, out));
  // Two equal plaintext blocks must give two equal cipher blocks, so no block depends on the one
  // before it.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, out.begin() + 8));
}

TEST(BlockCipher, RefusesEmptyInputAndBadKeys) {
  // The all-zero key is accepted as a key. Only the empty data makes the first two calls fail.
  const CipherKey key{};
  const std::vector<std::uint8_t> empty, data = {1}, nineKey(9, 1);
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(BlockEncipher(key, empty, out));
  EXPECT_FALSE(BlockDecipher(key, empty, out));
  // Keys are accepted only from one to eight bytes long: an empty key and a nine-byte key both
  // fail.
  EXPECT_FALSE(BlockEncipher(empty, data, out));
  EXPECT_FALSE(BlockEncipher(nineKey, data, out));
}

TEST(XorBytes, RepeatsTheKeyEveryEightBytes) {
  const CipherKey key = {1, 2, 4, 8, 16, 32, 64, 128};
  std::vector<std::uint8_t> bytes(10, 0xFF);
  // Byte i is XORed with key[i % 8], so bytes 8 and 9 reuse key[0] and key[1]: 0xFF ^ 1 = 0xFE and
  // 0xFF ^ 2 = 0xFD.
  XorBytes(key, bytes);
  const std::vector<std::uint8_t> expected = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F, 0xFE, 0xFD};
  EXPECT_EQ(bytes, expected);
}

TEST(Keys, FileStringKeyOfAShortPassPhraseLeavesTheRestZero) {
  // Repeated so the relation is seen across several calls, whatever stored bytes each call
  // produces.
  for (int trial = 0; trial < 20; ++trial) {
    const FileStringKey_Struct keys = FileStringKey("abc");
    for (std::size_t i = 0; i < 3; ++i) {
      // For each pass-phrase byte, the working key is that stored byte ANDed with the pass-phrase
      // byte.
      EXPECT_EQ(keys.Working[i], keys.Stored[i] & "abc"[i]);
    }
    for (std::size_t i = 3; i < 8; ++i) {
      EXPECT_EQ(keys.Stored[i], 0);
      EXPECT_EQ(keys.Working[i], 0);
    }
    // Reading the stored bytes back with the flag set and the same pass phrase must rebuild the
    // working key.
    EXPECT_EQ(FileStringReadKey(keys.Stored, true, "abc"), keys.Working);
  }
}

TEST(Keys, VersionTenHeadersUseTheStoredBytesAsTheyAre) {
  const CipherKey stored = {0xFF, 0x0F, 0xF0, 1, 2, 3, 4, 5};
  // With the flag off, the stored bytes are the key unchanged. With it on, each byte is ANDed with
  // the pass phrase, for example 0x0F & 'b' (0x62) = 0x02.
  EXPECT_EQ(FileStringReadKey(stored, false, "abcdefgh"), stored);
  const CipherKey anded = {0xFF & 'a', 0x0F & 'b', 0xF0 & 'c', 1 & 'd', 2 & 'e', 3 & 'f', 4 & 'g', 5 & 'h'};
  EXPECT_EQ(FileStringReadKey(stored, true, "abcdefgh"), anded);
}

TEST(Keys, ContainerKeyIsStoredBytesXorPassPhrase) {
  const CipherKey stored = {1, 2, 3, 4, 5, 6, 7, 8};
  const CipherKey expected = {1 ^ 'P', 2 ^ 'a', 3 ^ 's', 4 ^ 's', 5 ^ 'w', 6 ^ 'o', 7 ^ 'r', 8 ^ 'd'};
  // The container key is each stored byte XORed with the matching pass-phrase byte.
  EXPECT_EQ(ContainerKey(stored, "Password"), expected);
}

}  // namespace
}  // namespace vqtts
