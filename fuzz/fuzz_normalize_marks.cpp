// Mark normalisation of loaded text, and the readers it uses, on hostile HTML.
#include "editor/markup.h"
#include "fuzz/fuzz_html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string html = vqtts::fuzz::BytesToHtml(data, size);
  const std::u16string normalized = vqtts::NormalizeMarks(html);
  vqtts::HtmlToText(normalized);
  // Starts at 1, so the backward match at pos - 1 never goes below zero on the first round.
  std::size_t pos = 1;
  while (pos <= normalized.size()) {
    // The mark read at pos feeds the closing match and the pause, repeat-count and prompt readers,
    // whose results are discarded.
    const std::u16string mark = vqtts::ExtractMark(normalized, pos);
    vqtts::CloseMatch(vqtts::CloseMarkText(mark), normalized, pos);
    vqtts::CloseMatchBackward(u"&lt;原声", normalized, pos - 1);
    vqtts::PauseMilliseconds(mark);
    vqtts::RepeatCount(mark);
    vqtts::RepeatPrompt(mark);
  }
  return 0;
}
