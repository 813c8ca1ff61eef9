#pragma once
// Where the sections of a script begin in its editor HTML: at every heading (<h1> to <h6>) and
// at every question block (the "<试题>" mark), as a teacher lays out a test. Stateless.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vqtts {

struct _ScriptSectionStart_Struct {
  std::size_t Offset = 0;  // 0-based, in UTF-16 units of the HTML
  std::u16string Title;    // a heading's text; empty for a question block
};

// In document order.
std::vector<_ScriptSectionStart_Struct> ScriptSectionStarts(std::u16string_view html);

}  // namespace vqtts
