/*
 * Reads version information out of ELF program files. ReadVersionResource opens the file and lets
 * TElfReader parse the ELF header and section table, look the section up by name in the
 * section-name table and read its bytes. ParseVersionSection then decodes the fixed fields and the
 * key/value strings, storing known keys through WinVersion_Struct::Field. Every read is
 * range-checked against the file size, and output reaches the caller only after parsing fully
 * succeeds.
 */
#include "Common/version_resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/byte_order.h"
#include "Common/byte_stream.h"

namespace vqtts {
namespace {

// Limits that keep a hostile file from making us read or allocate much.
constexpr std::uint64_t kMaxSectionCount = 1u << 16;
constexpr std::uint64_t kMaxNameTableSize = 1u << 20;
constexpr std::uint64_t kMaxVersionSectionSize = 1u << 16;

struct SectionHeader {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

constexpr std::uint32_t kSectionNoBits = 8;  // SHT_NOBITS: occupies no file space

class TElfReader {
 public:
  // The file size is read once here, and every later ReadRange is checked against it.
  explicit TElfReader(TStdioFile& file) : m_file(file), m_fileSize(file.Size()) {}

  // Finds the named section and reads its bytes (at most maxSize).
  bool ReadSection(std::string_view wanted, std::uint64_t maxSize, std::vector<std::uint8_t>& out) {
    if (!ReadHeader()) return false;
    SectionHeader names;
    // The name table must hold file bytes and stay under 1 MiB, because it is read whole.
    if (!Section(m_nameIndex, names) || names.type == kSectionNoBits ||
        names.size > kMaxNameTableSize) {
      return false;
    }
    std::vector<std::uint8_t> table;
    if (!ReadRange(names.offset, names.size, table)) return false;
    // Index 0 is the reserved null entry of an ELF section table, so the search starts at 1.
    // Unreadable entries and names outside the table are skipped, not fatal.
    for (std::uint64_t i = 1; i < m_count; ++i) {
      SectionHeader section;
      if (!Section(i, section) || section.name >= table.size()) continue;
      const char* name = reinterpret_cast<const char*>(table.data()) + section.name;
      const std::size_t room = table.size() - section.name;
      // A name with no terminator inside the table is skipped, so the string_view never reads past
      // the table.
      if (strnlen(name, room) == room || std::string_view(name) != wanted) continue;
      // The first matching name decides. A match without file bytes, or over maxSize, fails rather
      // than continuing the search.
      if (section.type == kSectionNoBits || section.size > maxSize) return false;
      return ReadRange(section.offset, section.size, out);
    }
    return false;
  }

 private:
  bool ReadRange(std::uint64_t offset, std::uint64_t size, std::vector<std::uint8_t>& out) {
    // Compares size with fileSize minus offset instead of adding the two, so a huge size cannot
    // wrap; offset 10 with size 2^64-1 fails.
    if (offset > static_cast<std::uint64_t>(m_fileSize) ||
        size > static_cast<std::uint64_t>(m_fileSize) - offset) {
      return false;
    }
    out.resize(static_cast<std::size_t>(size));
    return m_file.Seek(static_cast<std::int64_t>(offset)) && m_file.ReadExact(out);
  }

  bool ReadHeader() {
    std::vector<std::uint8_t> h;
    // The 64-byte form is tried first. A file of 52 to 63 bytes can only pass with the 32-bit
    // header.
    if (!ReadRange(0, 64, h) && !ReadRange(0, 52, h)) return false;
    if (std::memcmp(h.data(), "\x7f" "ELF", 4) != 0) return false;
    if (h[5] != 1) return false;  // little-endian only
    // Byte 4 is the ELF class: 2 selects the 64-bit layout, 1 the 32-bit layout, and anything else
    // fails.
    m_wide = h[4] == 2;
    if (!m_wide && h[4] != 1) return false;
    if (m_wide && h.size() < 64) return false;
    m_sectionOffset = m_wide ? LoadLE<std::uint64_t>(&h[0x28]) : LoadLE<std::uint32_t>(&h[0x20]);
    m_entrySize = LoadLE<std::uint16_t>(&h[m_wide ? 0x3A : 0x2E]);
    m_count = LoadLE<std::uint16_t>(&h[m_wide ? 0x3C : 0x30]);
    m_nameIndex = LoadLE<std::uint16_t>(&h[m_wide ? 0x3E : 0x32]);
    // Entries shorter than the layout Section parses, or a missing section table, end the read.
    if (m_entrySize < (m_wide ? 64u : 40u) || m_sectionOffset == 0) return false;
    // Large files keep the real counts in section 0.
    SectionHeader first;
    // A count of 0 takes the count from section 0's size, and index 0xFFFF takes the name index
    // from its link field.
    if (m_count == 0 || m_nameIndex == 0xFFFF) {
      m_count = std::max<std::uint64_t>(m_count, 1);
      if (!Section(0, first)) return false;
      if (m_count == 1) m_count = first.size;
      if (m_nameIndex == 0xFFFF) m_nameIndex = first.link;
    }
    return m_count <= kMaxSectionCount && m_nameIndex < m_count;
  }

