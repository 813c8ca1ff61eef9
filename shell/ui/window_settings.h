#pragma once
// The window's habits kept between runs: its geometry, the widths of the side bar and the side
// browser, the speech settings (voice, rate, volume, 光标追踪), the folders the file dialogs last
// used and the recently opened documents. They live in the user's configuration folder,
// configHome + "/vqtts/VQTTS.conf" (INI), apart from the data folder's Options.ini, which belongs
// to the program's data. Each read and write opens the file afresh, so several running copies
// see each other's changes; the last window closed leaves its geometry. GUI thread only.

#include <memory>

#include <QString>
#include <QStringList>

class QMainWindow;
class QSettings;
class QWidget;

namespace vqtts {

class TTTSFrame;

inline constexpr const char* kWindowSettingsFile = "vqtts/VQTTS.conf";

class TWindowSettings {
 public:
  // configHome: the user's configuration folder; empty, nothing is read or written.
  explicit TWindowSettings(const QString& configHome);
  ~TWindowSettings();
  TWindowSettings(const TWindowSettings&) = delete;
  TWindowSettings& operator=(const TWindowSettings&) = delete;

  bool Enabled() const { return !m_path.isEmpty(); }

  // Puts the window where it was and the frame's panes and speech settings as they were. The
  // voice is chosen once the frame's voice list is filled.
  void Restore(QMainWindow& window, TTTSFrame& frame) const;
  // Keeps the same things for the next run.
  void Save(const QMainWindow& window, const TTTSFrame& frame) const;

  // The file dialogs of window (and of its children) start in the folder last used for their
  // purpose when their caller names none; until the settings go.
  void RememberDialogFolders(const QWidget* window);
  // The folder last used for a purpose ("Documents", "Pictures", ...); empty when none.
  QString Folder(const QString& purpose) const;
  void SetFolder(const QString& purpose, const QString& folder) const;

  // Most recent first, as stored.
  QStringList RecentDocuments() const;
  void SetRecentDocuments(const QStringList& paths) const;

 private:
  std::unique_ptr<QSettings> Open() const;

  QString m_path;
};

// The purpose a file dialog's caption stands for: "打开" and "保存" share "Documents".
QString DialogPurpose(const QString& caption);

}  // namespace vqtts
