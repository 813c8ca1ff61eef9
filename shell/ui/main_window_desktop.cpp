// The main window's desktop habits: the menu bar with the standard keys, the title with the
// document's name and unsaved mark, "最近打开" and the desktop's recently-used list, files dropped
// on the window, and the settings kept between runs.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include "shell/ui/desktop_recent.h"
#include "shell/ui/document_drop.h"
#include "shell/ui/main_window.h"
#include "shell/ui/recent_documents.h"
#include "shell/ui/tts_frame.h"
#include "shell/ui/window_settings.h"
#include "storage/sample_library.h"
#include "support/ui/desktop.h"
#include "support/ui/message_box.h"
#include "support/ui/qt_text.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {

void TVQTTSfrm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MenuBar"));
  const QString desktopList =
      m_setup.DataHome.isEmpty()
          ? QString()
          : m_setup.DataHome + QLatin1Char('/') + QString::fromLatin1(kDesktopRecentFile);
  m_recent = new TRecentDocuments(*m_settings, m_settings->Enabled() ? desktopList : QString(),
                                  m_setup.ProgramPath, this);
  // A missing file gets a message, and Refresh then rebuilds the menu, which drops entries whose
  // files are gone.
  m_recent->SetOpenHook([this](const QString& path) {
    if (!QFileInfo(path).isFile()) {
      ShowMessageBox(this, QStringLiteral("文件不存在：\n") + path);
      m_recent->Refresh();
      return;
    }
    OpenFile(path);
  });

  FileMenu = bar->addMenu(QStringLiteral("文件(&F)"));
  FileMenu->addAction(m_frame->NewItem);
  FileMenu->addAction(m_frame->OpenItem);
  FileMenu->addMenu(m_recent->MakeMenu(FileMenu));
  FileMenu->addSeparator();
  FileMenu->addAction(m_frame->SaveItem);
  FileMenu->addAction(m_frame->SaveAsItem);
  FileMenu->addSeparator();
  FileMenu->addAction(m_frame->UpdateFileItem);
  FileMenu->addSeparator();
  // Close and Quit both call close(), so both go through closeEvent's busy check and save
  // question.
  CloseItem = FileMenu->addAction(QStringLiteral("关闭(&C)"), this, &QWidget::close);
  CloseItem->setShortcuts(QKeySequence::Close);
  QuitItem = FileMenu->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);
  // Quit gets the keys that StandardKeys builds from the platform's Quit sequence, with Ctrl+Q
  // passed in as well.
  QuitItem->setShortcuts(StandardKeys(QKeySequence::Quit, QKeySequence(QStringLiteral("Ctrl+Q"))));
  // Another running copy may have changed the list, and files may have gone.
  connect(FileMenu, &QMenu::aboutToShow, m_recent, &TRecentDocuments::Refresh);

  EditMenu = bar->addMenu(QStringLiteral("编辑(&E)"));
  EditMenu->addAction(m_frame->UndoItem);
  EditMenu->addAction(m_frame->RedoItem);
  EditMenu->addSeparator();
  EditMenu->addAction(m_frame->CutItem);
  EditMenu->addAction(m_frame->CopyItem);
  EditMenu->addAction(m_frame->PasteItem);

  HelpMenu = bar->addMenu(QStringLiteral("帮助(&H)"));
  HelpMenu->addAction(m_frame->HelpItem);
  LogItem = HelpMenu->addAction(QStringLiteral("日志(&L)"));
  LogItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+L")));
  LogItem->setEnabled(false);  // until there is a log window

  // The title follows the frame's state. Both opening and saving a document add it to the recent
  // lists.
  connect(m_frame, &TTTSFrame::DocumentStateChanged, this, &TVQTTSfrm::UpdateTitle);
  connect(m_frame, &TTTSFrame::DocumentOpened, this,
          [this](const QString& path) { DocumentUsed(path); });
  connect(m_frame, &TTTSFrame::DocumentSaved, this, &TVQTTSfrm::DocumentUsed);
  m_settings->RememberDialogFolders(this);
  // Files dropped on the window are passed on to OpenDroppedFiles.
  m_drop = new TDocumentDrop(this, [this](const QStringList& files) { OpenDroppedFiles(files); });
  // Sets the title once at start-up, before the frame sends any state change.
  UpdateTitle();
}

// The name is chosen by priority. An open file "/x/unit3.vqtts" gives "unit3.vqtts[*] — " plus the
// caption. A sample with no file gives its name plus "（样例）". An unsaved new document gives "未命名".
// Otherwise the title is the caption alone.
void TVQTTSfrm::UpdateTitle() {
  const QString file = m_frame->CurrentFileName();
  const QString sample = m_frame->SampleName();
  const bool modified = m_frame->Modified();
  QString name;
  if (!file.isEmpty()) {
    name = QFileInfo(file).fileName();
  } else if (!sample.isEmpty()) {
    name = QFileInfo(sample).fileName() + QStringLiteral("（样例）");
  } else if (modified) {
    name = QStringLiteral("未命名");
  }
  // Set to an empty path when no file is open.
  setWindowFilePath(file);
  // "[*]" is where Qt draws the unsaved mark.
  setWindowTitle(name.isEmpty() ? kMainCaption : name + QStringLiteral("[*] — ") + kMainCaption);
  setWindowModified(modified);
}

