/*
 * Runs the update client's logic on the GUI thread. It starts a socket thread on the first
 * command, passes commands to it through a queue and handles one notification per MessageTick. An
 * accepted offer fills the shared programme, which both threads read and change under its lock.
 * List rows are copied from it under that lock and shown through the view. Advance walks the
 * files, and once the index passes the last one it saves the programme to its file, which
 * TryInstall later finds and installs. Timer ticks reconnect after errors or stalled downloads.
 */
#include "update/update_controller.h"

#include <cstdio>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "update/installation.h"
#include "update/messages.h"
#include "update/network_settings.h"
#include "update/offer_signature.h"
#include "update/safe_path.h"

namespace vqtts {
namespace {

// The download button's two captions; SetBusy switches between them.
constexpr std::string_view kCaptionDownload = "下载";
constexpr std::string_view kCaptionStop = "终止";
// BuildFromOffer pushes this note itself, so a new list is shown on a later tick through the same
// path as progress.
constexpr std::string_view kNoteUpdateProgress = "OnUpdateProgress";
constexpr std::string_view kRefused = "升级文件校验失败:";

// Passes installation progress on to the view.
class TViewInstallObserver final : public TInstallObserver {
 public:
  TViewInstallObserver(TUpdateView& view, std::function<void()> refresh)
      : m_view(view), m_refresh(std::move(refresh)) {}
  void ListChanged() override { m_refresh(); }
  // Events are processed after marking, so the new mark is painted before that file's work starts.
  void RowStarted(int index) override {
    m_view.MarkRow(index);
    m_view.KeepResponsive();
  }
  void Gauges(int file, int part) override { m_view.SetGauges(file, part); }
  void KeepResponsive() override { m_view.KeepResponsive(); }

