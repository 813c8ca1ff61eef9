// The read-aloud's editor model over hostile editor HTML: positions, reading texts and the three
// find operations, with cursor and saved range anywhere (also outside the text). No crash, every
// result inside the text, and a judged find loop that always ends.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_html_text.h"
#include "speech/read_aloud.h"
#include "speech/text_editor_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first four bytes place the cursor and the saved range and choose the needle's length.
  const int cursor = static_cast<int>(data[0]) - 16;
  const int savedRight = static_cast<int>(data[1]) - 16;
  const std::size_t needleLength = 1 + data[2] % 8;
  const bool refuse = (data[3] & 1) != 0;
  const std::u16string html = vqtts::fuzz::BytesToHtml(data + 4, size - 4);
  const std::u16string needle = html.substr(html.size() / 2, needleLength);

  vqtts::TTextEditorModel model(html, [refuse](std::string_view content) {
    int left = 0;
    int right = 0;
    if (!vqtts::ParseEditorRange(content, left, right) || left < 0 || right < left) std::abort();
    return refuse ? "0" : "1";
  });
  const int length = model.Length();
  model.Text(-5, length + 5);
  model.SetCurPos(cursor);
  model.SetSavedRange(cursor, savedRight);
  std::u16string text;
  model.GetReadingText(true, text);
  model.GetReadingText(false, text);
  std::string result;
  model.FindTextNoSel(cursor, needle, result);
  bool found = false;
  model.FindBackText(needle, found);
  model.FindBackText(u"<", found);
  // A follower's loop: every refused match moves on, so it ends.
  model.SetCurPos(0);
  for (int steps = 0;; ++steps) {
    int left = 0;
    int right = 0;
    if (!model.FindText(needle, true, result) || !vqtts::ParseEditorRange(result, left, right) ||
        (left == 0 && right == 0) || left != right) {
      break;
    }
    if (steps > length) std::abort();
  }
  if (model.SelectionStart() < 0 || model.SelectionEnd() > length ||
      model.SelectionStart() > model.SelectionEnd()) {
    std::abort();
  }
  model.SendLeftArrow();
  return 0;
}
