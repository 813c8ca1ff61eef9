#pragma once
// The style attribute of editor HTML, cut to plain text presentation: what the editor's own
// commands write (colours, font, size, alignment, spacing) and what pasted text brings of the
// same kind. Stateless and thread-safe.

#include <string>
#include <string_view>

namespace vqtts {

// The declarations of css (a style attribute's value, UTF-8, character references already
// read) whose property is a plain presentation property and whose value holds only words,
// numbers, colours (#hex, rgb(), rgba(), hsl(), hsla()), quoted font names and !important,
// written again as "name: value; ..." with the names in lower case. Everything else is left out:
// addresses (url(), image-set()), other functions, escapes, comments, positioning. Empty when
// nothing is left.
std::string CleanInlineStyle(std::string_view css);

// The same for text pasted from other programs, cut further to what the editor's own style
// commands make: colours, size, weight, slant and underline.
std::string CleanPastedStyle(std::string_view css);

}  // namespace vqtts
