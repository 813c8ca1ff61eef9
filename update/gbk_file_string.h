#pragma once
// File strings of the update files: UTF-8 in memory, GBK in the file.

#include <string>
#include <string_view>

#include "Common/byte_stream.h"

namespace vqtts {

// False when the text has no GBK form or cannot be written.
bool WriteGbkFileString(TByteStream& stream, std::string_view utf8, bool encipher,
                        std::string_view passPhrase);
// False when nothing readable is there or the bytes are not GBK.
bool ReadGbkFileString(TByteStream& stream, std::string& utf8, bool encipher,
                       std::string_view passPhrase);

}  // namespace vqtts
