// The test-paper split of hostile editor HTML.
#include "editor/paper_export.h"
#include "fuzz/fuzz_html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string html = vqtts::fuzz::BytesToHtml(data, size);
  // The predicate accepts only id 1; the sections are then rendered with a bare head and the
  // result is discarded.
  const vqtts::TPaperSections sections =
      vqtts::SplitPaper(vqtts::PaperSourceHtml(html, [](std::int32_t id) { return id == 1; }));
  vqtts::PaperDocumentHtml(sections, u"<head></head>");
  return 0;
}
