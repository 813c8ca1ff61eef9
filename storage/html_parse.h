#pragma once
// HTML parsed the way a browser parses it (the HTML5 tree-building rules, through Gumbo), as the
// content of a <div>, which is how the editor takes a document or a pasted fragment. Hostile
// HTML can make a parser's work grow much faster than its input (unclosed formatting elements
// that are rebuilt at every paragraph, tens of thousands of nested blocks), so each parse runs
// within a memory and a processor-time budget that grow with the input; past either the parse
// stops and nothing of it is kept. One parse per object; not thread-safe, but parses in
// different objects may run on different threads.

#include <cstddef>
#include <memory>
#include <string_view>

struct GumboInternalOutput;

namespace vqtts {

class THtmlArena;

struct HtmlParseLimits_Struct {
  std::size_t FixedBytes = 32u << 20;  // memory every parse may use
  std::size_t BytesPerInputByte = 48;  // and more per byte of input (ordinary HTML needs ~17)
  double FixedSeconds = 2.0;           // processor time every parse may use
  double SecondsPerMiB = 1.0;          // and more per MiB of input (ordinary HTML needs ~0.07)
};

enum class HtmlParseStatus { Parsed, TooLarge, TooComplex, OutOfMemory };

class THtmlParse {
 public:
  THtmlParse();
  // Frees every node of the parse.
  ~THtmlParse();
  THtmlParse(const THtmlParse&) = delete;
  THtmlParse& operator=(const THtmlParse&) = delete;

  // Parses utf8 (invalid sequences read as U+FFFD), which must outlive the tree (its original
  // texts point into it). Inputs beyond 1 GiB are TooLarge; a parse past its budget is
  // TooComplex, one the system has no memory for OutOfMemory.
  HtmlParseStatus Parse(std::string_view utf8, const HtmlParseLimits_Struct& limits = {});
  // The tree of the last successful parse: its root is an html element whose children are the
  // fragment's nodes. Null before a parse and after a failed one. Owned by this object.
  const GumboInternalOutput* Output() const { return m_output; }

 private:
  std::unique_ptr<THtmlArena> m_arena;
  const GumboInternalOutput* m_output = nullptr;
};

}  // namespace vqtts
