// Download breakpoint files (".fp") from hostile bytes.
#include <cstdint>
#include <cstdlib>

#include "Common/byte_stream.h"
#include "update/net_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vqtts::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
  vqtts::NetFile_Struct point;
  // Only inputs that read as a breakpoint go on to the round trip; the rest end quietly.
  if (!vqtts::ReadBreakpoint(stream, point)) return 0;
  vqtts::TMemoryStream again;
  if (vqtts::WriteBreakpoint(again, point)) {
    // Rewinds, since writing leaves the position at the end.
    again.Seek(0);
    vqtts::NetFile_Struct reread;
    // Reading back what was written must succeed and keep Received and TargetPath.
    if (!vqtts::ReadBreakpoint(again, reread) || reread.Received != point.Received ||
        reread.TargetPath != point.TargetPath) {
      std::abort();
    }
  }
  return 0;
}
