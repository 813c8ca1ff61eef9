#include "storage/plain_text_document.h"

#include <cstring>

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
  if (bytes.starts_with("\xFF\xFE")) {
    if (bytes.size() % 2 != 0) {
      error = "not a text file (odd UTF-16 length)";
      return false;
    }
    text.assign((bytes.size() - 2) / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    if (text.find(u'\0') != std::u16string::npos) {
      error = "not a text file";
      return false;
    }
    return true;
  }
  if (bytes.find('\0') != std::string_view::npos) {
    error = "not a text file";
    return false;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    const TextConversion result = Utf8ToUtf16(bytes, text);
    if (!result) error = "not valid UTF-8 text: " + result.message;
    return result.ok;
  }
  if (Utf8ToUtf16(bytes, text)) return true;
  const TextConversion result = GbkToUtf16(bytes, text);
  if (!result) error = "neither UTF-8 nor GBK text";
  return result.ok;
}

std::u16string PlainTextToEditorHtml(std::u16string_view text) {
  std::u16string html;
  html.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (const char16_t c = text[i]) {
      case u'&': html += u"&amp;"; break;
      case u'<': html += kLt; break;
      case u'>': html += kGt; break;
      case u'\r':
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
    TVQTTSRes document;
    if (document.LoadFromFile(path, imageFolder, scratchFolder, html)) {
      return UpgradeOutcome::AlreadyDocument;
    }
  }
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    error = "cannot read " + path;
    return UpgradeOutcome::Failed;
  }
  if (bytes.starts_with(kDocumentTag)) {
    error = "damaged document, left as it is";
    return UpgradeOutcome::Failed;
  }
  std::u16string text;
  if (!DecodePlainText(bytes, text, error)) return UpgradeOutcome::Failed;
  TVQTTSRes document;
  if (!document.SaveToFile(normalizeMarks(PlainTextToEditorHtml(text)), path)) {
    error = "cannot save: " + document.LastError;
    return UpgradeOutcome::Failed;
  }
  return UpgradeOutcome::Upgraded;
}

}  // namespace vqtts
