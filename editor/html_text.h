#pragma once
// Small helpers for scanning editor HTML (UTF-16). The browser hands HTML back with tag names and
// entities in either case, so every comparison here folds ASCII letters and nothing else.
// Positions are 0-based code-unit indices; npos means "not found".

#include <cstddef>
#include <string>
#include <string_view>

namespace vqtts {

inline constexpr std::size_t kNoPos = std::u16string_view::npos;

inline char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

// Whether text continues at pos with what, ASCII letters compared ignoring case.
bool StartsWithNoCase(std::u16string_view text, std::size_t pos, std::u16string_view what);
bool EndsWithNoCase(std::u16string_view text, std::u16string_view what);
// First occurrence of what at or after from, ignoring ASCII case; kNoPos if none.
std::size_t FindNoCase(std::u16string_view text, std::u16string_view what, std::size_t from = 0);
// Every occurrence of what replaced by with, left to right, ignoring ASCII case.
std::u16string ReplaceAllNoCase(std::u16string_view text, std::u16string_view what,
                                std::u16string_view with);
// Every occurrence replaced, compared exactly.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view what,
                          std::u16string_view with);

// Without leading and trailing characters up to U+0020 (controls and space).
std::u16string_view TrimBlanks(std::u16string_view text);

// Decimal text of a number.
std::u16string DecimalText(long long value);

// The ASCII/UTF-16 literal helpers for tests and messages.
std::u16string Utf8ToWide(std::string_view utf8);  // invalid input gives what converted
std::string WideToUtf8(std::u16string_view wide);  // lone surrogates become U+FFFD

// Finds closing marks in one HTML text: the tag-blind comparison that matches
// "&lt;/美男&gt;" against "&lt;<span class=LM>/美男</span>&gt;". Tags other than img are
// skipped while comparing; img tags count as text, so a clip icon breaks a match. The finder
// remembers the last run of tags it skipped, which keeps a forward search linear even over long
// runs of tags. The HTML must outlive the finder.
class TCloseFinder {
 public:
  explicit TCloseFinder(std::u16string_view html) : m_html(html) {}

  // The position just after the match of closeText starting at pos, or kNoPos.
  std::size_t MatchAt(std::u16string_view closeText, std::size_t pos);
  // The first pos at or after from where MatchAt succeeds: sets matchEnd and returns pos, or
  // returns kNoPos.
  std::size_t Find(std::u16string_view closeText, std::size_t from, std::size_t& matchEnd);

 private:
  // The position after the run of skippable tags that starts at pos (pos itself when none starts
  // there; the end of the HTML when a tag never closes).
  std::size_t SkipTags(std::size_t pos);

  std::u16string_view m_html;
  std::size_t m_runFrom = kNoPos;  // tags starting in [m_runFrom, m_runTo) skip to m_runTo
  std::size_t m_runTo = kNoPos;
};

}  // namespace vqtts
