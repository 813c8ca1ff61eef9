/*
 * Checks and rebuilds relative paths so they stay below a root. SplitRelativePath rejects forms
 * that could escape and yields clean parts. JoinFolder rebuilds a native folder from those parts,
 * and ResolvesInside checks the real location after symbolic links are followed.
 */
#include "update/safe_path.h"

#include <filesystem>

namespace vqtts {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool HasControl(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool SplitRelativePath(std::string_view path, std::vector<std::string>& parts) {
  parts.clear();
  if (HasControl(path)) return false;
  if (!path.empty() && IsSeparator(path.front())) return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::size_t at = 0;
  // The <= lets the text after the last separator count as a part: "a/./b/" gives a and b, and an
  // empty path gives no parts.
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = Trim(path.substr(at, end - at));
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  return true;
}

std::string_view FileNamePart(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string JoinFolder(std::string_view folder, const std::vector<std::string>& parts) {
  std::string joined = WithSlash(std::string(folder));
  // "/r" with parts a and b gives "/r/a/b/".
  for (const std::string& part : parts) joined += part + "/";
  return joined;
}

bool ResolvesInside(const std::string& root, const std::string& path) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::weakly_canonical(root, error);
  if (error) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  const std::filesystem::path relative = target.lexically_relative(base);
  // An empty relative path means no relation could be made, and a first part ".." means the target
  // lies above root; root itself gives "." and passes.
  return !relative.empty() && *relative.begin() != "..";
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace vqtts
