#pragma once
// The original-sound mark around a clip icon: where it lies in the editor HTML with its
// transcript, and the mark rebuilt after the clip editor changed the transcript.
//
// Offsets are 0-based UTF-16 code units.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vqtts {

struct ClipMarkRegion_Struct {
  bool IconFound = false;  // the icon of the clip is in the HTML
  bool MarkFound = false;  // an opening original-sound mark holds the icon
  // [Start, End): the opening mark, transcript and closing mark; only the icon without a mark.
  std::size_t Start = 0;
  std::size_t End = 0;
  std::u16string Transcript;  // HTML between the marks; empty without a mark
};

// The region of clip n's icon ("audioimg_" + n) in html. The mark counts when "&lt;原声" stands
// before the icon (tags ignored) and a "&gt;" follows it; the transcript runs to the closing
// "&lt;/原声&gt;" (tags ignored). An opening mark that is never closed is taken alone, with an
// empty transcript, so that rebuilding it keeps the text after it where it is.
ClipMarkRegion_Struct FindOriginalSoundMark(std::u16string_view html, std::int32_t n);

// "&lt;<span class="LM">原声</span>" + icon + "&gt;" + transcript + the closing mark.
std::u16string OriginalSoundMarkHtml(std::u16string_view icon, std::u16string_view transcript);

}  // namespace vqtts
