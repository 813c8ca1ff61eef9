// Walks through the program's windows and photographs the screen at each step with ImageMagick's
// `import -window root`:
//   vqtts_tour OUTPUT_FOLDER
// Run it under Xvfb with a window manager (scripts/screenshots does), with XDG_DATA_HOME and
// XDG_RUNTIME_DIR pointing at scratch folders: it installs the sample pack there.

#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include "Common/file_utils.h"
#include "shell/data_folder.h"
#include "shell/instance_lock.h"
#include "shell/ui/demo_pack_form.h"
#include "shell/ui/main_window.h"
#include "shell/ui/tts_frame.h"
#include "support/ui/log_form.h"
#include "support/ui/message_box.h"
#include "support/ui/qt_reporter.h"
#include "support/ui/small_dialogs.h"

namespace {

using namespace vqtts;

QString g_output;
QWidget* g_window = nullptr;  // the pictures show the main window's part of the screen

void Pump(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Shot(const QString& name) {
  Pump(600);
  const QString file = g_output + QLatin1Char('/') + name + QStringLiteral(".png");
  QStringList arguments{QStringLiteral("-window"), QStringLiteral("root")};
  if (g_window) {
    // The frame geometry includes the title bar the window manager draws.
    const QRect area =
        g_window->frameGeometry().adjusted(-2, -2, 2, 2).intersected(QRect(0, 0, 4096, 4096));
    arguments << QStringLiteral("-crop")
              << QStringLiteral("%1x%2+%3+%4")
                     .arg(area.width())
                     .arg(area.height())
                     .arg(area.x())
                     .arg(area.y());
  }
  arguments << file;
  QProcess::execute(QStringLiteral("import"), arguments);
  qInfo("%s", qPrintable(file));
}

// Opens a modal window, photographs it once it is up and closes it.
void ShotModal(const QString& name, const std::function<void()>& open) {
  QTimer::singleShot(0, [name] {
    WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
    Shot(name);
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  open();
}

// The largest sample document under folder.
QString LargestSample(const QString& folder) {
  std::vector<std::string> files;
  FindFiles(folder.toStdString() + "/*.vqtts", files, true);
  QString largest;
  for (const std::string& file : files) {
    const QString path = QString::fromStdString(file);
    if (largest.isEmpty() || QFileInfo(path).size() > QFileInfo(largest).size()) largest = path;
  }
  return largest;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  if (argc < 2) {
    qWarning("usage: vqtts_tour OUTPUT_FOLDER");
    return 2;
  }
  g_output = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_output);
  TQtReporter reporter;
  SetReporter(&reporter);

  ShellSetup_Struct setup;
  setup.ProgramPath = QStringLiteral(VQTTS_PROGRAM_DIR "/VQTTS");
  setup.ProgramFolder = QStringLiteral(VQTTS_PROGRAM_DIR);
  setup.DataHome = QString::fromStdString(UserDataHome());
  setup.LockFolder = QString::fromStdString(InstanceLockFolder());
  setup.CodecReady = [] { return true; };
  auto window = std::make_unique<TVQTTSfrm>(setup);
  reporter.SetParent(window.get());
  CreateSmallDialogs(window.get());
  window->show();
  window->activateWindow();
  g_window = window.get();
  window->FirstActivation();
  TTTSFrame* frame = window->Frame();
  WaitFor([&] { return frame->IE->EditorPageLoaded() && frame->SideBrowserOpen(); }, 30000);

  // The largest sample, opened from the tree as a teacher would.
  const QString sample = LargestSample(window->DataFolder() + QStringLiteral("Demo"));
  const std::string relative =
      QDir(window->DataFolder() + QStringLiteral("Demo")).relativeFilePath(sample).toStdString();
  const std::string folderName = relative.substr(0, relative.find('/'));
  for (const auto& folder : frame->SampleTree().Top().Children) {
    if (folder->Text != folderName) continue;
    QTreeWidgetItem* item = frame->TreeItem(*folder);
    frame->DemoTreeView->setCurrentItem(item);
    frame->DemoTreeViewClick(item);
    for (int i = 0; i < item->childCount(); ++i) {
      if (sample.endsWith(item->child(i)->text(0)))
        frame->DemoTreeView->setCurrentItem(item->child(i));
    }
  }
  Pump(1500);
  Shot(QStringLiteral("main-window"));

  const QPoint inEditor = frame->IE->mapToGlobal(QPoint(160, 120));
  frame->PopupMenu->popup(inEditor);
  Pump(300);
  if (QAction* style = frame->PopupMenu->actions().value(3))
    frame->PopupMenu->setActiveAction(style);
  Shot(QStringLiteral("popup-menu"));
  frame->PopupMenu->hide();

  QTimer::singleShot(0, [frame] {
    WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
    if (QAction* dates = frame->SpecialMarkMenu->actions().value(4))
      frame->SpecialMarkMenu->setActiveAction(dates);
    Shot(QStringLiteral("special-mark-menu"));
    frame->SpecialMarkMenu->hide();
  });
  frame->SpecialMark->showMenu();

  Messagefrm()->ShowBusy(QStringLiteral("正在打开文件，请稍候......"));
  Shot(QStringLiteral("busy-panel"));
  Messagefrm()->HideBusy();

  FadeShowfrm()->ShowCountDown(80, 5);
  Pump(1200);
  Shot(QStringLiteral("countdown"));
  FadeShowfrm()->HideCountDown();

  TDemoPackUpdatefrm* pack = window->DemoPackUpdatefrm();
  pack->FileProgress->setValue(42);
  pack->CompressProgress->setValue(75);
  pack->move(window->geometry().center() - QPoint(pack->width() / 2, pack->height() / 2));
  pack->show();
  Shot(QStringLiteral("sample-pack-progress"));
  pack->hide();

  ShotModal(QStringLiteral("single-input"), [] {
    float value = 110;
    SingleInputfrm()->InputFloat(QStringLiteral("声音增幅"), QStringLiteral("百分比(%)"), 100, 2,
                                 value);
  });
  VQTTSRepeatfrm()->TimesEdit->setText(QStringLiteral("2"));
  VQTTSRepeatfrm()->PromptEdit->setText(QStringLiteral("Now listen again."));
  ShotModal(QStringLiteral("repeat-settings"), [] { VQTTSRepeatfrm()->exec(); });
  ShotModal(QStringLiteral("voices-missing"), [] { TTSErrorPromptfrm()->exec(); });
  ShotModal(QStringLiteral("float-input-error"), [&] {
    ShowMessageBox(window.get(), kFloatInputError, kPromptCaption, TMessageButtons::Ok,
                   QMessageBox::Warning);
  });
  frame->SetModified(true);
  ShotModal(QStringLiteral("save-question"), [&] { frame->ConfirmSave(); });
  ShotModal(QStringLiteral("upgrade-question"), [&] {
    ShowMessageBox(window.get(), QStringLiteral("非听力生成器最新文件格式，是否尝试升级？"),
                   kPromptCaption, TMessageButtons::YesNo, QMessageBox::Question);
  });
  frame->SetModified(false);

  auto* log = new TLogfrm(window.get(), QStringLiteral(VQTTS_PROGRAM_DIR), window->DataFolder());
  window->SetLogWindow(log);
  frame->AddDiagnostic(QStringLiteral("样卷库已安装：") + window->DataFolder() +
                       QStringLiteral("Demo/"));
  frame->OnEditorCall(QStringLiteral("Audio"), QStringLiteral("1"));
  log->Add("[FATAL]Log File Save Error:/opt/vqtts/Logs/Ravotine261212.log");
  log->ShowTick();
  log->move(window->geometry().center() - QPoint(log->width() / 2, log->height() / 2));
  log->show();
  Shot(QStringLiteral("log-window"));
  log->hide();

  g_window = nullptr;
  window.reset();
  DestroySmallDialogs();
  SetReporter(nullptr);
  return 0;
}
