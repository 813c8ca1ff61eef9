// Compressed streams from hostile bytes, at every level, with and without a password.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Common/settings.h"
#include "storage/compressed_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int level = data[0] % 10;
  const std::string password = (data[0] & 0x80) != 0 ? vqtts::ProgramPassPhrases().DocumentStream : "";
  std::vector<std::uint8_t> out;
  std::string error;
  vqtts::DecompressBytes(std::span(data + 1, size - 1), level, password, out, error, 16 << 20);
  return 0;
}
