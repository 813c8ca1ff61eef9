#pragma once
// A small reader for INI files: "[Section]" lines, "Key=Value" lines, comments after ';' or '#'
// at the start of a line. Section and key names compare ignoring ASCII case; values are trimmed.
// The core uses it for the program folder's settings; the desktop program uses QSettings.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqtts {

class TIniFile {
 public:
  // False when the file cannot be read.
  bool Load(const std::string& path);
  void Parse(std::string_view text);

  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // The key names of a section, in lower case and sorted; empty for a missing section.
  std::vector<std::string> Keys(std::string_view section) const;
  // Section names as first written, in file order (a repeated section is listed once; the
  // keys before any section header are not a section).
  const std::vector<std::string>& SectionNames() const { return m_sectionNames; }

 private:
  static std::string Fold(std::string_view name);
  std::map<std::string, std::map<std::string, std::string>> m_sections;
  std::vector<std::string> m_sectionNames;
};

}  // namespace vqtts
