#pragma once
// Paths that arrive from the network or from downloaded lists never leave their root folder:
// no ".." parts, no absolute paths, no separators inside a file name.

#include <string>
#include <string_view>
#include <vector>

#include "storage/package.h"  // IsPlainFileName: not empty, not "." or "..", no separator

namespace vqtts {

// Splits a relative path as sent on the wire ('\' or '/' between parts). Parts are trimmed of
// blanks; empty and "." parts are dropped. False for a ".." part, a leading separator, a drive
// ("C:") or a control character.
bool SplitRelativePath(std::string_view path, std::vector<std::string>& parts);

// The part after the last '\' or '/'.
std::string_view FileNamePart(std::string_view path);

// folder (native, ending in "/") followed by the parts, each ending in "/".
std::string JoinFolder(std::string_view folder, const std::vector<std::string>& parts);

// True when path, with symbolic links resolved as far as it exists, lies inside root.
bool ResolvesInside(const std::string& root, const std::string& path);

// A folder path that ends in "/".
std::string WithSlash(std::string folder);

}  // namespace vqtts
