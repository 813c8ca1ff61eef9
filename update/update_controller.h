#pragma once
// The update window's brain without the window: decides when to connect, turns offers into the
// update programme, has the client thread download it, and installs it. The desktop window
// and the command line drive it through its timer ticks and buttons and show what it reports
// through a TUpdateView. Main thread only, except TUpdateView::PostProgress.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/date_time.h"
#include "update/client_thread.h"
#include "update/msg_notify.h"
#include "update/update_options.h"
#include "update/update_programme.h"
#include "update/update_selection.h"

namespace vqtts {

// One row of the download list.
struct UpdateRow_Struct {
  std::string Name;       // file or package name
  std::string ServerDir;
  std::string Size;       // "12.5k"
  std::string Progress;   // "40%"
  std::string Time;       // last activity, "yy-mm-dd hh:nn"
  std::int32_t FileSize = 0, Received = 0;

  bool operator==(const UpdateRow_Struct&) const = default;
};

// Events a headless driver needs; the window shows the same through texts.
enum class UpdateOutcome {
  UpToDate,          // nothing newer is offered
  OfferRefused,      // the offer's signature or paths are not acceptable
  DownloadReady,     // every file is downloaded and the programme saved
  Installed,         // detail: "restart" when a restart is needed
  InstallFailed,     // detail: the error lines
  ServerReport,      // the server reported a problem with a file; detail: its text
  ConnectionLost,    // detail: the status text
  ConnectionFailed,  // socket or proxy error; detail: its text
};

class TUpdateView {
 public:
  virtual ~TUpdateView() = default;
  virtual void SetConnectionText(std::string_view) {}  // status bar panel 0
  virtual void SetMessageText(std::string_view) {}     // status bar panel 1
  virtual void SetStatusItem(std::string_view) {}      // the main window's update status item
  virtual void SetDownloadCaption(std::string_view) {} // "下载" or "终止"
  virtual void SetInstallEnabled(bool) {}
  virtual void SetButtonsEnabled(bool) {}              // every button, around an installation
  virtual void ShowRows(const std::vector<UpdateRow_Struct>&) {}
  virtual void UpdateRow(int /*index*/, const UpdateRow_Struct&) {}
  // State image 0 on this row (selected and scrolled into view), none on the others; -1: none.
  virtual void MarkRow(int /*index*/) {}
  virtual void SetGauges(int /*filePercent*/, int /*partPercent*/) {}
  virtual void ShowWindow() {}
  virtual void CloseWindow() {}
  virtual bool WindowVisible() const { return false; }
  virtual void StartAutoConnectTimer() {}              // one tick of AutoConnectTick, 30 s on
  // Any thread: call TUpdateController::OnProgress on the main thread soon.
  virtual void PostProgress() {}
  virtual void KeepResponsive() {}                     // let waiting window events run
  virtual void EndApplication() {}                     // after "升级成功,请重启软件!"
  virtual void Outcome(UpdateOutcome, std::string_view /*detail*/) {}
};

struct UpdateControllerConfig_Struct {
  std::string DataFolder;     // native
  std::string ProgramFolder;  // native; where program files are installed
  std::string ServeFolder;    // where the thread serves files from; empty: the program folder
  std::string AppId = "VQTTS";
  float ClientVersion = 2.01f;
  std::string PublicKey;      // offers must be signed with it; empty refuses every offer
  std::string PassPhrase;     // of the programme file
};

class TUpdateController {
 public:
  static constexpr int kMessageIntervalMs = 500;
  static constexpr int kDeadDetectIntervalMs = 10000;
  static constexpr int kAutoConnectDelayMs = 30000;
  static constexpr int kDeadConnectionSeconds = 60;

  TUpdateController(UpdateControllerConfig_Struct config, TUpdateView& view);
  // Stops the thread. Options are saved only by SaveOptions.
  ~TUpdateController();
  TUpdateController(const TUpdateController&) = delete;
  TUpdateController& operator=(const TUpdateController&) = delete;

  // What the server is told in the file list request; the window sets them after creation.
  void SetAppId(std::string appId) { m_config.AppId = std::move(appId); }
  void SetClientVersion(float version) { m_config.ClientVersion = version; }

  UpdateOptions_Struct Options;
  void LoadOptions();
  bool SaveOptions() const;
  // The main window's flag: install as soon as every file is downloaded.
  bool InstallAtOnce = false;
  // The time source of the dead-connection rule; tests move it.
  std::function<TDateTime()> Clock = NowDateTime;

  // Timers.
  void MessageTick();      // every 500 ms: handles at most one notification
  void DeadDetectTick();   // every 10 s
  void AutoConnectTick();  // once, 30 s after a socket error
  void OnProgress();       // a piece was stored (posted through the view)

  // Buttons.
  void DoUpdateClick();
  void InstallClick() { TryInstall(false); }
  void CancelClick();

  void Connect();
  void TryInstall(bool showWindow);

  // "终止" is showing: a connection is wanted or running.
  bool Busy() const { return m_busy; }
  bool HasThread() const { return m_thread != nullptr; }
  const std::string& ProgrammePath() const { return m_programmePath; }
  const UpdateFolders_Struct& Folders() const { return m_folders; }
  TUpdateProgFile& Programme() { return m_programme; }
  // Handled so far, for the headless driver: how many notifications wait.
  int WaitingNotifications() const { return m_notifications.Count(); }

 private:
  void PostCommand(std::string_view name, std::string text = {},
                   std::unique_ptr<TMyClassInfor> object = nullptr);
  void StopThread();
  void SetBusy(bool busy);
  void HandleNotification(NotifyMessage_Struct& note);
  void BuildFromOffer(std::unique_ptr<TMyClassInfor> object);
  void RefreshList();
  void RefreshChangedRows();
  bool Advance();
  void IdleStatus();
  UpdateRow_Struct RowOf(const NetFile_Struct& entry) const;

  UpdateControllerConfig_Struct m_config;
  TUpdateView& m_view;
  UpdateFolders_Struct m_folders;
  std::string m_programmePath;
  TUpdateProgFile m_programme;
  TMsgNotify m_commands;
  TMsgNotify m_notifications;
  std::unique_ptr<TVQUpdateClientSocketThread> m_thread;
  std::vector<UpdateRow_Struct> m_rows;
  bool m_busy = false;
};

}  // namespace vqtts
