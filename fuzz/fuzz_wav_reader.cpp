// The WAV reader from hostile bytes, with and without the clip cap.
#include <cstdint>
#include <string_view>
#include <vector>

#include "audio/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool cap : {false, true}) {
    vqtts::TMemoryStream stream(bytes);
    std::vector<std::uint8_t> samples = {1, 2};
    const bool ok = vqtts::ReadWavStream(stream, cap, samples);
    if (!ok && samples.size() != 2) __builtin_trap();  // a failure must leave the output alone
    if (cap && samples.size() > vqtts::kClipCapacity) __builtin_trap();
  }
  return 0;
}
