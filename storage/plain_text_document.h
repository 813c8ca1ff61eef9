#pragma once
// Documents of the old format: plain text files with typed marks ("<美男>Hello</>"). They are read
// as text, turned into editor HTML, their typed marks made editor marks, and saved as documents.
//
// The mark reading here covers what an upgrade needs: which keywords are marks, their editor form,
// and the generic closing mark "</>". The editor's own mark primitives are the full set; this small
// copy lets storage and the command line upgrade files without the editor.

#include <string>
#include <string_view>

namespace vqtts {

// The text of a file's bytes, decided by content: a UTF-8 or UTF-16LE byte-order mark, else valid
// UTF-8, else GBK. False for bytes that are none of these, or that hold NUL bytes (not text).
bool DecodePlainText(std::string_view bytes, std::u16string& text, std::string& error);

// The editor HTML of a text: '&', '<' and '>' escaped, each line break (CR LF, LF or CR) a "<br>".
std::u16string PlainTextToEditorHtml(std::u16string_view text);

// True when the plain-form mark ("<美男>") is one of the vocabulary's marks.
bool IsKnownMark(std::u16string_view plainMark);

// Every known escaped mark ("&lt;美男&gt;") in editor form; the generic closing mark "&lt;/&gt;"
// after an opening mark becomes that mark's closing mark. Unknown marks are left as they are.
std::u16string NormalizeTypedMarks(std::u16string_view html);

enum class UpgradeOutcome {
  AlreadyDocument,  // the file loads as a document; left alone
  Upgraded,         // a text file, now saved as a document
  Failed,           // see error; the file is left alone
};

// Upgrades one file in place. A file that starts like a document but does not load is reported
// as damaged and never overwritten.
UpgradeOutcome UpgradeDocumentFile(const std::string& path, const std::string& imageFolder,
                                   const std::string& scratchFolder, std::string& error);

}  // namespace vqtts
