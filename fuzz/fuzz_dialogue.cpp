// M/W dialogue recognition on hostile HTML.
#include "editor/dialogue.h"
#include "fuzz/fuzz_html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The speaker rules are built once, on the first call, and reused by every later input, so each
  // run pays only for recognition.
  static const vqtts::TMarkTransList& rules = [] () -> const vqtts::TMarkTransList& {
    static vqtts::TMarkTransList list;
    vqtts::BuildSpeakerRules(list);
    return list;
  }();
  std::u16string html = vqtts::fuzz::BytesToHtml(data, size);
  vqtts::RecognizeDialogue(rules, html);
  return 0;
}
