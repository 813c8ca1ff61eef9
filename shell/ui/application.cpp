#include "shell/ui/application.h"

#include <exception>
#include <memory>

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTranslator>
#include <QUrl>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "Common/settings.h"
#include "audio/audio_compress.h"
#include "audio/sound_engine.h"
#include "audio/ui/clip_editors.h"
#include "shell/command_line.h"
#include "shell/data_folder.h"
#include "shell/file_association.h"
#include "shell/instance_lock.h"
#include "shell/ui/main_window.h"
#include "shell/ui/tts_frame.h"
#include "support/ui/log_form.h"
#include "support/ui/qt_reporter.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {

namespace {

// An exception that escapes an event handler is shown, and the program goes on, as the message
// loop of the original application object did.
class TVQTTSApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(error.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), applicationName(), QStringLiteral("未知错误"));
    }
    return false;
  }
};

// Keeps the codec check quiet: its failure is asked about on the first activation instead.
class TQuietReporter final : public TReporter {
 public:
  void ShowMessage(std::string_view, std::string_view, MessageKind) override {}
  bool Ask(std::string_view, std::string_view) override { return false; }
};

// With VQTTS_STARTUP_LOG set, the moments of the start-up are appended to that file as
// "<event> <milliseconds since the epoch>" lines, for the start-up benchmark.
void LogStartup(const char* event, qint64 extra = -1) {
  static const QByteArray path = qgetenv("VQTTS_STARTUP_LOG");
  if (path.isEmpty()) return;
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  QByteArray line =
      QByteArray(event) + ' ' + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
  if (extra >= 0) line += ' ' + QByteArray::number(extra);
  file.write(line + '\n');
}

// The MP3 codec, found without a message: a missing one is asked about on the first activation.
std::unique_ptr<audiocompress> QuietCodec() {
  TQuietReporter quiet;
  TReporter& previous = Reporter();
  SetReporter(&quiet);
  auto codec = std::make_unique<audiocompress>();
  SetReporter(&previous);
  return codec;
}

TSound* g_sound = nullptr;

}  // namespace

TSound* ProgramSound() { return g_sound; }
void SetProgramSound(TSound* sound) { g_sound = sound; }

int RunVqtts(int argc, char** argv) {
  LogStartup("main");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TVQTTSApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("VQTTS"));
  app.setOrganizationName(QStringLiteral("Quillmere"));
  app.setDesktopFileName(QStringLiteral("VQTTS"));
  const QString programFolder = QString::fromStdString(ProgramFolder());
  app.setWindowIcon(
      QIcon(programFolder + QStringLiteral("/") + QString::fromUtf8(kDocumentIconName.data())));
  // Qt's own dialogs (the colour and file dialogs, the input box) speak the program's language.
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTexts);

  PassPhrases_Struct phrases;
  std::string error;
  if (!LoadPassPhrases(DefaultSettingsPath(), phrases, error)) {
    QMessageBox::critical(nullptr, QStringLiteral("VQTTS"), QString::fromStdString(error));
    return 1;
  }
  TQtReporter reporter;
  SetReporter(&reporter);

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

  ShellSetup_Struct setup;
  setup.ProgramPath = QString::fromStdString(ProgramPath());
  setup.ProgramFolder = programFolder;
  setup.DataHome = QString::fromStdString(UserDataHome());
  setup.LockFolder = QString::fromStdString(InstanceLockFolder());
  setup.CommandLine = QString::fromStdString(CommandLineText(arguments));
  // The one sound engine, for the whole run.
  auto sound = std::make_unique<TSound>(nullptr, true, QuietCodec());
  g_sound = sound.get();
  setup.CodecReady = [] { return g_sound->IsCodecReady(); };
  setup.StartProgram = [](const QString& program) { return QProcess::startDetached(program, {}); };
  setup.Terminate = [] { QCoreApplication::exit(0); };
  setup.OpenPage = [](const QUrl& page) { QDesktopServices::openUrl(page); };

  int result = 0;
  try {
    auto window = std::make_unique<TVQTTSfrm>(setup);
    QObject::connect(window->Frame()->IE, &TEditorView::DocumentComplete,
                     [] { LogStartup("page-ready"); });
    QObject::connect(
        window->Frame(), &TTTSFrame::DocumentOpened,
        [](const QString&, qint64 milliseconds) { LogStartup("document-opened", milliseconds); });
    reporter.SetParent(window.get());
    window->SetLogWindow(new TLogfrm(window.get(), programFolder, window->DataFolder()));
    CreateSmallDialogs(window.get());
    CreateClipEditors(window.get(), *g_sound);
    SetClipEditorsMusicFolder(window->DataFolder() + QStringLiteral("SysRes/Music/"));
    window->DemoPackUpdatefrm();
    window->show();
    // Without a window manager nothing would activate the window, and the first-activation
    // work (samples, command line) waits for that.
    window->activateWindow();
    LogStartup("window-shown");
    result = app.exec();
    DestroyClipEditors();
    window.reset();
  } catch (const std::exception& failure) {
    QMessageBox::critical(nullptr, QStringLiteral("VQTTS"), QString::fromUtf8(failure.what()));
  }
  DestroySmallDialogs();
  g_sound = nullptr;
  sound.reset();
  SetReporter(nullptr);
  return result;
}

}  // namespace vqtts