void TVQTTSfrm::DocumentUsed(const QString& path) {
  // Samples are found in the tree; the lists are for the teacher's own files.
  if (QFileInfo(path).absoluteFilePath().startsWith(m_dataFolder + QStringLiteral("Demo/"))) return;
  QString error;
  // A failure to add the file to the lists becomes a diagnostic only. The caller is not told.
  if (!m_recent->Add(path, error)) m_frame->AddDiagnostic(error);
}

// Returns false when an export is running, when the save question is cancelled, or when opening
// fails. For a package, it returns AddPackageToLibrary's result instead.
bool TVQTTSfrm::OpenFile(const QString& path) {
  // An export owns the frame until it ends.
  if (m_frame->Busy()) return false;
  if (QFileInfo(path).suffix().compare(QLatin1String("zid"), Qt::CaseInsensitive) == 0)
    return AddPackageToLibrary(path);
  m_frame->IE->setFocus();
  if (!m_frame->ConfirmSave()) return false;
  return m_frame->OpenDocument(QFileInfo(path).absoluteFilePath());
}

// Only the first path replaces the current document. Every further package goes to the library,
// and every other file opens in a newly started copy of the program with its absolute path.
void TVQTTSfrm::OpenDroppedFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  OpenFile(paths.front());
  for (qsizetype i = 1; i < paths.size(); ++i) {
    if (QFileInfo(paths[i]).suffix().compare(QLatin1String("zid"), Qt::CaseInsensitive) == 0) {
      AddPackageToLibrary(paths[i]);
    } else if (!StartProgramDetached(m_setup.ProgramPath,
                                     {QFileInfo(paths[i]).absoluteFilePath()})) {
      m_frame->AddDiagnostic(paths[i] + QStringLiteral(": cannot start ") + m_setup.ProgramPath);
    }
  }
}

bool TVQTTSfrm::AddPackageToLibrary(const QString& path) {
  const QString name = QFileInfo(path).completeBaseName();
  const QString folder = Q8(LibraryFolderOf(m_dataFolder.toStdString(), path.toStdString()));
  // %1 is the library folder's name, which is the package name without its suffix, and %2 is the
  // package file name. The wording depends on whether that folder already exists.
  const QString question =
      QFileInfo(folder).isDir()
          ? QStringLiteral("样式库中已有“%1”，是否用资源包“%2”中的文件替换它？")
          : QStringLiteral("是否将资源包“%2”中的文件放入样式库的“%1”？");
  if (ShowMessageBox(this, question.arg(name, QFileInfo(path).fileName()), kPromptCaption,
                     TMessageButtons::YesNo, QMessageBox::Question) != TMessageAnswer::Yes)
    return false;
  TMessagefrm* busy = Messagefrm();
  busy->ShowBusy(QStringLiteral("正在解压资源包，请稍候......"));
  const LibraryPackageResult_Struct result =
      vqtts::AddPackageToLibrary(m_dataFolder.toStdString(), path.toStdString());
  busy->HideBusy();
  // An unreadable package gives a diagnostic with the error text and also a message box.
  if (!result.Opened) {
    m_frame->AddDiagnostic(path + QStringLiteral(": ") + Q8(result.Error));
    ShowMessageBox(this, QStringLiteral("无法读取资源包：\n") + path);
    return false;
  }
  QStringList failed;
  for (const std::string& target : result.FailedTargets) failed << Q8(target) + Q8(kSampleFailed);
  if (!failed.isEmpty()) ShowMessageBox(this, failed.join(QLatin1Char('\n')));
  // The tree shows the new folder, opened.
  if (!m_frame->SideBarOpen()) m_frame->SetViewMode(kViewModeApp);
  m_frame->LoadSampleTree(m_dataFolder + QStringLiteral("Demo/"), true);
  // The folder is found by matching top-level tree text against the package's base name, so
  // "三年级.zid" matches "三年级". Only the first match is scrolled to and opened.
  for (const auto& child : m_frame->SampleTree().Top().Children) {
    if (Q8(child->Text) != name) continue;
    QTreeWidgetItem* item = m_frame->TreeItem(*child);
    m_frame->DemoTreeView->scrollToItem(item);
    m_frame->DemoTreeViewDoubleClick(item);
    break;
  }
  // True only when every target was written. Declining the question or an unreadable package also
  // returns false.
  return result.FailedTargets.empty();
}

}  // namespace vqtts
