#pragma once
// Document HTML comes from files and the clipboard, so it is untrusted: before it reaches the
// editor, everything that could run script is taken out. Removed: script, iframe, frame, frameset,
// object, embed, applet, base, meta and link elements (the containers with their content), every
// on... event attribute, srcdoc, and URL attributes whose value is a javascript:, vbscript: or
// data:text/html address (entities and blanks inside the scheme are seen through), and style
// attributes holding expression() or javascript:. Clip icons (img elements named audioimg_N or
// musicimg_N) are rebuilt with the program's own double-click hook. Everything else is kept byte
// for byte. Stateless and thread-safe.

#include <string>
#include <string_view>

namespace vqtts {

// imageFolder: where audio.gif and music.gif are, ending in '/'.
std::u16string SanitizeDocumentHtml(std::u16string_view html, std::u16string_view imageFolder);

}  // namespace vqtts
