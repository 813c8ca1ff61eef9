#pragma once
// TVQTTSfrm: the program's one top-level window. It chooses and prepares the data folder,
// registers the document type, hosts the editor frame and its status bar, and on its first
// activation repairs the codec on request, applies the command line, shows the version, creates
// the update window (the first running copy installs a waiting update or looks for one),
// installs a newer sample pack and loads the sample tree. Closing asks to save a modified
// document.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "shell/instance_lock.h"
#include "support/ui/log_form.h"

class QAction;
class QMenu;

namespace vqtts {

class TDemoPackUpdatefrm;
class TDocumentDrop;
class TRecentDocuments;
class TTTSFrame;
class TUpdateClientfrm;
class TWindowSettings;

inline const QString kMainCaption = QStringLiteral("青禾听力生成器");
inline const QString kCodecRepairQuestion = QStringLiteral("音频解码器损坏,是否重新恢复?");
inline constexpr const char* kCodecInstallerName = "Micwell";
inline constexpr const char* kInfoPageName = "Info.html";
inline constexpr const char* kUpdateAppId = "VQTTS";
inline constexpr float kUpdateClientVersion = 2.01f;

// What the window needs from the process; the program fills it from its environment, tests with
// their own folders and hooks.
struct ShellSetup_Struct {
  QString ProgramPath;    // the program file: version section, file association
  QString ProgramFolder;  // LocalDebug.i, the SysRes seed, DemoPack.zid, Micwell, Info.html
  QString DataHome;       // the per-user application-data folder; empty: none
  QString ConfigHome;     // the per-user configuration folder; empty: nothing is remembered
  QString LockFolder;     // where running copies register; empty: always the first
  QString CommandLine;    // the arguments after the program name, as one text
  bool RefreshFileTypeCaches = true;
  // Whether the MP3 codec could be opened at start-up.
  std::function<bool()> CodecReady;
  // Starts a program with no arguments, detached; true when it started.
  std::function<bool(const QString& program)> StartProgram;
  // Ends the program at once (after the codec repair was started).
  std::function<void()> Terminate;
  // Opens a page in the desktop's browser.
  std::function<void(const QUrl& page)> OpenPage;
};

// A status bar item that can be clicked.
class TStatusItem : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TVQTTSfrm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TVQTTSfrm(ShellSetup_Struct setup, QWidget* parent = nullptr);
  ~TVQTTSfrm() override;

  TTTSFrame* Frame() const { return m_frame; }
  // Absolute, ending in '/'.
  QString DataFolder() const { return m_dataFolder; }
  bool FirstInstance() const { return m_firstInstance; }
  bool ActivatedOnce() const { return m_activatedOnce; }
  // Runs the first-activation work; only the first call does anything. The window calls it
  // when it first becomes active.
  void FirstActivation();
  // Installs a newer DemoPack.zid into Demo/ and records its version in Options.ini.
  void InstallSamplePack();
  // Waits for the file association written in the background (tests look at its files).
  void WaitForFileAssociation();
  TDemoPackUpdatefrm* DemoPackUpdatefrm();
  // The update window, made on the first activation; null before.
  TUpdateClientfrm* UpdateClientfrm() const;
  // The log window (owned by this window) receives the frame's diagnostics; LogItem
  // (Ctrl+Shift+L) shows it.
  void SetLogWindow(TLogfrm* log);
  TLogfrm* LogWindow() const { return m_log; }
  // QDialog::Accepted once the frame's OK button was pressed.
  int ModalResult() const { return m_modalResult; }

  // ---- Desktop habits (main_window_desktop.cpp) ----
  // Opens a file as 打开 does, after the save question; a package (".zid") is offered to the
  // sample library instead. False when nothing was opened.
  bool OpenFile(const QString& path);
  // Files dropped on the window: the first opens here, each further script in a copy of its own.
  void OpenDroppedFiles(const QStringList& paths);
  TRecentDocuments& RecentDocuments() { return *m_recent; }
  QMenu *FileMenu, *EditMenu, *HelpMenu;
  QAction *CloseItem, *QuitItem, *LogItem;

  QWidget* MainPanel;
  TStatusItem* VerTypeStatic;
  TStatusItem* VersionStatic;
  TStatusItem* UpdateCaptionStatic;
  TStatusItem* UpdateStatusStatic;
  TStatusItem* CompanyCaptionStatic;
  TStatusItem* CompanyStatic;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildStatusBar();
  void CompanyStaticClick();
  void UpdateStatusStaticClick();
  void CreateUpdateWindow();
  void BuildMenus();
  // The document's name, the unsaved mark and the program's caption.
  void UpdateTitle();
  void DocumentUsed(const QString& path);
  bool AddPackageToLibrary(const QString& path);

  ShellSetup_Struct m_setup;
  TTTSFrame* m_frame = nullptr;
  QString m_dataFolder;
  TInstanceLock m_instanceLock;
  bool m_firstInstance = true;
  bool m_activatedOnce = false;
  bool m_terminating = false;
  int m_installAtOnce = 0;  // the update window's install-at-once flag
  int m_modalResult = 0;
  std::thread m_association;
  QPointer<TDemoPackUpdatefrm> m_demoPackForm;
  QPointer<TUpdateClientfrm> m_updateForm;
  std::string m_updatePublicKey;  // [Update] PublicKey of the program folder's settings
  QPointer<TLogfrm> m_log;
  std::unique_ptr<TWindowSettings> m_settings;
  TRecentDocuments* m_recent = nullptr;
  TDocumentDrop* m_drop = nullptr;
};

}  // namespace vqtts
