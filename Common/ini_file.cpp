/*
 * Reads INI text into a map of sections, each a map from key to value, with section and key names
 * trimmed and folded to lower-case ASCII so that Value, HasSection and Keys ignore case and
 * surrounding blanks. Load reads the whole file and passes it to Parse. Parse never clears what
 * earlier calls stored, so a second call adds to the first and cannot replace keys already
 * present.
 */
#include "Common/ini_file.h"

#include "Common/file_utils.h"

namespace vqtts {
namespace {

// Every byte up to and including space counts as blank, so tabs and the '\r' of CRLF line ends are
// removed too.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string TIniFile::Fold(std::string_view name) {
  std::string folded(Trim(name));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool TIniFile::Load(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  Parse(text);
  return true;
}

void TIniFile::Parse(std::string_view text) {
  // A UTF-8 byte order mark at the very start is skipped so it does not become part of the first
  // line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string section;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // The header name is stored folded, but m_sectionNames keeps the trimmed spelling of its first
    // appearance only, because emplace reports false for a name already seen in any case.
    if (line.front() == '[' && line.back() == ']') {
      section = Fold(line.substr(1, line.size() - 2));
      if (m_sections.emplace(section, std::map<std::string, std::string>()).second) {
        m_sectionNames.emplace_back(Trim(line.substr(1, line.size() - 2)));
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    // Lines with no '=' are ignored.
    if (equals == std::string_view::npos) continue;
    const std::string key = Fold(line.substr(0, equals));
    // Keys before any header go into the section named "", which operator[] creates on first use.
    auto& values = m_sections[section];
    // The first of repeated keys wins, as with the Windows profile functions.
    values.emplace(key, std::string(Trim(line.substr(equals + 1))));
  }
}

std::optional<std::string> TIniFile::Value(std::string_view section, std::string_view key) const {
  const auto found = m_sections.find(Fold(section));
  if (found == m_sections.end()) return std::nullopt;
  const auto value = found->second.find(Fold(key));
  if (value == found->second.end()) return std::nullopt;
  return value->second;
}

bool TIniFile::HasSection(std::string_view section) const {
  return m_sections.count(Fold(section)) != 0;
}

std::vector<std::string> TIniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  const auto found = m_sections.find(Fold(section));
  if (found == m_sections.end()) return keys;
  for (const auto& entry : found->second) keys.push_back(entry.first);
  return keys;
}

}  // namespace vqtts
