#pragma once
// Base64 in the standard alphabet (RFC 4648) with "=" padding and no line breaks.

#include <string>
#include <string_view>

namespace vqtts {

std::string Base64(std::string_view bytes);
// False for anything that is not padded standard Base64 (surrounding blanks are ignored).
bool Base64Decode(std::string_view text, std::string& bytes);

}  // namespace vqtts
