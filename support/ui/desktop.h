#pragma once
// The desktop's opener and program start: opening a file or folder with the desktop's viewer
// (QDesktopServices) and starting a program detached. Tests install hooks, so that nothing is
// launched on the machine that runs them; without a hook the real thing happens. GUI thread only.

#include <functional>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vqtts {

// Answers an open request instead of handing it to the desktop; the result is the opener's.
using DesktopOpenHook = std::function<bool(const QUrl& url)>;
void SetDesktopOpenHook(DesktopOpenHook hook);

// Answers a program start instead of starting it.
using ProgramStartHook = std::function<bool(const QString& program, const QStringList& arguments)>;
void SetProgramStartHook(ProgramStartHook hook);

// Opens a local file or folder with what the desktop associates with it. False when the desktop
// had nothing to open it with.
bool OpenWithDesktop(const QString& path);
// Opens an http(s) address in the desktop's browser; any other scheme is refused (false).
bool OpenWebAddress(const QUrl& address);
// Starts program with arguments, detached from this process. False when it could not start.
bool StartProgramDetached(const QString& program, const QStringList& arguments);

}  // namespace vqtts
