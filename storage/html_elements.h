#pragma once
// The parts of document HTML that storage reads and writes: the element scanner, the resource
// number an editor element carries, the stored elements ("<AudioImg ResId=3>") and the clip icons.
// HTML is UTF-16 (the editor's units); positions are 0-based indices into it. Tag and attribute
// names compare ignoring ASCII case. Stateless and thread-safe.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/object_list.h"

namespace vqtts {

// One attribute of a scanned element, trimmed.
struct HTMLPro_Struct {
  std::u16string Name;
  std::u16string Value;
};

struct HtmlElement_Struct {
  std::size_t Start = 0;   // the '<'
  std::size_t TagEnd = 0;  // after the start tag's '>' (or the end of the HTML)
  std::size_t End = 0;     // after the matching end tag when there is one, else TagEnd
  // Keyed by the attribute name (UTF-8).
  ObjectList<HTMLPro_Struct> Attributes{true};

  // The first attribute of that name, or null.
  const HTMLPro_Struct* Attribute(std::u16string_view name) const;
};

// Finds the next element named tag at or after from: a '<', the name (ignoring case), then a blank,
// '/', '>' or the end. Attributes: a name up to '=', a blank or '>'; optionally '=' and a value that
// is quoted (up to the same quote) or runs to a blank or '>'. The content runs to the matching end
// tag of the same name, counting nested ones. False when there is no further such element.
bool ScanElement(std::u16string_view html, std::size_t from, std::u16string_view tag,
                 HtmlElement_Struct& element);

// The stored element kinds, in the order referenced ids are collected and renumbered.
inline constexpr std::u16string_view kStoredKinds[] = {u"AudioImg", u"MusicImg", u"BmpImg",
                                                       u"GifImg", u"JpgImg"};

// The resource number an editor element's text names: "musicimg_" then "audioimg_" (kind MusicImg
// or AudioImg) and otherwise the pictures "bmpimg_", "gifimg_", "jpgimg_". The number after the
// prefix (blanks, an optional '-', digits) counts only when hasResource answers true for it; else 0.
int ElementResourceNumber(std::u16string_view element, const std::function<bool(int)>& hasResource,
                          std::u16string& kind);

// The integer a text starts with after blanks: an optional '-' and decimal digits; 0 without digits.
// Values beyond the int range give 0.
int LeadingInteger(std::u16string_view text);

// Editor HTML to stored HTML: every <img> element that names a resource the container has becomes
// "<" + kind + " ResId=" + n + ">"; everything else is kept.
std::u16string EditorToStoredHtml(std::u16string_view html,
                                  const std::function<bool(int)>& hasResource);

// The ResId values of every stored element, all AudioImg elements in document order first, then
// MusicImg, BmpImg, GifImg, JpgImg. Values are the attribute texts, trimmed.
std::vector<std::u16string> ReferencedIds(std::u16string_view storedHtml);

// The clip icon the editor shows for resource n: kind u"Audio" or u"Music"; imageFolder holds
// audio.gif and music.gif and ends in '/'.
std::u16string ClipIconHtml(std::u16string_view kind, std::u16string_view n,
                            std::u16string_view imageFolder);

// ASCII case-insensitive helpers on UTF-16 text.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b);
std::size_t FindIgnoringCase(std::u16string_view text, std::u16string_view what,
                             std::size_t from = 0);

}  // namespace vqtts