 private:
  TUpdateView& m_view;
  std::function<void()> m_refresh;
};

// "%.*f" takes the decimal count as an argument: Fixed(1.5, 2) gives "1.50" and Fixed(37.6, 0)
// gives "38".
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

TUpdateController::TUpdateController(UpdateControllerConfig_Struct config, TUpdateView& view)
    : m_config(std::move(config)), m_view(view) {
  // Each folder gets a trailing slash so that file names can be appended directly, as
  // m_programmePath is next.
  m_folders.DataFolder = WithSlash(m_config.DataFolder);
  m_folders.ProgramFolder = WithSlash(m_config.ProgramFolder);
  m_folders.DownloadRoot = DownloadRootOf(m_folders.DataFolder);
  m_programmePath = m_folders.DataFolder + std::string(kProgrammeFileName);
  // The download root is created up front, before any file is received.
  ForceFolders(m_folders.DownloadRoot);
  m_view.SetConnectionText("未连接");
  m_view.SetDownloadCaption(kCaptionDownload);
}

TUpdateController::~TUpdateController() { StopThread(); }

void TUpdateController::LoadOptions() { Options = LoadUpdateOptions(m_folders.DataFolder); }

bool TUpdateController::SaveOptions() const {
  return SaveUpdateOptions(m_folders.DataFolder, Options);
}

// ---- the thread ----

void TUpdateController::PostCommand(std::string_view name, std::string text,
                                    std::unique_ptr<TMyClassInfor> object) {
  // The thread is created lazily on the first command. Its progress callback only posts to the
  // view, since it runs on the client thread.
  if (!m_thread) {
    m_thread = std::make_unique<TVQUpdateClientSocketThread>(m_config.ServeFolder, m_commands,
                                                             m_notifications, m_programme);
    m_thread->SetProgressCallback([this] { m_view.PostProgress(); });
    m_thread->Start();
  }
  // The command is queued before Wake, so the woken thread finds it.
  m_commands.Push(std::string(name), std::move(text), std::move(object));
  m_thread->Wake();
}

// The running download is stopped and a disconnect queued before the thread is told to end, and
// the thread is waited for before it is destroyed.
void TUpdateController::StopThread() {
  if (!m_thread) return;
  m_thread->StopDownload();
  m_commands.Push(std::string(kCmdDisconnect));
  m_thread->Terminate();
  m_thread->WaitFor();
  m_thread.reset();
  m_commands.Clear();  // nothing left is meant for the next thread
}

// Busy covers connecting and downloading: the button then reads stop, and install is disabled
// because TryInstall does not install while busy.
void TUpdateController::SetBusy(bool busy) {
  m_busy = busy;
  m_view.SetDownloadCaption(busy ? kCaptionStop : kCaptionDownload);
  m_view.SetInstallEnabled(!busy);
}

void TUpdateController::IdleStatus() {
  // Once a programme file exists, the status item keeps its ready text instead of showing idle.
  if (!FileExists(m_programmePath)) m_view.SetStatusItem("空闲");
}

void TUpdateController::Connect() {
  m_view.SetConnectionText("连接中");
  m_view.SetMessageText("");
  m_view.SetStatusItem("连接中");
  const NetworkSettings_Struct& settings = NetworkSettings();
  auto params = std::make_unique<ConnectParam_Struct>();
  params->UseProxy = settings.UseProxy;
  params->Proxy = settings.Proxy;
  params->ServerHost = settings.ServerHost;
  params->ServerPort = settings.ServerPort;
  PostCommand(kCmdConnect, {}, std::move(params));
  // Busy is set right after posting, so the button reads stop while the connection is pending.
  SetBusy(true);
}

// ---- notifications ----

void TUpdateController::MessageTick() {
  // At most one notification per tick, so a burst is spread over several ticks.
  if (auto note = m_notifications.Pop()) HandleNotification(*note);
}

void TUpdateController::HandleNotification(NotifyMessage_Struct& note) {
  const std::string& name = note.Name;
  // On connect, the file list is requested with the AppId and the client version to two decimals;
  // for example, 2.1 is sent as "2.10". A request that fails to encode is not sent.
  if (name == kNoteConnected) {
    SetBusy(true);
    m_view.SetConnectionText(note.Text);
    m_view.SetStatusItem(note.Text);
    CommonMsgReq_Struct request;
    request.Kind = "UpdateFilesReq";
    request.Param1 = m_config.AppId;
    request.Param2 = Fixed(m_config.ClientVersion, 2);
    std::string bytes;
    if (EncodeCommonMsgReq(request, bytes)) PostCommand(kCmdSend, std::move(bytes));
  } else if (name == kNoteDisconnected || name == kNoteError) {
    SetBusy(false);
    m_view.SetConnectionText(note.Text);
    IdleStatus();
    StopThread();
    if (name == kNoteError) {
      m_view.StartAutoConnectTimer();
      m_view.Outcome(UpdateOutcome::ConnectionFailed, note.Text);
    } else {
      m_view.Outcome(UpdateOutcome::ConnectionLost, note.Text);
    }
  } else if (name == kNoteProxyError || name == kNoteProxyDns) {
    SetBusy(false);
    m_view.SetMessageText(note.Text);
    IdleStatus();
    m_view.Outcome(UpdateOutcome::ConnectionFailed, note.Text);
  } else if (name == kNoteOffer) {
    BuildFromOffer(std::move(note.Object));
  } else if (name == kNoteUpdateProgress) {
    RefreshList();
    // A true result means a file is still due, so the next one is requested.
    if (Advance()) PostCommand(kCmdRequestFile);
  } else if (name == kNoteFileDone) {
    // The finished file's last pieces may not have had their own refresh.
    RefreshChangedRows();
    if (Advance()) PostCommand(kCmdRequestFile);
  } else {
    // Any other note only shows its text; two of them also report an outcome.
    m_view.SetMessageText(note.Text);
    if (name == kNoteNoUpdateFiles) m_view.Outcome(UpdateOutcome::UpToDate, note.Text);
    if (name == kNoteFileRes) m_view.Outcome(UpdateOutcome::ServerReport, note.Text);
  }
}

void TUpdateController::BuildFromOffer(std::unique_ptr<TMyClassInfor> object) {
  // An object of any other type is ignored without a message.
  auto* offer = dynamic_cast<AppUpdate_Struct*>(object.get());
  if (offer == nullptr) return;
  // Nothing from an offer is used before its signature is checked.
  std::string refused;
  bool accepted = VerifyOffer(*offer, m_config.PublicKey);
  // When the signature fails, the message names the app; BuildProgramme may set refused to its own
  // reason.
  if (!accepted) refused = m_config.AppId;
  if (accepted) {
    auto lock = m_programme.Lock();
    accepted = BuildProgramme(m_programme, *offer, m_folders, refused);
  }
  if (!accepted) {
    const std::string text = std::string(kRefused) + refused;
    m_view.SetMessageText(text);
    m_view.Outcome(UpdateOutcome::OfferRefused, text);
    // A refused offer ends the connection before any row is shown.
    PostCommand(kCmdDisconnect);
    return;
  }
  m_notifications.Push(std::string(kNoteUpdateProgress));
}

// ---- the list ----

UpdateRow_Struct TUpdateController::RowOf(const NetFile_Struct& entry) const {
  // Size is shown in kilobytes to one decimal, and progress in whole percent. For example, 2048
  // bytes with 512 received gives "2.0k" and "25%". An empty file shows "0%" without dividing by
  // zero.
  UpdateRow_Struct row;
  row.Name = entry.Name;
  row.ServerDir = entry.ServerDir;
  row.Size = Fixed(entry.FileSize / 1024.0, 1) + "k";
  row.Progress =
      Fixed(entry.FileSize > 0 ? 100.0 * entry.Received / entry.FileSize : 0.0, 0) + "%";
  row.Time = FormatDateTime("yy-mm-dd hh:nn", entry.LastActive);
  row.FileSize = entry.FileSize;
  row.Received = entry.Received;
  return row;
}

void TUpdateController::RefreshList() {
  // Rows are copied under the lock and shown after it is released, so no view call runs while
  // holding it.
  m_rows.clear();
  {
    auto lock = m_programme.Lock();
    for (int i = 0; i < m_programme.NetFiles.Count(); ++i) {
      m_rows.push_back(RowOf(*m_programme.NetFiles.Item(i)));
    }
  }
  m_view.ShowRows(m_rows);
  // An offer with no files means there is nothing to update, so the controller disconnects and
  // reports up to date.
  if (m_rows.empty()) {
    const std::string_view text = "当前软件版本已最新!";
    m_view.SetMessageText(text);
    PostCommand(kCmdDisconnect);
    m_view.Outcome(UpdateOutcome::UpToDate, text);
  }
}

void TUpdateController::RefreshChangedRows() {
  std::vector<UpdateRow_Struct> rows;
  {
    auto lock = m_programme.Lock();
    for (int i = 0; i < m_programme.NetFiles.Count(); ++i)
      rows.push_back(RowOf(*m_programme.NetFiles.Item(i)));
  }
  // A size mismatch means a new list, so rows are not matched by index.
  if (rows.size() != m_rows.size()) return;  // a new offer: RefreshList shows it
  // Only rows that differ go to the view and into m_rows, so later comparisons are against what is
  // shown.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == m_rows[i]) continue;
    m_rows[i] = rows[i];
    m_view.UpdateRow(static_cast<int>(i), rows[i]);
  }
}

bool TUpdateController::Advance() {
  bool request = true, saved = false, saveFailed = false;
  int row = -1;
  {
    auto lock = m_programme.Lock();
    const int index = m_programme.CurrentIndex;
    // There are three cases. An index in range marks that row and requests it. An index past the
    // end with index > 0 means every file is done: the programme is saved and nothing is
    // requested; for example, three files with CurrentIndex 3. Any other index, such as -1 or 0
    // with no files, marks nothing and keeps the request.
    if (index >= 0 && index < m_programme.NetFiles.Count()) {
      row = index;
    } else if (index > 0) {
      std::string error;
      saved = m_programme.SaveToFile(m_programmePath, m_config.PassPhrase, &error);
      saveFailed = !saved;
      request = false;
    }
  }
  // Reported after the lock is released, so the message box does not hold it.
  if (saveFailed) Reporter().ShowMessage("升级文件日志记录失败!");
  // A row of -1 clears every mark.
  m_view.MarkRow(row);
  if (saved) {
    PostCommand(kCmdDisconnect);
    m_view.SetStatusItem("就绪!");
    m_view.Outcome(UpdateOutcome::DownloadReady, {});
    // SetBusy(false) comes first because TryInstall only installs when not busy.
    if (InstallAtOnce) {
      SetBusy(false);
      TryInstall(false);
    } else {
      m_view.SetMessageText("升级准备就绪,您将在下次启动软件时自动升级!");
      m_view.SetInstallEnabled(true);
    }
  }
  return request;
}

void TUpdateController::OnProgress() {
  NetFile_Struct entry;
  int index = -1;
  {
    // The current entry is copied under the lock so that the matching and formatting below run
    // without it.
    auto lock = m_programme.Lock();
    if (const NetFile_Struct* current = m_programme.NetFiles.Item(m_programme.CurrentIndex)) {
      entry = *current;
      index = m_programme.CurrentIndex;
    }
  }
  // Rows are matched by name and folder, not by index, since m_rows may come from an older list.
  int found = -1;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].Name == entry.Name && m_rows[i].ServerDir == entry.ServerDir) {
      found = static_cast<int>(i);
      break;
    }
  }
  // With no current file or no matching row, the list is rebuilt and Advance decides what comes
  // next.
  if (index >= 0 && found >= 0) {
    m_view.MarkRow(found);
    const UpdateRow_Struct row = RowOf(entry);
    if (!(row == m_rows[static_cast<std::size_t>(found)])) {
      m_rows[static_cast<std::size_t>(found)] = row;
      m_view.UpdateRow(found, row);
    }
  } else {
    RefreshList();
    // A late refresh after the last file: the download is over, not going on.
    if (!Advance()) return;
  }
  m_view.SetStatusItem("下载中");
}

