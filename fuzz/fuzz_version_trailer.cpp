// Version trailers from hostile bytes, then a trailer written over them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/record_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vqtts::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
  stream.Seek(static_cast<std::int64_t>(size / 2));
  vqtts::DataFileVersion_Struct info;
  const std::int64_t start = vqtts::ReadVersionTrailer(stream, info);
  if (start < 0 && stream.Position() != static_cast<std::int64_t>(size / 2)) std::abort();
  if (start > static_cast<std::int64_t>(size)) std::abort();
  // Writing a trailer always leaves exactly one, found again where it was written.
  vqtts::DataFileVersion_Struct written;
  written.SaveCount = 5;
  if (!vqtts::WriteVersionTrailer(stream, written, true)) std::abort();
  vqtts::DataFileVersion_Struct again;
  const std::int64_t at = vqtts::ReadVersionTrailer(stream, again);
  if (at < 0 || at + 57 != stream.Size() || again.SaveCount != 5) std::abort();
  return 0;
}
