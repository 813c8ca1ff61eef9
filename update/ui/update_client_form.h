#pragma once
// TUpdateClientfrm ("自动升级"): the update controller's window. It shows the offered files and
// their download progress, the connection state and the controller's messages, and runs the
// controller's three timers. Everything here runs on the GUI thread; the client thread only
// asks (through PostProgress) for a progress refresh, which is queued to this thread. The
// installation runs inside a button or start-up call and keeps the window painted while it
// works.

#include <atomic>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "support/ui/qt_reporter.h"
#include "update/update_controller.h"

namespace vqtts {

inline const QString kUpdateCaption = QStringLiteral("自动升级");

class TUpdateClientfrm : public QDialog, private TUpdateView {
  Q_OBJECT

 public:
  // dataFolder: the per-user data folder (UpdateOptions.ini, UpdateProg.upf, the downloads).
  // programFolder: where program files are installed and served from. publicKey: the Base64
  // Ed25519 key offers must be signed with ([Update] PublicKey); empty refuses every offer.
  TUpdateClientfrm(QWidget* owner, const QString& dataFolder, const QString& programFolder,
                   const std::string& publicKey);
  // Writes the options back and stops the client thread.
  ~TUpdateClientfrm() override;

  void SetAppId(const QString& appId);
  void SetClientVersion(float version);
  // Installs a finished download, or connects when asked to show or when AutoUpdate is on.
  void TryInstall(bool showWindow);

  // The main window's status item whose caption mirrors the update state; may be null.
  QPointer<QLabel> StatusItem;
  // The main window's flag: install as soon as every file is downloaded. Cleared after a
  // successful installation. May be null.
  int* InstallAtOnce = nullptr;
  // Ends the program after "升级成功,请重启软件!"; quits the application unless replaced.
  std::function<void()> OnEndApplication;

  TUpdateController& Controller() { return *m_controller; }

  QLabel* FileLabel;
  QProgressBar* FileProgress;  // the downloads during an installation
  QLabel* CompressLabel;
  QProgressBar* CompressProgress;  // the package being unpacked
  QTreeWidget* ListView;
  QCheckBox* AutoConnectCheck;
  QCheckBox* AutoUpdateCheck;
  QPushButton* DoUpdateBtn;
  QPushButton* InstallUpdateBtn;
  QPushButton* CancelBtn;
  QStatusBar* StatusBar;
  QLabel* StatusPanel0;       // the connection
  QLabel* StatusPanel1;       // messages
  QTimer* SocketMsgOutTimer;  // one notification per tick
  QTimer* DeadDetectTimer;    // restarts a stalled download
  QTimer* AutoConnectTimer;   // one reconnect after a socket error

 private:
  // TUpdateView.
  void SetConnectionText(std::string_view text) override;
  void SetMessageText(std::string_view text) override;
  void SetStatusItem(std::string_view text) override;
  void SetDownloadCaption(std::string_view text) override;
  void SetInstallEnabled(bool enabled) override;
  void SetButtonsEnabled(bool enabled) override;
  void ShowRows(const std::vector<UpdateRow_Struct>& rows) override;
  void UpdateRow(int index, const UpdateRow_Struct& row) override;
  void MarkRow(int index) override;
  void SetGauges(int filePercent, int partPercent) override;
  void ShowWindow() override;
  void CloseWindow() override;
  bool WindowVisible() const override;
  void StartAutoConnectTimer() override;
  void PostProgress() override;
  void KeepResponsive() override;
  void EndApplication() override;

  void BuildControls();
  // Runs a controller call with this window's message boxes and the main window's flag.
  void Drive(const std::function<void()>& call);

  std::unique_ptr<TUpdateController> m_controller;
  TQtReporter m_reporter{this};
  std::atomic<bool> m_progressPosted{false};
  // An installation is running: the timers wait, since it holds the programme's lock.
  bool m_installing = false;
};

}  // namespace vqtts
