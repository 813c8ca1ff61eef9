/*
 * Builds the program's main window and runs its start-up and shutdown work. The constructor
 * prepares the data folder, passes its paths to the editor frame, loads the update server
 * settings, starts the file association on a background thread, and builds the status bar,
 * settings and menus. After the first activation, event() queues FirstActivation, which checks the
 * codec, applies the command line, shows the version, creates the update window, and lets the
 * first copy handle updates and the sample pack. m_terminating is set by the codec repair and by
 * an update restart, and it changes what FirstActivation and closeEvent do. The destructor joins
 * the background thread.
 */
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include "Common/settings.h"
#include "Common/version_resource.h"
#include "shell/command_line.h"
#include "shell/data_folder.h"
#include "shell/file_association.h"
#include "shell/ui/demo_pack_form.h"
#include "shell/ui/tts_frame.h"
#include "shell/ui/window_settings.h"
#include "storage/sample_library.h"
#include "support/ui/log_form.h"
#include "support/ui/message_box.h"
#include "update/network_settings.h"
#include "update/ui/update_client_form.h"

namespace vqtts {

namespace {

// Appends '/' only when it is missing, so "C:/App" becomes "C:/App/" and "C:/App/" stays as it is.
// Callers then add file names straight to the result.
QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// A sunken vertical line that separates the groups of status items. The bar passed as parent owns
// it.
QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

// The base handler runs first. clicked is emitted only for a left-button release inside the label,
// so pressing and then dragging off the item does nothing.
void TStatusItem::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

// The order matters. The frame has to exist before the data folder paths are handed to it, and
// m_settings has to exist before BuildMenus, which dereferences it. The geometry is centred first
// and then restored, so saved settings win over the default position.
TVQTTSfrm::TVQTTSfrm(ShellSetup_Struct setup, QWidget* parent)
    : QMainWindow(parent), m_setup(std::move(setup)) {
  setWindowTitle(kMainCaption);
  // Another copy of the program for this user counts as another window of the class.
  if (!m_setup.LockFolder.isEmpty()) m_instanceLock.Acquire(m_setup.LockFolder.toStdString());
  // Read after the optional Acquire. In FirstActivation it decides whether this copy handles
  // updates and the sample pack.
  m_firstInstance = m_instanceLock.First();

  MainPanel = new QWidget(this);
  MainPanel->setObjectName(QStringLiteral("MainPanel"));
  auto* panelLayout = new QVBoxLayout(MainPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  setCentralWidget(MainPanel);

  // The frame fills MainPanel through a layout with no margins.
  m_frame = new TTTSFrame(MainPanel);
  panelLayout->addWidget(m_frame);
  // The frame's OK button shows only in the embedded mode, which this window never uses.
  connect(m_frame, &TTTSFrame::OkClicked, this, [this] { m_modalResult = QDialog::Accepted; });

  // The data folder and its layout.
  const QString programFolder = WithSlash(m_setup.ProgramFolder);
  // The SysRes/, Temp/ and Demo/ paths are later built by appending to this value, so they depend
  // on it ending in '/'.
  m_dataFolder = QString::fromStdString(
      ChooseDataFolder(programFolder.toStdString(), m_setup.DataHome.toStdString()));
  std::string error;
  // The diagnostic is added when preparation fails, and also when it succeeds but leaves text in
  // error.
  if (!PrepareDataFolder(m_dataFolder.toStdString(), programFolder.toStdString(), error) ||
      !error.empty()) {
    m_frame->AddDiagnostic(QString::fromStdString(error));
  }
  m_frame->SetProgramPath(m_setup.ProgramPath);
  m_frame->SetProgramFolder(m_setup.ProgramFolder);
  m_frame->SetSysResPath(m_dataFolder + QStringLiteral("SysRes/"));
  m_frame->SetTempPath(m_dataFolder + QStringLiteral("Temp/"));
  m_frame->SetDataFolder(m_dataFolder);
  const QString infoPage = programFolder + QString::fromLatin1(kInfoPageName);
  // The info page is set only when the file exists in the program folder.
  if (QFileInfo(infoPage).isFile()) m_frame->SetInfoPage(QUrl::fromLocalFile(infoPage));
  m_frame->SetViewMode(kViewModeApp);
  // Reset here. CreateUpdateWindow hands the update window a pointer to this member.
  m_installAtOnce = 0;
  // The update server and the key its offers are signed with.
  UpdateSettings_Struct update;
  // On success the shared NetworkSettings host and port are replaced and the key is kept for the
  // update window, which is created later. On failure only a diagnostic is added, and
  // NetworkSettings is left as it was.
  if (LoadUpdateSettings((programFolder + QString::fromLatin1(kSettingsFileName)).toStdString(),
                         update, error)) {
    NetworkSettings().ServerHost = update.Host;
    NetworkSettings().ServerPort = update.Port;
    m_updatePublicKey = update.PublicKey;
  } else {
    m_frame->AddDiagnostic(QString::fromStdString(error));
  }

  // The file association runs its cache tools, which take a while: not on the way to the window.
  const std::string programPath = m_setup.ProgramPath.toStdString();
  const std::string dataHome = m_setup.DataHome.toStdString();
  const bool refresh = m_setup.RefreshFileTypeCaches;
  // The lambda captures copies of the path strings and the flag, so the thread never reads
  // m_setup. With no DataHome the thread does nothing. The destructor joins it.
  m_association = std::thread([programPath, dataHome, refresh] {
    if (!dataHome.empty()) RegisterFileType(programPath, dataHome, refresh);
  });

  BuildStatusBar();
  // Has to come before BuildMenus, which builds the recent list and the dialog-folder memory from
  // it.
  m_settings = std::make_unique<TWindowSettings>(m_setup.ConfigHome);
  BuildMenus();

  // Client area 1016 x 666, centred on the screen; or as the user left it last time.
  resize(1016, 666 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  // Centres the window using the size just set. Restore below may move and resize it again.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  m_settings->Restore(*this, *m_frame);
}

// Destroying a std::thread that is still joinable calls std::terminate, so the thread is joined
// first.
TVQTTSfrm::~TVQTTSfrm() { WaitForFileAssociation(); }

void TVQTTSfrm::WaitForFileAssociation() {
  // Because of the joinable check, a second call (for example this one in the destructor, after a
  // test has already waited) returns at once.
  if (m_association.joinable()) m_association.join();
}

void TVQTTSfrm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setAccessibleName(QStringLiteral("状态栏"));
  bar->setSizeGripEnabled(false);
  // Each call adds the label to the right of the previous one, so the order of the calls below is
  // the order shown in the bar.
  auto item = [this, bar](const QString& name, const QString& caption) {
    auto* label = new TStatusItem(caption, bar);
    label->setObjectName(name);
    label->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(label);
    return label;
  };
  VerTypeStatic = item(QStringLiteral("VerTypeStatic"), QStringLiteral("软件版本"));
  VersionStatic = item(QStringLiteral("VersionStatic"), QStringLiteral("1.0.0.1 beta"));
  bar->addWidget(Separator(bar));
  UpdateCaptionStatic = item(QStringLiteral("UpdateCaptionStatic"), QStringLiteral("升级状态"));
  UpdateStatusStatic = item(QStringLiteral("UpdateStatusStatic"), QStringLiteral("空闲"));
  bar->addWidget(Separator(bar));
  CompanyCaptionStatic = item(QStringLiteral("CompanyCaptionStatic"), QStringLiteral("出品"));
  CompanyStatic = item(QStringLiteral("CompanyStatic"), QStringLiteral("青禾 Quillmere"));
  // Gives the item a link-like text colour and a hand cursor, to show that it can be clicked.
  QPalette link = CompanyStatic->palette();
  link.setColor(QPalette::WindowText, QColor(0x15, 0x65, 0xC0));
  CompanyStatic->setPalette(link);
  CompanyStatic->setCursor(Qt::PointingHandCursor);
  connect(CompanyStatic, &TStatusItem::clicked, this, &TVQTTSfrm::CompanyStaticClick);
  UpdateStatusStatic->setCursor(Qt::PointingHandCursor);
  connect(UpdateStatusStatic, &TStatusItem::clicked, this, &TVQTTSfrm::UpdateStatusStaticClick);
}

TUpdateClientfrm* TVQTTSfrm::UpdateClientfrm() const { return m_updateForm; }

// Nothing happens before the first activation, because the update window does not exist yet.
void TVQTTSfrm::UpdateStatusStaticClick() {
  if (!m_updateForm) return;
  // Shown without a modal loop at start-up (an installation), it comes back modal.
  m_updateForm->hide();
  m_updateForm->exec();
}

void TVQTTSfrm::CreateUpdateWindow() {
  // Uses the data folder and the public key that the constructor worked out.
  m_updateForm = new TUpdateClientfrm(this, m_dataFolder, m_setup.ProgramFolder, m_updatePublicKey);
  m_updateForm->SetAppId(QString::fromLatin1(kUpdateAppId));
  m_updateForm->SetClientVersion(kUpdateClientVersion);
  // The update window shows its status through this status bar item.
  m_updateForm->StatusItem = UpdateStatusStatic;
  // A pointer to a member of this window, so it stays valid as long as the window lives.
  m_updateForm->InstallAtOnce = &m_installAtOnce;
  m_updateForm->OnEndApplication = [this] {
    // After an update that needs a restart. The document is not lost on the way: closing asks
    // to save it, and the program goes on when that is cancelled.
    m_updateForm->hide();
    // close() goes through closeEvent. When an export is running or the user cancels the save
    // question, it returns false and the program carries on. m_terminating is set only after a
    // successful close, so the save question is still asked.
    if (!close()) return;
    m_terminating = true;
    if (m_setup.Terminate) m_setup.Terminate();
  };
}

void TVQTTSfrm::CompanyStaticClick() {
  const QString page = WithSlash(m_setup.ProgramFolder) + QString::fromLatin1(kInfoPageName);
  if (!QFileInfo(page).isFile() || !m_setup.OpenPage) return;
  m_setup.OpenPage(QUrl::fromLocalFile(page));
}

bool TVQTTSfrm::event(QEvent* event) {
  const bool result = QMainWindow::event(event);
  // The flag is set only inside FirstActivation. Activations that arrive before the queued call
  // runs can queue more calls, and the check at the top of FirstActivation makes those return
  // early.
  if (event->type() == QEvent::WindowActivate && !m_activatedOnce) {
    // After the activation has been delivered: the work shows windows of its own.
    QMetaObject::invokeMethod(this, &TVQTTSfrm::FirstActivation, Qt::QueuedConnection);
  }
  return result;
}

void TVQTTSfrm::FirstActivation() {
  if (m_activatedOnce) return;
  m_activatedOnce = true;
  const QString programFolder = WithSlash(m_setup.ProgramFolder);

  // 1. The codec.
  if (m_setup.CodecReady && !m_setup.CodecReady()) {
    // Asked only when a CodecReady hook exists and reports failure. Answering No continues the
    // start-up as normal.
    if (ShowMessageBox(this, kCodecRepairQuestion, kPromptCaption, TMessageButtons::YesNo,
                       QMessageBox::Question) == TMessageAnswer::Yes) {
      if (m_setup.StartProgram)
        m_setup.StartProgram(programFolder + QString::fromLatin1(kCodecInstallerName));
      // After the repair program has started, the window stops its start-up work and ends the
      // program through the hook.
      m_terminating = true;
      if (m_setup.Terminate) m_setup.Terminate();
      return;
    }
  }

  // 2. The command line.
  const StartRequest_Struct request = ParseCommandLine(m_setup.CommandLine.toStdString());
  // NewWindow places the window at the requested position in document view. Document sets a
  // pending document only when the path is an existing file, using its absolute path. None keeps
  // the application view.
  switch (request.Kind) {
    case StartRequest_Struct::TKind::NewWindow:
      move(request.Left, request.Top);
      m_frame->SetViewMode(kViewModeDoc);
      break;
    case StartRequest_Struct::TKind::Document: {
      m_frame->SetViewMode(kViewModeDoc);
      const QString path = QString::fromStdString(request.Document);
      if (QFileInfo(path).isFile()) m_frame->SetPendingDocument(QFileInfo(path).absoluteFilePath());
      break;
    }
    case StartRequest_Struct::TKind::None:
      m_frame->SetViewMode(kViewModeApp);
      break;
  }

  // 3. The version item.
  WinVersion_Struct version;
  // When reading fails or the version is empty, the item keeps the text it was given in
  // BuildStatusBar.
  if (ReadWinVersion(m_setup.ProgramPath.toStdString(), version) && !version.FileVersion.empty())
    VersionStatic->setText(QString::fromStdString(version.FileVersion));

  // 4. The update window.
  CreateUpdateWindow();

  // 5. Only the first copy looks for updates and installs samples.
  if (m_firstInstance) {
    // Installing an update can call OnEndApplication, which sets m_terminating, so the flag is
    // checked right after this call.
    m_updateForm->TryInstall(false);
    if (m_terminating) return;  // an installed update ends the program
    InstallSamplePack();
  }

  // 6. The sample tree.
  m_frame->LoadSampleTree(m_dataFolder + QStringLiteral("Demo/"), true);
}

// Created on first use. Because m_demoPackForm is a QPointer, a new form is made if the old one
// has been destroyed.
TDemoPackUpdatefrm* TVQTTSfrm::DemoPackUpdatefrm() {
  if (!m_demoPackForm) m_demoPackForm = new TDemoPackUpdatefrm(this);
  return m_demoPackForm;
}

void TVQTTSfrm::SetLogWindow(TLogfrm* log) {
  m_log = log;
  // Through the QPointer, the diagnostic hook and the menu handler do nothing once the log window
  // is gone.
  QPointer<TLogfrm> target(log);
  m_frame->SetDiagnosticHook([target](const QString& line) {
    if (target) target->Add(line.toStdString());
  });
  // LogItem is created in BuildMenus, which the constructor calls, so this method is only valid
  // after construction.
  LogItem->setEnabled(true);
  connect(LogItem, &QAction::triggered, this, [target] {
    if (!target) return;
    target->show();
    target->raise();
    target->activateWindow();
  });
}

void TVQTTSfrm::InstallSamplePack() {
  QSettings options(
      m_dataFolder + QString::fromUtf8(kOptionsFileName.data(), kOptionsFileName.size()),
      QSettings::IniFormat);
  // A hand-written value with a comma reads as a list; it is one text.
  const QVariant value = options.value(QStringLiteral("Client/DemoPackVersion"));
  // For example, an unquoted value 1,2 reads as the list ["1","2"] and is joined back into "1,2"
  // before it is compared.
  const QString stored = value.typeId() == QMetaType::QStringList
                             ? value.toStringList().join(QLatin1Char(','))
                             : value.toString();
  TDemoPackUpdatefrm* form = DemoPackUpdatefrm();
  SamplePackProgress_Struct progress;
  // The install runs on the GUI thread. Each callback processes pending events, leaving out user
  // input, so the progress form repaints and cannot be used during the install.
  progress.Begin = [this, form] {
    form->FileProgress->setValue(0);
    form->CompressProgress->setValue(0);
    form->move(geometry().center() - QPoint(form->width() / 2, form->height() / 2));
    form->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  progress.Overall = [form](int percent) {
    form->FileProgress->setValue(percent);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  progress.Entry = [form](int percent) {
    form->CompressProgress->setValue(percent);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
  };
  progress.End = [form] { form->hide(); };
  const SamplePackResult_Struct result =
      vqtts::InstallSamplePack(m_dataFolder.toStdString(), m_setup.ProgramFolder.toStdString(),
                               stored.toStdString(), progress);
  // Each target that failed is reported as a diagnostic, with the failure text appended.
  for (const std::string& failed : result.FailedTargets)
    m_frame->AddDiagnostic(QString::fromStdString(failed) +
                           QString::fromUtf8(kSampleFailed.data(), kSampleFailed.size()));
  // The version is recorded only when the pack was opened. sync() writes it to disk at once.
  if (result.Opened) {
    options.setValue(QStringLiteral("Client/DemoPackVersion"),
                     QString::fromStdString(result.VersionText));
    options.sync();
  }
}

// Checked in order: a running export always refuses to close; then the save question, unless the
// program is already terminating; and only when the close is accepted are reading stopped and the
// settings saved.
void TVQTTSfrm::closeEvent(QCloseEvent* event) {
  // An export in progress owns the frame until it ends.
  if (m_frame->Busy()) {
    event->ignore();
    return;
  }
  if (!m_terminating && !m_frame->ConfirmSave()) {
    event->ignore();
    return;
  }
  // Nothing more is read: not the next chunk, not a clip.
  m_frame->StopReading();
  // The window settings are saved only for a close that is accepted.
  m_settings->Save(*this, *m_frame);
  event->accept();
}

}  // namespace vqtts
