#pragma once
// A slow, literal DES over bit arrays, used as the oracle for the table-driven cipher. Its
// options switch between the standard's numbering and ours, so the same code checks the
// tables against the standard's published vectors and the cipher against the variant.

#include <array>
#include <cstdint>

namespace vqtts::test {

struct DesOptions {
  bool mostSignificantBitFirst = false;  // the standard numbers bits from the top of each byte
  bool sboxMostSignificantFirst = false;  // the standard writes S-box outputs top bit first
  bool exchangeHalves = false;            // the standard applies IP^-1 to R16 L16
};

inline constexpr DesOptions kStandardDes{true, true, true};
inline constexpr DesOptions kVariantDes{false, false, false};

std::array<std::uint8_t, 8> ReferenceDes(const std::array<std::uint8_t, 8>& key,
                                         const std::array<std::uint8_t, 8>& block, bool encipher,
                                         DesOptions options);

}  // namespace vqtts::test
