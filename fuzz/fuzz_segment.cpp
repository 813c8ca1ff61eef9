// Segmentation of hostile editor HTML: no crash, and no endless repeat expansion.
#include "fuzz/fuzz_html_text.h"
#include "speech/segmenter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string html = vqtts::fuzz::BytesToHtml(data, size);
  vqtts::TPlayChunkList list;
  vqtts::TSegmenter segmenter(list, vqtts::AllVoicesPresent(), [](std::int32_t id) { return id % 2 == 1; });
  segmenter.Segment(html);
  return 0;
}
