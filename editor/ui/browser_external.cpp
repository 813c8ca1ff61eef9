#include "editor/ui/browser_external.h"

namespace vqtts {

TBrowserExternal::TBrowserExternal(QObject* parent) : QObject(parent) {}

QString TBrowserExternal::iecall(const QString& type, const QString& content) {
  return m_call ? m_call(type, content) : QString();
}

void TBrowserExternal::iecallnoret(const QString& type, const QString& content) {
  if (m_callNoRet) m_callNoRet(type, content);
}

QString TBrowserExternal::IECall(const QString& type, const QString& content) {
  return iecall(type, content);
}

void TBrowserExternal::IECallNoRet(const QString& type, const QString& content) {
  iecallnoret(type, content);
}

void TBrowserExternal::pageReady() { emit PageReady(); }

}  // namespace vqtts
