#pragma once
// The program's command line: a document to open, or "-n" with the position of the window that
// asked for a new copy ("-n" + left + "," + top). Texts are UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace vqtts {

struct StartRequest_Struct {
  enum class TKind {
    None,       // no arguments: the application view
    NewWindow,  // "-n": a new empty window beside the one that asked
    Document,   // anything else: a document to open (when it exists)
  };
  TKind Kind = TKind::None;
  int Left = 0;          // NewWindow: where the new window's left edge goes (the asker's + 60)
  int Top = 0;           // NewWindow: where its top edge goes (the asker's + 20)
  std::string Document;  // Document: the path, without enclosing double quotes
};

// The arguments after the program name, joined by single blanks: the command-line text.
std::string CommandLineText(const std::vector<std::string>& arguments);

// Reads an integer at pos the way the "-n" form writes it: blanks, tabs, CR, LF and the
// ideographic space U+3000 are skipped, then an optional '-' and decimal digits. No digits give
// 0; values beyond the int range are clamped. pos ends after the last digit read.
int ParseLooseInt(std::string_view text, std::size_t& pos);

// Interprets the command-line text. The "-n" form is recognised only at the start of the text, so
// a document whose path happens to contain "-n" still opens.
StartRequest_Struct ParseCommandLine(std::string_view text);

}  // namespace vqtts
