// The clean-up of hostile HTML: whatever comes in, what comes out parses (as a browser would)
// into nothing but the allowed elements and attributes, and cleaning it again changes nothing.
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
  const std::string finding = vqtts::test::AuditCleanHtml(clean);
  if (!finding.empty()) {
    std::fprintf(stderr, "cleaned HTML still holds %s\n", finding.c_str());
    std::abort();
  }
  std::u16string again;
  if (!vqtts::SanitizeHtmlFragment(clean, u"/res/", again, error) || again != clean) {
    std::fprintf(stderr, "cleaning the cleaned HTML changed it\n");
    std::abort();
  }
  return 0;
}
