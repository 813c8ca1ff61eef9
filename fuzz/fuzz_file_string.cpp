// File strings, enciphered and plain, from hostile bytes.
#include <cstdint>
#include <string>

#include "Common/record_io.h"
#include "Common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Both modes read the same bytes, each from a fresh stream.
  for (const bool encipher : {true, false}) {
    vqtts::TMemoryStream stream(bytes);
    std::string text;
    // Reads strings back to back until one fails or the stream is used up; the reads themselves
    // are the test.
    while (vqtts::ReadFileString(stream, text, encipher, vqtts::ProgramPassPhrases().Document) &&
           stream.Position() < stream.Size()) {
    }
  }
  return 0;
}
