#pragma once
// Version texts name what version of a file is installed or offered:
//   "Win:" major.minor.release.build for a program with a version section,
//   "Data:" "yyyy-mm-dd hh:nn" "," save count for a data file with a version trailer.

#include <cstdint>
#include <string>
#include <string_view>

#include "Common/record_io.h"

namespace vqtts {

// "Data:" + last saved as "yyyy-mm-dd hh:nn" + "," + save count.
std::string DataVersionText(const DataFileVersion_Struct& info);
// "Win:" + the four parts of a fixed version. The minor and build parts keep only the low 8 bits
// of their 16-bit halves, the way version texts have always been formed (1.300.0.2 gives
// "Win:1.44.0.2"); servers form theirs the same way.
std::string WinVersionText(std::uint32_t versionMS, std::uint32_t versionLS);
// The version text of a local file: "Win:" when it has a version section, else "Data:" when it
// ends in a version trailer, else empty.
std::string LocalVersionText(const std::string& path);

struct VersionOrder {
  bool comparable = false;
  int order = 0;  // > 0: a is newer than b; < 0: older; 0: the same
};

// Both texts must start with the same kind ("win:" or "data:", any case). Win texts compare
// their four numbers in turn; Data texts compare the counter after the comma, then the date.
// Anything missing or not a number makes the pair not comparable.
VersionOrder CompareVersionTexts(std::string_view a, std::string_view b);

}  // namespace vqtts
