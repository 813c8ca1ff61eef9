#pragma once
// Version information of program files. Our programs carry it in an ELF section named
// ".vqtts_version", written at build time from the project version:
//
//   offset  size  content
//   0       16    "VQTTSVERSION****"
//   16      4     format of this record, 1
//   20      4     fixed file version, most significant word (major << 16 | minor)
//   24      4     fixed file version, least significant word (release << 16 | build)
//   28      4     fixed product version, most significant word
//   32      4     fixed product version, least significant word
//   36      4     number of strings n
//   40      ...   n times: uint16 key length, uint16 value length, key (ASCII), value (UTF-8)
//
// All numbers little-endian. A file without the section has no version resource.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vqtts {

inline constexpr std::string_view kVersionSectionName = ".vqtts_version";
inline constexpr std::string_view kVersionSectionTag = "VQTTSVERSION****";
inline constexpr std::uint32_t kVersionSectionFormat = 1;

// The twelve version-resource strings, in their customary order.
struct WinVersion_Struct {
  std::string Comments, InternalName, ProductName, CompanyName, LegalCopyright, ProductVersion,
      FileDescription, LegalTrademarks, PrivateBuild, FileVersion, OriginalFilename, SpecialBuild;

  void Reset() { *this = WinVersion_Struct{}; }
  // The field named by a version-resource key, or null for an unknown key.
  std::string* Field(std::string_view key);
};

struct VersionResource_Struct {
  std::uint32_t FileVersionMS = 0, FileVersionLS = 0;
  std::uint32_t ProductVersionMS = 0, ProductVersionLS = 0;
  WinVersion_Struct Strings;
};

// False when the file does not exist, is not a readable ELF file or has no valid section.
bool ReadVersionResource(const std::string& path, VersionResource_Struct& resource);
// The strings of the file's version resource (reset first).
bool ReadWinVersion(const std::string& path, WinVersion_Struct& version);
// Decodes the section's bytes; false for anything malformed.
bool ParseVersionSection(std::span<const std::uint8_t> bytes, VersionResource_Struct& resource);

// ---- building the section at compile time ----

struct VersionSectionString {
  std::string_view Key;
  std::string_view Value;
};

struct VersionSectionInput {
  std::uint32_t FileVersionMS, FileVersionLS, ProductVersionMS, ProductVersionLS;
  std::array<VersionSectionString, 12> Strings;  // entries with an empty value are left out
};

constexpr std::size_t VersionSectionSize(const VersionSectionInput& input) {
  std::size_t size = 40;
  for (const auto& s : input.Strings) {
    if (!s.Value.empty()) size += 4 + s.Key.size() + s.Value.size();
  }
  return size;
}

template <std::size_t N>
constexpr std::array<unsigned char, N> BuildVersionSection(const VersionSectionInput& input) {
  std::array<unsigned char, N> out{};
  std::size_t at = 0;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at++] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto put16 = [&](std::size_t v) {
    out[at++] = static_cast<unsigned char>(v & 0xFF);
    out[at++] = static_cast<unsigned char>((v >> 8) & 0xFF);
  };
  auto putText = [&](std::string_view text) {
    for (const char c : text) out[at++] = static_cast<unsigned char>(c);
  };
  putText(kVersionSectionTag);
  put32(kVersionSectionFormat);
  put32(input.FileVersionMS);
  put32(input.FileVersionLS);
  put32(input.ProductVersionMS);
  put32(input.ProductVersionLS);
  std::uint32_t count = 0;
  for (const auto& s : input.Strings) count += s.Value.empty() ? 0 : 1;
  put32(count);
  for (const auto& s : input.Strings) {
    if (s.Value.empty()) continue;
    put16(s.Key.size());
    put16(s.Value.size());
    putText(s.Key);
    putText(s.Value);
  }
  return out;
}

}  // namespace vqtts