  bool Section(std::uint64_t index, SectionHeader& out) {
    std::vector<std::uint8_t> e;
    if (!ReadRange(m_sectionOffset + index * m_entrySize, m_wide ? 64 : 40, e)) return false;
    out.name = LoadLE<std::uint32_t>(&e[0]);
    out.type = LoadLE<std::uint32_t>(&e[4]);
    out.offset = m_wide ? LoadLE<std::uint64_t>(&e[24]) : LoadLE<std::uint32_t>(&e[16]);
    out.size = m_wide ? LoadLE<std::uint64_t>(&e[32]) : LoadLE<std::uint32_t>(&e[20]);
    out.link = LoadLE<std::uint32_t>(&e[m_wide ? 40 : 24]);
    return true;
  }

  TStdioFile& m_file;
  std::int64_t m_fileSize;
  bool m_wide = true;
  std::uint64_t m_sectionOffset = 0;
  std::uint64_t m_entrySize = 0;
  std::uint64_t m_count = 0;
  std::uint64_t m_nameIndex = 0;
};

}  // namespace

// Exact, case-sensitive match over the twelve keys; the returned pointer points into this object.
std::string* WinVersion_Struct::Field(std::string_view key) {
  struct Named {
    std::string_view key;
    std::string WinVersion_Struct::*field;
  };
  static constexpr Named kFields[] = {
      {"Comments", &WinVersion_Struct::Comments},
      {"InternalName", &WinVersion_Struct::InternalName},
      {"ProductName", &WinVersion_Struct::ProductName},
      {"CompanyName", &WinVersion_Struct::CompanyName},
      {"LegalCopyright", &WinVersion_Struct::LegalCopyright},
      {"ProductVersion", &WinVersion_Struct::ProductVersion},
      {"FileDescription", &WinVersion_Struct::FileDescription},
      {"LegalTrademarks", &WinVersion_Struct::LegalTrademarks},
      {"PrivateBuild", &WinVersion_Struct::PrivateBuild},
      {"FileVersion", &WinVersion_Struct::FileVersion},
      {"OriginalFilename", &WinVersion_Struct::OriginalFilename},
      {"SpecialBuild", &WinVersion_Struct::SpecialBuild},
  };
  for (const auto& named : kFields) {
    if (named.key == key) return &(this->*named.field);
  }
  return nullptr;
}

bool ParseVersionSection(std::span<const std::uint8_t> bytes, VersionResource_Struct& resource) {
  if (bytes.size() < 40) return false;
  if (std::memcmp(bytes.data(), kVersionSectionTag.data(), kVersionSectionTag.size()) != 0) {
    return false;
  }
  if (LoadLE<std::uint32_t>(bytes.data() + 16) != kVersionSectionFormat) return false;
  VersionResource_Struct parsed;
  parsed.FileVersionMS = LoadLE<std::uint32_t>(bytes.data() + 20);
  parsed.FileVersionLS = LoadLE<std::uint32_t>(bytes.data() + 24);
  parsed.ProductVersionMS = LoadLE<std::uint32_t>(bytes.data() + 28);
  parsed.ProductVersionLS = LoadLE<std::uint32_t>(bytes.data() + 32);
  const std::uint32_t count = LoadLE<std::uint32_t>(bytes.data() + 36);
  std::size_t at = 40;
  // count comes from the file. Each entry needs at least four bytes, so an oversized count fails
  // once the bytes run out.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - at < 4) return false;
    const std::size_t keyLength = LoadLE<std::uint16_t>(bytes.data() + at);
    const std::size_t valueLength = LoadLE<std::uint16_t>(bytes.data() + at + 2);
    at += 4;
    if (bytes.size() - at < keyLength + valueLength) return false;
    const std::string_view key(reinterpret_cast<const char*>(bytes.data() + at), keyLength);
    const std::string_view value(reinterpret_cast<const char*>(bytes.data() + at + keyLength),
                                 valueLength);
    at += keyLength + valueLength;
    // Unknown keys are skipped, and a repeated key keeps its last value.
    if (std::string* field = parsed.Strings.Field(key)) field->assign(value);
  }
  // parsed started empty, so strings absent from the section come out empty, and resource changes
  // only on success.
  resource = std::move(parsed);
  return true;
}

bool ReadVersionResource(const std::string& path, VersionResource_Struct& resource) {
  TStdioFile file;
  if (!file.Open(path, TStdioFile::Mode::Read)) return false;
  std::vector<std::uint8_t> section;
  // The section is capped at 64 KiB before ParseVersionSection sees it.
  return TElfReader(file).ReadSection(kVersionSectionName, kMaxVersionSectionSize, section) &&
         ParseVersionSection(section, resource);
}

bool ReadWinVersion(const std::string& path, WinVersion_Struct& version) {
  VersionResource_Struct resource;
  if (!ReadVersionResource(path, resource)) return false;
  // Replaces the whole struct, which clears any values it held before.
  version = std::move(resource.Strings);
  return true;
}

}  // namespace vqtts
