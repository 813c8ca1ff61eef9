/*
 * Converts file strings between UTF-8 in memory and GBK in the file around the record calls; the
 * && order means nothing is written when the text has no GBK form, and reading succeeds only when
 * both steps do.
 */
#include "update/gbk_file_string.h"

#include "Common/record_io.h"
#include "Common/text_codec.h"

namespace vqtts {

bool WriteGbkFileString(TByteStream& stream, std::string_view utf8, bool encipher,
                        std::string_view passPhrase) {
  std::string gbk;
  return Utf8ToGbk(utf8, gbk) && WriteFileString(stream, gbk, encipher, passPhrase);
}

bool ReadGbkFileString(TByteStream& stream, std::string& utf8, bool encipher,
                       std::string_view passPhrase) {
  std::string gbk;
  return ReadFileString(stream, gbk, encipher, passPhrase) && GbkToUtf8(gbk, utf8);
}

}  // namespace vqtts
