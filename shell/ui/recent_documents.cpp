/*
 * Keeps the list of recently opened documents and the "最近打开" menu built from it. WithRecent moves
 * a path to the front of the stored list. Add also writes to the desktop's list when one is set.
 * Refresh rebuilds the menu from Paths, which drops missing files and trims the list to its limit.
 * Refresh does nothing until MakeMenu has created the menu.
 */
#include "shell/ui/recent_documents.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "shell/ui/desktop_recent.h"
#include "shell/ui/window_settings.h"

namespace vqtts {

namespace {

QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// "&3 unit3.vqtts  (~/听力/三年级)": the number is the menu key.
QString EntryText(int number, const QString& path) {
  const QFileInfo info(path);
  QString folder = QDir::toNativeSeparators(info.absolutePath());
  const QString home = QDir::homePath();
  // A home of "/" is left out. For example, "/home/a/听力" becomes "~/听力" when home is "/home/a".
  if (home.size() > 1 && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
    folder = QLatin1Char('~') + folder.mid(home.size());
  QString name = info.fileName();
  name.replace(QLatin1Char('&'), QStringLiteral("&&"));
  folder.replace(QLatin1Char('&'), QStringLiteral("&&"));
  // Numbers below 10 make their digit the menu key. From 10 on, the text is "1&0", with 0 as the
  // key.
  const QString key = number < 10 ? QStringLiteral("&%1").arg(number) : QStringLiteral("1&0");
  return QStringLiteral("%1 %2  (%3)").arg(key, name, folder);
}

}  // namespace

// Moves the path to the front and removes any older copy of it. For example, [b, a, c] with a and
// a limit of 3 gives [a, b, c]. Comparing absolute forms makes relative and absolute spellings of
// the same file count as one.
QStringList WithRecent(QStringList list, const QString& path, int limit) {
  const QString absolute = Absolute(path);
  list.removeIf([&absolute](const QString& entry) { return Absolute(entry) == absolute; });
  list.prepend(absolute);
  while (list.size() > limit) list.removeLast();
  return list;
}

TRecentDocuments::TRecentDocuments(const TWindowSettings& settings, const QString& desktopList,
                                   const QString& programPath, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_desktopList(desktopList),
      m_programPath(programPath) {}

QMenu* TRecentDocuments::MakeMenu(QWidget* parent) {
  m_menu = new QMenu(QStringLiteral("最近打开(&R)"), parent);
  m_menu->setObjectName(QStringLiteral("RecentMenu"));
  m_menu->setToolTipsVisible(true);
  // Owned by this object rather than the menu, so the menu's clear() in Refresh does not delete
  // it.
  m_clearItem = new QAction(QStringLiteral("清除列表(&C)"), this);
  connect(m_clearItem, &QAction::triggered, this, &TRecentDocuments::Clear);
  Refresh();
  return m_menu;
}

bool TRecentDocuments::Add(const QString& path, QString& error) {
  m_settings.SetRecentDocuments(WithRecent(m_settings.RecentDocuments(), path));
  Refresh();
  if (m_desktopList.isEmpty()) return true;
  const QString program = QFileInfo(m_programPath).fileName();
  // The result is the outcome of the desktop list write. Without a desktop list, the call always
  // succeeds.
  return AddDesktopRecent(m_desktopList, path, DesktopMimeType(path),
                          {program.isEmpty() ? QStringLiteral("VQTTS") : program, m_programPath},
                          error);
}

QStringList TRecentDocuments::Paths() {
  const QStringList stored = m_settings.RecentDocuments();
  QStringList present;
  for (const QString& path : stored) {
    if (QFileInfo(path).isFile() && present.size() < kRecentDocumentLimit) present << path;
  }
  // The settings are written back only when files were dropped or the list was cut.
  if (present != stored) m_settings.SetRecentDocuments(present);
  return present;
}

void TRecentDocuments::Clear() {
  m_settings.SetRecentDocuments({});
  Refresh();
}

void TRecentDocuments::Refresh() {
  if (!m_menu) return;
  m_menu->clear();
  const QStringList paths = Paths();
  for (int i = 0; i < paths.size(); ++i) {
    const QString path = paths[i];
    QAction* entry = m_menu->addAction(EntryText(i + 1, path));
    entry->setToolTip(path);
    entry->setStatusTip(path);
    // Each entry's handler keeps its own copy of the path. Nothing happens when no open hook is
    // set.
    connect(entry, &QAction::triggered, this, [this, path] {
      if (m_open) m_open(path);
    });
  }
  if (!paths.isEmpty()) m_menu->addSeparator();
  m_menu->addAction(m_clearItem);
  m_clearItem->setEnabled(!paths.isEmpty());
  // With no entries, the whole submenu is disabled.
  m_menu->menuAction()->setEnabled(!paths.isEmpty());
}

}  // namespace vqtts
