/*
 * Computes DES one bit at a time on vectors of ints. It builds sixteen round keys by PC-1, left
 * rotations of two 28-bit halves and PC-2. It then runs sixteen Feistel rounds between IP and
 * IP^-1 and packs the bits back into bytes. DesOptions decide the bit order inside bytes and S-box
 * outputs, and whether the halves swap before the last permutation.
 */
#include "Common/tests/des_reference.h"

#include <vector>

#include "Common/des_tables.h"

namespace vqtts::test {
namespace {

using Bits = std::vector<int>;

Bits ToBits(const std::uint8_t* bytes, int count, bool msbFirst) {
  Bits bits(static_cast<std::size_t>(count) * 8);
  for (int i = 0; i < count * 8; ++i) {
    // With msbFirst, bit 7 of each byte comes first, so 0x80 gives 1,0,0,0,0,0,0,0. Otherwise bit
    // 0 comes first, so 0x80 gives 0,0,0,0,0,0,0,1.
    const int bit = msbFirst ? 7 - i % 8 : i % 8;
    bits[static_cast<std::size_t>(i)] = (bytes[i / 8] >> bit) & 1;
  }
  return bits;
}

template <std::size_t N>
Bits Permute(const Bits& in, const std::array<std::uint8_t, N>& table) {
  Bits out(N);
  // Tables hold 1-based bit numbers, hence the minus one. Output bit j is input bit table[j].
  for (std::size_t j = 0; j < N; ++j) out[j] = in[table[j] - 1u];
  return out;
}

Bits Xor(const Bits& a, const Bits& b) {
  Bits out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ b[i];
  return out;
}

Bits F(const Bits& r, const Bits& k, bool sboxMsbFirst) {
  // Expands the 32-bit half to 48 bits, then mixes in the round key.
  const Bits x = Xor(Permute(r, des::kE), k);
  Bits out(32);
  for (int g = 0; g < 8; ++g) {
    const int* b = &x[static_cast<std::size_t>(6 * g)];
    // The outer bits pick the row and the middle four pick the column. For example, bits
    // 1,0,1,1,0,1 give row 2*1+1 = 3 and column 0+4+2+0 = 6.
    const int row = 2 * b[0] + b[5];
    const int column = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
    const int v = des::kS[g][row][column];
    for (int t = 0; t < 4; ++t) {
      // The 4-bit S-box value is spread over four output bits, top bit first or bottom bit first
      // depending on the option.
      out[static_cast<std::size_t>(4 * g + t)] = sboxMsbFirst ? (v >> (3 - t)) & 1 : (v >> t) & 1;
    }
  }
  return Permute(out, des::kP);
}

}  // namespace

std::array<std::uint8_t, 8> ReferenceDes(const std::array<std::uint8_t, 8>& key,
                                         const std::array<std::uint8_t, 8>& block, bool encipher,
                                         DesOptions options) {
  const Bits keyBits = ToBits(key.data(), 8, options.mostSignificantBitFirst);
  const Bits cd = Permute(keyBits, des::kPC1);
  // The 56 bits from PC-1 split into halves C and D of 28 bits each.
  Bits c(cd.begin(), cd.begin() + 28), d(cd.begin() + 28, cd.end());
  std::vector<Bits> roundKeys;
  for (const int shift : des::kShifts) {
    for (int s = 0; s < shift; ++s) {
      // Moving the front bit to the back is a left rotation by one, repeated as many times as
      // kShifts gives for that round.
      c.push_back(c.front()), c.erase(c.begin());
      d.push_back(d.front()), d.erase(d.begin());
    }
    Bits joined = c;
    joined.insert(joined.end(), d.begin(), d.end());
    roundKeys.push_back(Permute(joined, des::kPC2));
  }

  const Bits m = Permute(ToBits(block.data(), 8, options.mostSignificantBitFirst), des::kIP);
  Bits l(m.begin(), m.begin() + 32), r(m.begin() + 32, m.end());
  for (int round = 0; round < 16; ++round) {
    if (encipher) {
      Bits t = r;
      r = Xor(F(r, roundKeys[static_cast<std::size_t>(round)], options.sboxMostSignificantFirst), l);
      l = t;
    } else {
      Bits t = l;
      l = Xor(F(l, roundKeys[static_cast<std::size_t>(15 - round)], options.sboxMostSignificantFirst),
              r);
      r = t;
    }
  }
  // With exchangeHalves set, R precedes L before IP^-1, as the header describes for the standard.
  Bits joined = options.exchangeHalves ? r : l;
  const Bits& second = options.exchangeHalves ? l : r;
  joined.insert(joined.end(), second.begin(), second.end());
  const Bits out = Permute(joined, des::kIPInverse);

  std::array<std::uint8_t, 8> bytes{};
  for (int i = 0; i < 64; ++i) {
    // Packs with the same bit order used to unpack, so the option affects input and output alike.
    const int bit = options.mostSignificantBitFirst ? 7 - i % 8 : i % 8;
    bytes[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(out[static_cast<std::size_t>(i)] << bit);
  }
  return bytes;
}

}  // namespace vqtts::test
