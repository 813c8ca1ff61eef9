/*
 * Makes and compares the short texts that name a file's version. LocalVersionText reads a file's
 * version section first and falls back to its data trailer, formatting through WinVersionText or
 * DataVersionText. CompareVersionTexts lowercases both texts, requires the same prefix on each,
 * and then compares their parsed fields using the helpers in the anonymous namespace.
 */
#include "Common/version_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "Common/date_time.h"
#include "Common/version_resource.h"

namespace vqtts {
namespace {

// Only ASCII capitals change; every other byte, including each byte of a multi-byte UTF-8
// character, is copied as it is.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lower;
}

// Every byte up to and including the space counts as blank, so tabs, newlines and other control
// bytes are stripped too.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The whole trimmed text must be one number of type T. "12 " passes, but "12a", "", "+1" or a
// value out of range give nullopt. A leading minus is accepted for signed T.
template <class T>
std::optional<T> Number(std::string_view text) {
  text = Trim(text);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Needs exactly four dot-separated numbers, and the fourth takes all the rest. "1.2.3" fails at
// the third find, and "1.2.3.4.5" fails because "4.5" is not a number.
std::optional<std::array<std::int64_t, 4>> WinParts(std::string_view text) {
  std::array<std::int64_t, 4> parts{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t dot = i < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const auto number = Number<std::int64_t>(text.substr(0, dot));
    if (!number) return std::nullopt;
    parts[i] = *number;
    text.remove_prefix(std::min(text.size(), dot + 1));
  }
  return parts;
}

int Sign(auto difference) { return difference > 0 ? 1 : difference < 0 ? -1 : 0; }

}  // namespace

std::string DataVersionText(const DataFileVersion_Struct& info) {
  return "Data:" + FormatDateTime("yyyy-mm-dd hh:nn", info.LastSaved) + "," +
         std::to_string(info.SaveCount);
}

std::string WinVersionText(std::uint32_t versionMS, std::uint32_t versionLS) {
  return "Win:" + std::to_string(versionMS >> 16) + "." + std::to_string(versionMS & 0xFF) + "." +
         std::to_string(versionLS >> 16) + "." + std::to_string(versionLS & 0xFF);
}

// A version section wins even when the file also ends in a data trailer.
std::string LocalVersionText(const std::string& path) {
  VersionResource_Struct resource;
  if (ReadVersionResource(path, resource)) {
    return WinVersionText(resource.FileVersionMS, resource.FileVersionLS);
  }
  DataFileVersion_Struct info;
  if (ReadVersionOfFile(path, info)) return DataVersionText(info);
  return {};
}

VersionOrder CompareVersionTexts(std::string_view a, std::string_view b) {
  const std::string la = Lower(a), lb = Lower(b);
  // "win:" is checked before "data:". A text with one prefix against a text with the other is
  // caught at the first step as not comparable. Texts with neither prefix fall through to the
  // final empty result.
  for (const std::string_view prefix : {std::string_view("win:"), std::string_view("data:")}) {
    const bool aHas = la.starts_with(prefix), bHas = lb.starts_with(prefix);
    if (aHas != bHas) return {};
    if (!aHas) continue;
    const std::string_view ra = std::string_view(la).substr(prefix.size());
    const std::string_view rb = std::string_view(lb).substr(prefix.size());
    if (prefix == "win:") {
      const auto pa = WinParts(ra), pb = WinParts(rb);
      if (!pa || !pb) return {};
      for (std::size_t i = 0; i < 4; ++i) {
        if ((*pa)[i] != (*pb)[i]) return {true, Sign((*pa)[i] - (*pb)[i])};
      }
      return {true, 0};
    }
    // The first comma splits the date from the counter.
    const std::size_t ca = ra.find(','), cb = rb.find(',');
    if (ca == std::string_view::npos || cb == std::string_view::npos) return {};
    const auto counterA = Number<std::int32_t>(ra.substr(ca + 1));
    const auto counterB = Number<std::int32_t>(rb.substr(cb + 1));
    if (!counterA || !counterB) return {};
    // The counter decides before the date, and order carries the clamped difference rather than
    // just its sign: counters 5 and 3 give 2. Dates are parsed only when the counters are equal.
    if (*counterA != *counterB) {
      const std::int64_t difference = std::int64_t{*counterA} - *counterB;
      return {true, static_cast<int>(std::clamp<std::int64_t>(difference, INT32_MIN, INT32_MAX))};
    }
    const auto dateA = ParseDateTime(ra.substr(0, ca)), dateB = ParseDateTime(rb.substr(0, cb));
    if (!dateA || !dateB) return {};
    return {true, Sign(*dateA - *dateB)};
  }
  return {};
}

}  // namespace vqtts
