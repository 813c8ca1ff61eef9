#pragma once
// Small texts the editor bridge builds and reads: the page's call to the host, a styled span, the
// "left,right" answers of the page's position functions, and a text file made editor HTML.

#include <QByteArray>
#include <QColor>
#include <QString>

namespace vqtts {

class TIECommon {
 public:
  // "window.external.iecall(" + DQ + type + DQ + "," + DQ + content + DQ + ")"
  static QString CallText(const QString& type, const QString& content);
  // "<span class=" + DQ + cls + DQ + ">" + text + "</span>"
  static QString SpanText(const QString& cls, const QString& text);
  // Splits "left,right" at the first comma; a part that is not a number counts as 0. False (and
  // left = right = 0) for a text without a comma.
  static bool ParseRange(const QString& text, int& left, int& right);
  // A colour for the engine's "ForeColor" and "BackColor": "#" and six hexadecimal digits, red,
  // green, blue.
  static QString ColorText(const QColor& color);
  // The bytes of a text file as editor HTML: "&", "<" and ">" escaped, every line end (CR LF, LF
  // or CR) a "<br>". The bytes are UTF-8 when they carry its byte-order mark or are valid UTF-8,
  // else GBK. False with error set when they are neither; nothing is dropped.
  static bool TextFileToEditorHtml(const QByteArray& bytes, QString& html, QString& error);
};

}  // namespace vqtts
