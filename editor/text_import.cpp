/*
 * Turns a text file's bytes into editor HTML. A leading UTF-8 byte-order mark is dropped, then
 * UTF-8 is tried with GBK as the fallback, and the text is escaped with line ends turned into
 * "<br>".
 */
#include "editor/text_import.h"

#include "Common/text_codec.h"

namespace vqtts {

bool PlainTextToEditorHtml(std::string_view bytes, std::u16string& html, std::string& error) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  std::u16string text;
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
  if (!Utf8ToUtf16(bytes, text)) {
    const TextConversion gbk = GbkToUtf16(bytes, text);
    if (!gbk) {
      error = "the text is neither UTF-8 nor GBK (byte " + std::to_string(gbk.failedAt) + ")";
      return false;
    }
  }
  html.clear();
  html.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'<') {
      html.append(u"&lt;");
    } else if (c == u'>') {
      html.append(u"&gt;");
    } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      html.append(u"<br>");
      ++i;
    } else if (c == u'\n') {
      html.append(u"<br>");
    } else {
      html.push_back(c);
    }
  }
  return true;
}

}  // namespace vqtts
