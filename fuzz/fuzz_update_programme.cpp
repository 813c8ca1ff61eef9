// The update programme file from hostile bytes: a read either fails as a whole or gives lists
// that survive being written and read again.
#include <cstdint>
#include <cstdlib>

#include "Common/byte_stream.h"
#include "Common/settings.h"
#include "update/update_programme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view phrase = vqtts::ProgramPassPhrases().Update;
  vqtts::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
  vqtts::UpdateProgress_Struct programme;
  if (!programme.Read(stream, phrase)) {
    if (programme.UpdateFiles.Count() != 0 || programme.NetFiles.Count() != 0) std::abort();
    return 0;
  }
  vqtts::TMemoryStream again;
  if (!programme.Write(again, phrase)) return 0;  // a text without GBK form
  again.Seek(0);
  vqtts::UpdateProgress_Struct reread;
  if (!reread.Read(again, phrase) || reread.NetFiles.Count() != programme.NetFiles.Count() ||
      reread.UpdateFiles.Count() != programme.UpdateFiles.Count()) {
    std::abort();
  }
  return 0;
}
