#pragma once
// Texts between the core (UTF-8 std::string, UTF-16 std::u16string) and Qt (QString).

#include <string>
#include <string_view>

#include <QString>

namespace vqtts {

inline QString Q8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString Q16(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
inline std::u16string U16(const QString& text) { return text.toStdU16String(); }

}  // namespace vqtts
