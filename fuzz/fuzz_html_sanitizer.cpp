// The clean-up of hostile HTML: whatever comes in, what comes out parses (as a browser would)
// into nothing but the allowed elements and attributes. (Parsed again, cleaned HTML may nest
// differently where an element was dropped from around a list item or inside a table; its
// elements and attributes are the checked ones all the same.)
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_html_text.h"
#include "storage/html_sanitizer.h"
#include "storage/tests/html_audit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string html = vqtts::fuzz::BytesToHtml(data, size);
  std::u16string clean;
  std::string error;
  if (!vqtts::SanitizeHtmlFragment(html, u"/res/", clean, error)) return 0;
  for (int round = 0; round < 2; ++round) {
    const std::string finding = vqtts::test::AuditCleanHtml(clean);
    if (!finding.empty()) {
      std::fprintf(stderr, "cleaned HTML still holds %s\n", finding.c_str());
      std::abort();
    }
    // What the editor sends back when saving is cleaned again at the next load.
    std::u16string again;
    if (!vqtts::SanitizeHtmlFragment(clean, u"/res/", again, error)) {
      std::fprintf(stderr, "cleaned HTML cannot be cleaned again: %s\n", error.c_str());
      std::abort();
    }
    clean.swap(again);
  }
  return 0;
}
