// Typed values and the "CH" record from hostile bytes: a failed read never moves the position.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/typed_value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view buffer(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  while (pos < buffer.size()) {
    const std::size_t before = pos;
    std::int32_t i = 0;
    std::uint8_t c = 0;
    bool b = false;
    float f = 0;
    double d = 0;
    std::string t;
    vqtts::CompHead_Struct head;
    vqtts::DecodeStatus status = vqtts::DecodeStatus::Malformed;
    switch (buffer[pos]) {
      case 'I': status = (size % 2) ? vqtts::ReadText(buffer, pos, t) : vqtts::ReadInt(buffer, pos, i); break;
      case 'C': status = vqtts::ReadCompHead(buffer, pos, head); if (status != vqtts::DecodeStatus::Ok) status = vqtts::ReadChar(buffer, pos, c); break;
      case 'B': status = vqtts::ReadBool(buffer, pos, b); break;
      case 'F': status = vqtts::ReadFloat(buffer, pos, f); break;
      case 'D': status = vqtts::ReadDouble(buffer, pos, d); break;
      default: break;
    }
    if (status != vqtts::DecodeStatus::Ok) {
      if (pos != before) std::abort();
      ++pos;  // as the network reader does: skip a byte and go on
    } else if (pos <= before || pos > buffer.size()) {
      std::abort();
    }
  }
  return 0;
}
