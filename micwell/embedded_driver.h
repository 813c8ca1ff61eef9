#pragma once
// The codec driver, built into Micwell at build time.

#include <cstdint>
#include <span>

namespace micwell {

std::span<const std::uint8_t> EmbeddedDriver();

}  // namespace micwell
