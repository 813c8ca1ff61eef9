// Record strings and cipher headers from hostile bytes.
#include <cstdint>
#include <string>

#include "Common/record_io.h"
#include "Common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vqtts::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
  vqtts::EnCryptHead_Struct head;
  // Without a readable cipher header, rewinds so every byte is read as records, with a cipher made
  // from the default head.
  if (!vqtts::ReadEnCryptHead(stream, head)) stream.Seek(0);
  const vqtts::RecordCipher_Struct cipher = vqtts::MakeRecordCipher(head, vqtts::ProgramPassPhrases().Package);
  std::string text;
  // Stops at the first failed record read or when no end mark follows a record.
  while (vqtts::ReadRecordString(stream, text, cipher)) {
    if (!vqtts::SeekEndMark(stream)) break;
  }
  return 0;
}
