/*
 * Turns old plain-text scripts into documents. DecodePlainText picks an encoding from the bytes
 * alone. ReadPlainTextFile refuses a file that opens with the document tag, then reads the whole
 * file and decodes it. PlainTextToEditorHtml escapes the text and turns line breaks into "<br>".
 * UpgradeDocumentFile chains these steps: a file that loads as a document is left alone, and any
 * other file has its text escaped, passed to the caller's mark normaliser and saved back over the
 * same path as a document.
 */
#include "storage/plain_text_document.h"

#include <cstring>

#include "Common/byte_stream.h"
#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "storage/document_container.h"
#include "storage/html_elements.h"

namespace vqtts {
namespace {

constexpr std::u16string_view kLt = u"&lt;";
constexpr std::u16string_view kGt = u"&gt;";

}  // namespace

bool DecodePlainText(std::string_view bytes, std::u16string& text, std::string& error) {
  // A UTF-16LE byte-order mark: the remaining bytes are copied straight into code units, with no
  // check beyond the NUL test below.
  if (bytes.starts_with("\xFF\xFE")) {
    // The size still counts the two mark bytes, so an even total means whole code units: 8 bytes
    // give 3 units, and 7 bytes fail.
    if (bytes.size() % 2 != 0) {
      error = "not a text file (odd UTF-16 length)";
      return false;
    }
    text.assign((bytes.size() - 2) / 2, u'\0');
    // Skipped when the file holds only the mark, since there is nothing to copy.
    if (!text.empty()) std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    // A NUL code unit marks binary data, just as NUL bytes do below.
    if (text.find(u'\0') != std::u16string::npos) {
      error = "not a text file";
      return false;
    }
    return true;
  }
  // Checked for every other kind of input before any conversion is tried.
  if (bytes.find('\0') != std::string_view::npos) {
    error = "not a text file";
    return false;
  }
  // With a UTF-8 mark the text must be UTF-8: there is no GBK fallback, and the converter's own
  // message is kept.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    const TextConversion result = Utf8ToUtf16(bytes, text);
    if (!result) error = "not valid UTF-8 text: " + result.message;
    return result.ok;
  }
  // Without a mark, valid UTF-8 wins. Only bytes that fail as UTF-8 are tried as GBK, and a GBK
  // failure gives one fixed message with no detail.
  if (Utf8ToUtf16(bytes, text)) return true;
  const TextConversion result = GbkToUtf16(bytes, text);
  if (!result) error = "neither UTF-8 nor GBK text";
  return result.ok;
}

PlainTextRead ReadPlainTextFile(const std::string& path, std::u16string& text, std::string& error) {
  {
    // A document may be much larger than any text, so its tag is looked for first.
    TStdioFile file;
    if (!file.Open(path, TStdioFile::Mode::Read, &error)) return PlainTextRead::Unreadable;
    std::string head(kDocumentTag.size(), '\0');
    const std::size_t got =
        file.Read({reinterpret_cast<std::uint8_t*>(head.data()), head.size()});
    // Only a file at least as long as the tag, and starting with exactly that tag, counts as a
    // damaged document. A shorter read leaves got below the size.
    if (got == head.size() && head == kDocumentTag) return PlainTextRead::DamagedDocument;
  }
  std::string bytes;
  // Files larger than kMaxPlainTextBytes count as unreadable, not as non-text.
  if (!ReadWholeFile(path, bytes, kMaxPlainTextBytes, &error)) return PlainTextRead::Unreadable;
  return DecodePlainText(bytes, text, error) ? PlainTextRead::Read : PlainTextRead::NotText;
}

std::u16string PlainTextToEditorHtml(std::u16string_view text) {
  std::u16string html;
  // One eighth extra room for the longer escapes and the "<br>" tags.
  html.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (const char16_t c = text[i]) {
      // '&' is escaped too, so text that already reads "&lt;" stays literal and is not read back
      // as '<'.
      case u'&': html += u"&amp;"; break;
      case u'<': html += kLt; break;
      case u'>': html += kGt; break;
      case u'\r':
        // CR LF gives a single "<br>": "a\r\nb\rc\nd" becomes "a<br>b<br>c<br>d".
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        html += u"<br>";
        break;
      case u'\n': html += u"<br>"; break;
      default: html += c;
    }
  }
  return html;
}

UpgradeOutcome UpgradeDocumentFile(const std::string& path, const std::string& imageFolder,
                                   const std::string& scratchFolder,
                                   const MarkNormalizer& normalizeMarks, std::string& error) {
  std::u16string html;
  {
    // Loaded only as a test; the HTML it yields is discarded.
    TVQTTSRes document;
    if (document.LoadFromFile(path, imageFolder, scratchFolder, html)) {
      return UpgradeOutcome::AlreadyDocument;
    }
  }
  std::u16string text;
  switch (ReadPlainTextFile(path, text, error)) {
    case PlainTextRead::Read:
      break;
    // ReadPlainTextFile saw the document tag, so this is a document that failed to load, and it is
    // not overwritten with text.
    case PlainTextRead::DamagedDocument:
      error = "damaged document, left as it is";
      return UpgradeOutcome::Failed;
    case PlainTextRead::Unreadable:
      error = "cannot read " + path + ": " + error;
      return UpgradeOutcome::Failed;
    // error was already set by DecodePlainText.
    case PlainTextRead::NotText:
      return UpgradeOutcome::Failed;
  }
  TVQTTSRes document;
  // A fresh container with no resources saves the normalised HTML over the original path.
  // normalizeMarks must hold a callable, because an empty std::function throws
  // std::bad_function_call.
  if (!document.SaveToFile(normalizeMarks(PlainTextToEditorHtml(text)), path)) {
    error = "cannot save: " + document.LastError;
    return UpgradeOutcome::Failed;
  }
  return UpgradeOutcome::Upgraded;
}

}  // namespace vqtts
