/*
 * Builds and reads the small texts the editor bridge passes around: the page's call to
 * window.external, a classed span, the page's "left,right" position answers, a colour for the
 * engine's colour commands, and a text file turned into editor HTML. Every function is static and
 * keeps no state. The text file conversion runs in two steps: it first works out the encoding and
 * decodes to UTF-16, then escapes the text and turns line ends into breaks.
 */
#include "editor/ui/ie_common.h"

#include <string>
#include <string_view>

#include "Common/text_codec.h"

namespace vqtts {

// Type and content go into the double-quoted script arguments exactly as given.
QString TIECommon::CallText(const QString& type, const QString& content) {
  return QStringLiteral("window.external.iecall(\"") + type + QStringLiteral("\",\"") + content +
         QStringLiteral("\")");
}

QString TIECommon::SpanText(const QString& cls, const QString& text) {
  return QStringLiteral("<span class=\"") + cls + QStringLiteral("\">") + text +
         QStringLiteral("</span>");
}

// For example, " 12 , 15" gives 12 and 15, "x,5" gives 0 and 5 and still returns true, and "12"
// returns false with both 0.
bool TIECommon::ParseRange(const QString& text, int& left, int& right) {
  left = 0;
  right = 0;
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma < 0) return false;
  bool ok = false;
  left = text.left(comma).trimmed().toInt(&ok);
  if (!ok) left = 0;
  right = text.mid(comma + 1).trimmed().toInt(&ok);
  if (!ok) right = 0;
  return true;
}

bool TIECommon::TextFileToEditorHtml(const QByteArray& bytes, QString& html, QString& error) {
  std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const bool bom = raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom) raw.remove_prefix(3);
  std::u16string text;
  if (!Utf8ToUtf16(raw, text)) {
    // A file that carries the byte-order mark must be UTF-8, so GBK is not tried for it.
    if (bom) {
      error = QStringLiteral("文本文件不是有效的 UTF-8 编码");
      return false;
    }
    text.clear();
    const TextConversion gbk = GbkToUtf16(raw, text);
    if (!gbk) {
      // failedAt counts from zero, so the message shows a 1-based byte number.
      error = QStringLiteral("文本文件的编码无法识别（第 %1 字节）").arg(gbk.failedAt + 1);
      return false;
    }
  }
  QString out;
  // The extra eighth leaves room for the longer escapes without reallocating.
  out.reserve(static_cast<qsizetype>(text.size() + text.size() / 8));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'&': out += QStringLiteral("&amp;"); break;
      case u'<': out += QStringLiteral("&lt;"); break;
      case u'>': out += QStringLiteral("&gt;"); break;
      case u'\r':
        // CR LF becomes a single break: "a\r\nb" gives "a<br>b", while "a\r\rb" gives two breaks.
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        out += QStringLiteral("<br>");
        break;
      case u'\n': out += QStringLiteral("<br>"); break;
      default: out += QChar(c); break;
    }
  }
  html = out;
  return true;
}

// For example, QColor(255, 0, 10) gives "#FF000A".
QString TIECommon::ColorText(const QColor& color) {
  return QStringLiteral("#%1%2%3")
      .arg(color.red(), 2, 16, QLatin1Char('0'))
      .arg(color.green(), 2, 16, QLatin1Char('0'))
      .arg(color.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

}  // namespace vqtts
