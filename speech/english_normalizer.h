#pragma once
// English text as the narrator of a listening exam reads it aloud, for the English voices outside
// SAPI contexts: clock times, money, titles and abbreviations, ordinals, dates, decades and years,
// ranges and scores, fractions, percentages and decimals, Roman numerals that are numbers,
// telephone, room, flight and bus numbers, units and temperatures are written out as words. So is
// every other number, so that every synthesiser says the same. Where the reading depends on the
// words around a number ("Room 302", "in 1998", "May 5"), it follows them.
//
// The result covers the text in order: verbatim pieces, and rewritten pieces that each stand for
// the input characters of one token (a range gives a piece per number and one for its dash), so
// that word positions are traced back exactly.

#include <string_view>
#include <vector>

#include "speech/text_normalizer.h"

namespace vqtts {

std::vector<NormalizedPiece_Struct> NormalizeEnglishText(std::u32string_view text);

}  // namespace vqtts
