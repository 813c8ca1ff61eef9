/*
 * Routes file opening, web addresses and detached program starts either to installed test hooks or
 * to QDesktopServices and QProcess. Each hook is checked on every call, so setting an empty one
 * restores the real behaviour.
 */
#include "support/ui/desktop.h"

#include <QDesktopServices>
#include <QProcess>

namespace vqtts {

namespace {

// Created empty on first use; an empty hook means the desktop is used.
DesktopOpenHook& OpenHook() {
  static DesktopOpenHook hook;
  return hook;
}

ProgramStartHook& StartHook() {
  static ProgramStartHook hook;
  return hook;
}

}  // namespace

void SetDesktopOpenHook(DesktopOpenHook hook) { OpenHook() = std::move(hook); }
void SetProgramStartHook(ProgramStartHook hook) { StartHook() = std::move(hook); }

bool OpenWithDesktop(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  if (OpenHook()) return OpenHook()(url);
  return QDesktopServices::openUrl(url);
}

bool OpenWebAddress(const QUrl& address) {
  // Checked before the hook, so hooks only ever see http and https addresses.
  if (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))
    return false;
  if (OpenHook()) return OpenHook()(address);
  return QDesktopServices::openUrl(address);
}

bool StartProgramDetached(const QString& program, const QStringList& arguments) {
  if (StartHook()) return StartHook()(program, arguments);
  return QProcess::startDetached(program, arguments);
}

}  // namespace vqtts
