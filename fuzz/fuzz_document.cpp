// Documents and clipboard payloads from hostile bytes: head, script block, resources, renumbering,
// script removal and the pictures written for the editor.
#include <cstdint>
#include <string>

#include <stdlib.h>

#include "Common/byte_stream.h"
#include "Common/file_utils.h"
#include "storage/document_container.h"

namespace {

const std::string& Scratch() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/vqtts-fuzz-document-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern + "/" : std::string("/tmp/");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vqtts::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
  {
    vqtts::TVQTTSRes document;
    document.AddResource(std::make_unique<vqtts::ResLink_Struct>());
    std::u16string html;
    document.LoadFromStream(stream, size % 2 == 0, "/res/", Scratch(), html);
  }  // the container removes the pictures it wrote
  return 0;
}