// ---- timers and buttons ----

void TUpdateController::DeadDetectTick() {
  if (!Options.AutoConnect) return;
  bool stale = false;
  {
    auto lock = m_programme.Lock();
    if (const NetFile_Struct* entry = m_programme.NetFiles.Item(m_programme.CurrentIndex)) {
      // Clock and LastActive differ in days, and the factor 86400 gives seconds: 0.001 days is
      // 86.4 s. A missing current entry never counts as stale.
      stale = (Clock() - entry->LastActive) * 86400.0 >= kDeadConnectionSeconds;
    }
  }
  if (!stale) return;
  // A stalled connection is only dropped. On a later tick, with no thread left, the same stale
  // entry leads to Connect.
  if (m_thread && m_thread->Connected()) {
    PostCommand(kCmdDisconnect);
  } else {
    Connect();
  }
}

void TUpdateController::AutoConnectTick() {
  if (!(m_thread && m_thread->Connected())) Connect();
}

void TUpdateController::DoUpdateClick() {
  // While idle, the button connects; while busy, it acts as stop.
  if (!m_busy) {
    Connect();
    return;
  }
  if (m_thread) {
    m_thread->StopDownload();
    // The download is stopped and its progress reset before the disconnect is queued.
    m_thread->ResetProgress();
    PostCommand(kCmdDisconnect);
  }
}

