#pragma once
// "最近打开": the documents opened or saved last, newest first, in a submenu of the file menu.
// The list lives in the window settings (shared by every running copy), files that are gone are
// dropped from it, and each document opened or saved is also put on the desktop's
// recently-used list. GUI thread only.

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace vqtts {

class TWindowSettings;

inline constexpr int kRecentDocumentLimit = 10;

// list with path put first: the same file further down goes, and the list is cut to limit.
QStringList WithRecent(QStringList list, const QString& path, int limit = kRecentDocumentLimit);

class TRecentDocuments : public QObject {
  Q_OBJECT

 public:
  // settings keeps the list; desktopList is the desktop's recently-used file (empty: none);
  // programPath starts the program on a file (for the desktop's list).
  TRecentDocuments(const TWindowSettings& settings, const QString& desktopList,
                   const QString& programPath, QObject* parent = nullptr);

  // The submenu (owned by parent). A chosen entry goes to the open hook.
  QMenu* MakeMenu(QWidget* parent);
  void SetOpenHook(std::function<void(const QString& path)> open) { m_open = std::move(open); }

  // A document was opened or saved. False with error set when the desktop's list could not take
  // it (the program's own list always does).
  bool Add(const QString& path, QString& error);
  // The files of the list that are still there, the missing ones dropped from the list.
  QStringList Paths();
  void Clear();
  // Fills the submenu from the list anew; the file menu does this each time it opens.
  void Refresh();

  QMenu* Menu() const { return m_menu; }
  QAction* ClearItem() const { return m_clearItem; }

 private:
  const TWindowSettings& m_settings;
  QString m_desktopList;
  QString m_programPath;
  QMenu* m_menu = nullptr;
  QAction* m_clearItem = nullptr;
  std::function<void(const QString&)> m_open;
};

}  // namespace vqtts
