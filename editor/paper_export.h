#pragma once
// The test paper: a script split into the paper (question blocks and the text around them), the
// reference answers (answer blocks) and the listening script (the spoken passages), written as
// one Word-dialect HTML document with three sections, and made a Word document by LibreOffice.

#include <string>
#include <string_view>

#include "editor/markup.h"
#include "editor/word_convert.h"

namespace vqtts {

inline constexpr std::string_view kPaperHeadTemplate = "WordGenHead.txt";
inline constexpr std::string_view kPaperHeaderTemplate = "xheader.txt";

struct TPaperSections {
  std::u16string Paper;
  std::u16string Answers;
  std::u16string Script;
};

// Removes the run of spaces, "&nbsp;", "<br>", CR and LF at the left end, the right end or both.
std::u16string TrimHtml(std::u16string_view html, bool left, bool right);
inline std::u16string TrimHtmlRight(std::u16string_view html) { return TrimHtml(html, false, true); }
inline std::u16string TrimHtmlLeft(std::u16string_view html) { return TrimHtml(html, true, false); }

// After every "</p>" or "<br>", drops the spaces, CR, LF, "&nbsp;" and further "<br>" that follow.
std::u16string CollapseBreaks(std::u16string_view html);

// The split of paper HTML (marks in escaped form, paragraphs as "<br>"): text outside marks goes
// into all three sections; question blocks into the paper, one paragraph each; answer blocks into
// the answers, separated by "&nbsp;"; every other marked passage into the script, one paragraph
// each, marks included. A block whose closing mark is missing takes the rest of the text.
TPaperSections SplitPaper(std::u16string_view html);

// Editor HTML to paper HTML: the clip icons of clips the document holds removed, LM spans (and
// tags with no name) removed so marks are in escaped form, paragraphs turned into "<br>".
std::u16string PaperSourceHtml(std::u16string_view editorHtml, const HasResourceFn& hasResource);

// The whole output document: the html element, head (the head template, "<MainFile>" already
// replaced), and a body with the three titled sections separated by page breaks.
std::u16string PaperDocumentHtml(const TPaperSections& sections, std::u16string_view head);

struct TPaperExportSettings {
  std::string SystemResourceFolder;  // holds the two templates
  std::string ScratchFolder;         // where the HTML for the conversion is written
  HasResourceFn HasResource;         // the document's resources, to know its clip icons
  TOfficeSettings Office;
};

struct TPaperExportResult {
  bool Ok = false;           // an output file was written
  std::string Output;        // the file written: the .doc, or the .htm beside it
  std::string ShowFolder;    // the folder to show the user afterwards (empty: none)
  TPaperSections Sections;   // for the diagnostic view
};

// Exports editor HTML to target (".doc", or anything else for HTML). Every outcome is announced
// through Reporter() with the program's fixed texts. An existing target is tested for writing
// without being changed, and is only ever replaced by a complete new file. A ".doc" that cannot
// be converted falls back to target with the extension ".htm" and its ".files" folder.
TPaperExportResult ExportPaper(std::u16string_view editorHtml, const std::string& target,
                               const TPaperExportSettings& settings);

// path with the extension of its file name replaced (or added): extension includes the dot.
std::string ChangeFileExt(const std::string& path, std::string_view extension);

}  // namespace vqtts
