/*
 * Filters the editor page's calls to window.external. Every entry point checks type and content
 * against the documented calls, and only then forwards them to the callback the view set; anything
 * else is answered with an empty text.
 */
#include "editor/ui/browser_external.h"

#include <QRegularExpression>

namespace vqtts {

namespace {

// A resource number: 1 to 9 digits, no leading zero.
bool IsResourceNumber(const QString& text) {
  // The pattern is anchored, so "0", "012" and numbers of ten or more digits fail, while "1" and
  // "999999999" pass.
  static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,8}$"));
  return number.match(text).hasMatch();
}

}  // namespace

TBrowserExternal::TBrowserExternal(QObject* parent) : QObject(parent) {}

bool TBrowserExternal::IsDocumentedCall(const QString& type, const QString& content) {
  if (type == QLatin1String("JudgeRange")) {
    // Two runs of 1 to 9 digits joined by a single comma, such as "3,17"; leading zeros and "0,0"
    // pass here, but spaces do not.
    static const QRegularExpression range(QStringLiteral("^[0-9]{1,9},[0-9]{1,9}$"));
    return range.match(content).hasMatch();
  }
  if (type == QLatin1String("Music") || type == QLatin1String("Audio")) {
    return IsResourceNumber(content);
  }
  // Copy and cut bring the selection's HTML: the host cannot wait for the page to ask for it.
  if (type == QLatin1String("OnCopy") || type == QLatin1String("OnCut")) return true;
  if (type == QLatin1String("OnPaste") || type == QLatin1String("OnKeyDown")) {
    return content.isEmpty();
  }
  return false;
}

QString TBrowserExternal::iecall(const QString& type, const QString& content) {
  if (!IsDocumentedCall(type, content)) return QString();
  // A call that passes the check but has no callback set is still answered empty.
  return m_call ? m_call(type, content) : QString();
}

void TBrowserExternal::iecallnoret(const QString& type, const QString& content) {
  if (IsDocumentedCall(type, content) && m_callNoRet) m_callNoRet(type, content);
}

QString TBrowserExternal::IECall(const QString& type, const QString& content) {
  return iecall(type, content);
}

void TBrowserExternal::IECallNoRet(const QString& type, const QString& content) {
  iecallnoret(type, content);
}

void TBrowserExternal::pageReady() { emit PageReady(); }

}  // namespace vqtts
