#pragma once
// Little-endian encoding of fixed-size numbers; every own byte format uses it.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace vqtts {

static_assert(std::endian::native == std::endian::little,
              "VQTTS formats are little-endian and the code assumes a little-endian host");

template <class T>
inline void StoreLE(void* at, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(at, &value, sizeof(T));
}

template <class T>
inline T LoadLE(const void* at) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// Appends the little-endian bytes of value to a byte string.
template <class T>
inline void AppendLE(std::string& out, T value) {
  char bytes[sizeof(T)];
  StoreLE(bytes, value);
  out.append(bytes, sizeof(T));
}

}  // namespace vqtts
