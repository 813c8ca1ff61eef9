#pragma once
// Documents of the old format: plain text files with typed marks ("<美男>Hello</>"). They are read
// as text, turned into editor HTML, their typed marks made editor marks, and saved as documents.
// Turning typed marks into editor marks is the editor's job; callers hand its normaliser in.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vqtts {

// The text of a file's bytes, decided by content: a UTF-8 or UTF-16LE byte-order mark, else valid
// UTF-8, else GBK. False for bytes that are none of these, or that hold NUL bytes (not text).
bool DecodePlainText(std::string_view bytes, std::u16string& text, std::string& error);

// The largest plain-text script or HTML file read: as many bytes as the largest script a
// document holds (kMaxDocumentHtmlBytes).
inline constexpr std::size_t kMaxPlainTextBytes = 16u << 20;

enum class PlainTextRead {
  Read,             // text holds the file's text
  Unreadable,       // no regular file, larger than kMaxPlainTextBytes, or a read failed
  DamagedDocument,  // it starts like a document (which did not load)
  NotText,          // see DecodePlainText
};

// The text of a file that did not load as a document: an old plain-text script, or HTML.
// Otherwise error says why in a few words, for a message "PATH: " + error ("is not a regular
// file ...", "is larger than 8 MiB ...").
PlainTextRead ReadPlainTextFile(const std::string& path, std::u16string& text, std::string& error);

// The editor HTML of a text: '&', '<' and '>' escaped, each line break (CR LF, LF or CR) a "<br>".
std::u16string PlainTextToEditorHtml(std::u16string_view text);

// Turns the escaped typed marks of editor HTML ("&lt;美男&gt;") into editor marks.
using MarkNormalizer = std::function<std::u16string(std::u16string_view html)>;

enum class UpgradeOutcome {
  AlreadyDocument,  // the file loads as a document; left alone
  Upgraded,         // a text file, now saved as a document
  Failed,           // see error; the file is left alone
};

// Upgrades one file in place. A file that starts like a document but does not load is reported
// as damaged and never overwritten.
UpgradeOutcome UpgradeDocumentFile(const std::string& path, const std::string& imageFolder,
                                   const std::string& scratchFolder,
                                   const MarkNormalizer& normalizeMarks, std::string& error);

}  // namespace vqtts
