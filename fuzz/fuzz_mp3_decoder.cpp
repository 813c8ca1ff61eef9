// Hostile bytes through the decoder path: audiocompress, the real l3codecp.acm driver and mpg123,
// into a destination sized by the callers' rule and into a short one.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Common/reporter.h"
#include "audio/audio_compress.h"

namespace {

class TSilentReporter final : public vqtts::TReporter {
 public:
  void ShowMessage(std::string_view, std::string_view, vqtts::MessageKind) override {}
  bool Ask(std::string_view, std::string_view) override { return false; }
};

vqtts::audiocompress& Codec() {
  static TSilentReporter reporter;
  static std::unique_ptr<vqtts::audiocompress> codec = [] {
    vqtts::SetReporter(&reporter);
    vqtts::CodecLocations_Struct locations;
    locations.LocalDriver = VQTTS_PROGRAM_DIR "/l3codecp.acm";
    auto made = std::make_unique<vqtts::audiocompress>(locations);
    if (made->OpenDecoder() != 0) __builtin_trap();  // no driver: nothing would be tested
    return made;
  }();
  return *codec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> source(data, size);
  std::vector<std::uint8_t> pcm(vqtts::Mp3DecodeBufferSize(size) + 2);
  const int produced = Codec().Decode(source, pcm);
  if (produced > static_cast<int>(pcm.size())) __builtin_trap();
  std::vector<std::uint8_t> small(100);
  if (Codec().Decode(source, small) > 100) __builtin_trap();
  return 0;
}
