#pragma once
// Wrapping the editor's selection in a mark: the HTML that replaces the selection.

#include <string>
#include <string_view>

namespace vqtts {

inline constexpr std::string_view kSelectFirstText = "请先选中需要标记的部分！";

struct TMarkInsertion {
  bool Refused = false;  // nothing to insert; Message says why
  std::string Message;   // UTF-8
  std::u16string Html;   // what to insert at the selection
};

// selection is the selection's HTML; open and close are keywords (close may be empty). Unless
// bare, both are written in editor form, and a mark with a closing part needs a selection. Line
// breaks, paragraph tags and spaces at the selection's edges stay outside the mark.
TMarkInsertion InsertMark(std::u16string_view selection, std::u16string_view open,
                          std::u16string_view close, bool bare);

}  // namespace vqtts
