/*
 * Turns command-line arguments into a start request: the arguments are joined into one text, and
 * ParseCommandLine tells the "-n" new-window form from a document path. ParseLooseInt reads the
 * two numbers of the "-n" form, and CharLength skips exactly one UTF-8 character between them.
 */
#include "shell/command_line.h"

#include <climits>

namespace vqtts {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000 in UTF-8

// The byte length of the UTF-8 character starting with lead (1 for anything malformed).
std::size_t CharLength(unsigned char lead) {
  // Lead bytes F0-F7 start 4-byte sequences, E0-EF 3, C0-DF 2; continuation bytes and F8-FF count
  // as 1.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string CommandLineText(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += argument;
  }
  return text;
}

int ParseLooseInt(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++pos;
    } else if (text.substr(pos, kIdeographicSpace.size()) == kIdeographicSpace) {
      pos += kIdeographicSpace.size();
    } else {
      break;
    }
  }
  bool negative = false;
  if (pos < text.size() && text[pos] == '-') {
    negative = true;
    ++pos;
  }
  long long value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Accumulation stops once value passes INT_MAX + 1, while later digits are still consumed, so
    // "99999999999" stays within long long and clamps to INT_MAX. INT_MAX + 1 is kept so that
    // "-2147483648" gives exactly INT_MIN.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

StartRequest_Struct ParseCommandLine(std::string_view text) {
  StartRequest_Struct request;
  if (text.empty()) return request;
  // "-n100,200": left = 100, the ',' is skipped, top = 200, so Left is 160 and Top is 220. A
  // multi-byte separator is skipped as one character.
  if (text.starts_with("-n")) {
    request.Kind = StartRequest_Struct::TKind::NewWindow;
    std::size_t pos = 2;
    const long long left = ParseLooseInt(text, pos);
    // Exactly one character separates the two numbers (the comma).
    if (pos < text.size()) pos += CharLength(static_cast<unsigned char>(text[pos]));
    // A lead byte cut off at the end would push pos past the text; this keeps it at the end.
    if (pos > text.size()) pos = text.size();
    const long long top = ParseLooseInt(text, pos);
    request.Left = static_cast<int>(std::min<long long>(left + 60, INT_MAX));
    request.Top = static_cast<int>(std::min<long long>(top + 20, INT_MAX));
    return request;
  }
  request.Kind = StartRequest_Struct::TKind::Document;
  std::string_view path = text;
  // Quotes are stripped only when both ends have one: "\"a b\"" gives "a b", while a lone "\""
  // stays.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
    path = path.substr(1, path.size() - 2);
  request.Document = std::string(path);
  return request;
}

}  // namespace vqtts
