#pragma once
// HTML from outside (a document's script, the private clipboard payload, rich text pasted from
// other programs) reaches the editor only through here. It is parsed as a browser parses it
// (storage/html_parse.h), cut to the elements and attributes the editor itself makes, and written
// out again with every text and attribute value escaped, so the editor sees exactly the tree that
// was checked and nothing in it can run script:
//  - kept: paragraphs, line breaks, mark spans, pictures and clip icons, text styles (b, i, u,
//    font, sub, sup, ...), lists, tables, headings, quotes; their tags in lower case;
//  - dropped with their content: script, style and every other element whose content a browser
//    reads as raw text (textarea, title, xmp, noscript, iframe, noembed, noframes, plaintext),
//    template, embedded objects, form controls, metadata, and everything inside svg or math;
//  - dropped as tags, content kept: every other element (links, forms, unknown tags);
//  - comments dropped;
//  - attributes: only class, style, align, dir, lang and title everywhere, and per element its
//    few presentation attributes (img src/alt/width/height, font color/size/face, table cell
//    spans, ...). A style keeps only plain presentation properties with plain values; an img src
//    only a path or a file, http, https or picture data address; a name only the resource form
//    "bmpimg_3". Nothing named id, nothing starting with "on".
//  - clip icons (img named audioimg_N or musicimg_N) are written anew as the program makes
//    them, pointing at the icon pictures in imageFolder; a stored resource element that is left
//    ("<BmpImg ResId=3>", a picture whose resource is missing) stays, with its number only.
// Stateless and thread-safe.

#include <string>
#include <string_view>

#include "storage/html_parse.h"

namespace vqtts {

// The cleaned HTML of a fragment into clean. False (clean emptied, error set) when the HTML is
// beyond what the parser is allowed to spend on it (see HtmlParseLimits_Struct). imageFolder
// holds audio.gif and music.gif and ends in '/'.
bool SanitizeHtmlFragment(std::u16string_view html, std::u16string_view imageFolder,
                          std::u16string& clean, std::string& error,
                          const HtmlParseLimits_Struct& limits = {});

// The same for rich text pasted from another program, cut further: styles keep only what the
// editor's own style commands make (colours, size, bold, italic, underline); pictures from the
// network or without an address and clip icons are dropped, and stored resource elements keep
// only their text (their resources are another document's).
bool SanitizePastedHtml(std::u16string_view html, std::u16string& clean, std::string& error,
                        const HtmlParseLimits_Struct& limits = {});

}  // namespace vqtts
