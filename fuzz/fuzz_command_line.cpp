// The program's command line from any bytes (a file manager hands over whatever path it has):
// the new-window form stays within int, a document path is the text less its enclosing quotes.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vqtts::StartRequest_Struct request = vqtts::ParseCommandLine(text);
  using Kind = vqtts::StartRequest_Struct::TKind;
  if (text.empty() != (request.Kind == Kind::None)) __builtin_trap();
  if (request.Kind == Kind::Document) {
    if (request.Document.size() != text.size() && request.Document.size() + 2 != text.size())
      __builtin_trap();
    if (text.find(request.Document) == std::string_view::npos) __builtin_trap();
  }
  std::size_t pos = 0;
  vqtts::ParseLooseInt(text, pos);
  if (pos > text.size()) __builtin_trap();
  return 0;
}
