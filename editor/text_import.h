#pragma once
// Old scripts are plain text files with typed marks. Loading one gives editor HTML in which the
// typed marks are still escaped text; NormalizeMarks then makes them marks.

#include <string>
#include <string_view>

namespace vqtts {

// The bytes of a text file as editor HTML: "<" and ">" escaped, each line end (CR LF, or LF as
// Linux editors write it) a "<br>". The bytes are UTF-8 when they are valid UTF-8 (a leading
// byte-order mark is dropped), else GBK, as the Windows program wrote them. False, with the
// reason, when they are neither.
bool PlainTextToEditorHtml(std::string_view bytes, std::u16string& html, std::string& error);

}  // namespace vqtts
