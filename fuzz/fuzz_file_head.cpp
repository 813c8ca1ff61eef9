// File heads (tag, version, enciphered head texts, creation time) from hostile bytes.
#include <cstdint>
#include <string>

#include "Common/record_io.h"
#include "Common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Each tag gets its own fresh stream over the same bytes.
  for (const char* tag : {"VQTTS***********", "ECLCOMPFILE*****"}) {
    vqtts::TMemoryStream stream(bytes);
    vqtts::FileCommonHead_Struct head(tag, 1.0f);
    // Only when the head reads (enciphered, with the document phrase) are the tagged integer and
    // the end-mark search run on what follows.
    if (vqtts::ReadFileHead(stream, head, true, vqtts::ProgramPassPhrases().Document)) {
      std::int32_t value = 0;
      vqtts::ReadTaggedInt(stream, value);
      vqtts::SeekEndMark(stream);
    }
  }
  return 0;
}