void TUpdateController::CancelClick() { m_view.CloseWindow(); }

void TUpdateController::TryInstall(bool showWindow) {
  // Without a saved programme, or while busy, this only shows the window and connects when asked
  // or when AutoUpdate is on. It never connects while busy.
  if (!FileExists(m_programmePath) || m_busy) {
    if (showWindow) m_view.ShowWindow();
    if ((showWindow || Options.AutoUpdate) && !m_busy) Connect();
    return;
  }
  m_view.ShowWindow();
  m_view.SetMessageText("正在升级...");
  // Disabling the buttons also makes the window drop timer ticks and refreshes until they are
  // enabled again.
  m_view.SetButtonsEnabled(false);
  TViewInstallObserver observer(m_view, [this] {
    // Called under the programme lock: read the rows directly.
    m_rows.clear();
    for (int i = 0; i < m_programme.NetFiles.Count(); ++i) {
      m_rows.push_back(RowOf(*m_programme.NetFiles.Item(i)));
    }
    m_view.ShowRows(m_rows);
  });
  const InstallResult_Struct result =
      RunInstallation(m_programme, m_programmePath, m_config.PassPhrase, m_folders, observer);
  m_view.SetButtonsEnabled(true);
  // The programme file is removed whether the installation succeeded or failed.
  std::remove(m_programmePath.c_str());
  {
    // The programme is used up either way; a late "file finished" must not save it again.
    auto lock = m_programme.Lock();
    m_programme.Reset();
  }
  if (result.Ok) {
    if (m_thread) {
      m_thread->StopDownload();
      PostCommand(kCmdDisconnect);
    }
    DeleteFolderTree(m_folders.DownloadRoot, false);
    m_view.SetMessageText("升级成功!");
    m_view.Outcome(UpdateOutcome::Installed, result.Restart ? "restart" : "");
    // The restart path ends the application and returns without reconnecting.
    if (result.Restart) {
      Reporter().ShowMessage("升级成功,请重启软件!");
      m_view.EndApplication();
      return;
    }
    m_view.CloseWindow();
    // Clears the controller's copy, and Drive then clears the main window's flag.
    InstallAtOnce = false;
    Reporter().ShowMessage("升级成功!");
  } else {
    m_view.SetMessageText("升级失败!");
    m_view.CloseWindow();
    m_view.Outcome(UpdateOutcome::InstallFailed, result.Errors);
    Reporter().ShowMessage(result.Errors);
  }
  // Reached after a success without restart and after a failure.
  if (Options.AutoUpdate) Connect();
}

}  // namespace vqtts
