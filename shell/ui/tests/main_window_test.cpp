/*
 * Tests the main window end to end, with the outside world replaced by hooks. Each test builds a
 * ShellSetup_Struct whose callbacks record started programs, termination requests and opened pages
 * in fixture fields, and the assertions read those fields. Separate temporary folders serve as the
 * program folder, data home, lock folder and documents folder. Most tests go through Start, which
 * shows the window and runs FirstActivation, because some results (the version text, the codec
 * question, the sample tree) only settle after that call. Message and save dialogs take their
 * answers from `dialogs`, which also records every message shown.
 */
#include "shell/ui/main_window.h"

#include <memory>

#include <gtest/gtest.h>
#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QTimer>

#include "Common/file_utils.h"
#include "Common/version_resource.h"
#include "audio/device_null.h"
#include "audio/speech_device.h"
#include "shell/ui/tests/shell_test_support.h"
#include "shell/ui/tts_frame.h"
#include "storage/document_container.h"
#include "support/ui/desktop.h"

namespace vqtts {
namespace {

using test::EditorHtml;
using test::Q;
using test::WaitFor;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // programFolder has to be set before the seeding call and before any Setup, because both use
    // it as the program folder.
    programFolder = Q(program.Path());
    test::CopyProgramSeed(programFolder);
  }

  // An empty dataHome falls back to the fixture's home folder. The second-copy test passes another
  // folder so that two windows do not share a data folder, while both keep the same lock folder.
  ShellSetup_Struct Setup(const QString& commandLine, const QString& dataHome = QString()) {
    ShellSetup_Struct setup;
    // The real program file: its version section and a desktop entry that points at it.
    setup.ProgramPath = QStringLiteral(VQTTS_PROGRAM_DIR "/VQTTS");
    setup.ProgramFolder = programFolder;
    setup.DataHome = dataHome.isEmpty() ? Q(home.Path()) : dataHome;
    setup.LockFolder = Q(runtime.Path());
    setup.CommandLine = commandLine;
    setup.RefreshFileTypeCaches = false;
    // The lambda reads codecReady when it is called, not when Setup runs, so a test takes the
    // repair path by clearing the field before Start.
    setup.CodecReady = [this] { return codecReady; };
    // Records the path and reports success without launching anything, so a test can compare
    // `started` with the expected program path.
    setup.StartProgram = [this](const QString& path) {
      started << path;
      return true;
    };
    // Only counts the request, so the window object outlives a requested end and can still be
    // checked and closed.
    setup.Terminate = [this] { ++terminated; };
    setup.OpenPage = [this](const QUrl& page) { opened << page.toString(); };
    return setup;
  }

  // A shown window after its first activation.
  std::unique_ptr<TVQTTSfrm> Start(const ShellSetup_Struct& setup) {
    auto window = std::make_unique<TVQTTSfrm>(setup);
    window->show();
    window->FirstActivation();
    return window;
  }

  // A document with some text, for the command line to open.
  QString MakeDocument(const QString& relative, const std::u16string& html) {
    return test::MakeDocument(Q(documents.Path()), relative, html);
  }

  test::TTempFolder program;
  test::TTempFolder home;
  test::TTempFolder runtime;
  test::TTempFolder documents;
  QString programFolder;
  // Holds the queued dialog answers and save-dialog paths, and collects each message text the
  // window shows.
  test::TDialogAnswers dialogs;
  bool codecReady = true;
  QStringList started;
  QStringList opened;
  int terminated = 0;
};

TEST_F(MainWindowTest, CaptionStatusBarDataFolderAndFileType) {
  // Built without show or FirstActivation so the captions can be checked in their starting state.
  auto window = std::make_unique<TVQTTSfrm>(Setup(QString()));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("青禾听力生成器"));
  EXPECT_EQ(window->VerTypeStatic->text(), QStringLiteral("软件版本"));
  EXPECT_EQ(window->VersionStatic->text(), QStringLiteral("1.0.0.1 beta"));
  EXPECT_EQ(window->UpdateCaptionStatic->text(), QStringLiteral("升级状态"));
  EXPECT_EQ(window->UpdateStatusStatic->text(), QStringLiteral("空闲"));

  // The data folder path ends in a slash, and the frame's resource and temp paths are that folder
  // plus a subfolder name and another slash.
  const QString data = Q(home.Path()) + QStringLiteral("/Quillmere/VQTTS/");
  EXPECT_EQ(window->DataFolder(), data);
  for (const char* folder : {"SysRes", "SysRes/Music", "Temp", "Demo"})
    EXPECT_TRUE(QFileInfo(data + QLatin1String(folder)).isDir()) << folder;
  EXPECT_TRUE(QFileInfo(data + QStringLiteral("SysRes/audio.gif")).isFile());
  EXPECT_EQ(window->Frame()->SysResPath(), data + QStringLiteral("SysRes/"));
  EXPECT_EQ(window->Frame()->TempPath(), data + QStringLiteral("Temp/"));

  // The association files are checked only after this wait returns.
  window->WaitForFileAssociation();
  EXPECT_TRUE(QFileInfo(Q(home.Path("mime/packages/VQTTS-vqtts.xml"))).isFile());
  std::string entry;
  ASSERT_TRUE(ReadWholeFile(home.Path("applications/VQTTS.desktop"), entry));
  // The Exec line quotes the program path and ends in %f, the desktop-entry code for a single file
  // argument.
  EXPECT_NE(entry.find("Exec=\"" VQTTS_PROGRAM_DIR "/VQTTS\" %f"), std::string::npos) << entry;

  window->show();
  EXPECT_EQ(window->MainPanel->width(), 1016);
  EXPECT_EQ(window->MainPanel->height(), 666);
  window->FirstActivation();
  WinVersion_Struct version;
  ASSERT_TRUE(ReadWinVersion(VQTTS_PROGRAM_DIR "/VQTTS", version));
  EXPECT_EQ(window->VersionStatic->text(), Q(version.FileVersion));
  EXPECT_EQ(window->VersionStatic->text(), QStringLiteral("1.0.0.1"));

  // The maker's name opens the information page shipped with the program.
  emit window->CompanyStatic->clicked();
  EXPECT_EQ(
      opened,
      QStringList{QUrl::fromLocalFile(programFolder + QStringLiteral("/Info.html")).toString()});
}

TEST_F(MainWindowTest, LocalDebugMovesTheDataFolderToTheProgramFolder) {
  // An empty LocalDebug.i in the program folder is enough to move the data folder into the program
  // folder; nothing at all is then created under the home folder.
  ASSERT_TRUE(WriteWholeFile("", program.Path("LocalDebug.i")));
  auto window = Start(Setup(QString()));
  EXPECT_EQ(window->DataFolder(), programFolder + QLatin1Char('/'));
  for (const char* folder : {"SysRes/Music", "Temp", "Demo/01 短对话"})
    EXPECT_TRUE(QFileInfo(programFolder + QLatin1Char('/') + QString::fromUtf8(folder)).isDir())
        << folder;
  EXPECT_TRUE(QFileInfo(programFolder + QStringLiteral("/Options.ini")).isFile());
  EXPECT_FALSE(QFileInfo(Q(home.Path("Quillmere"))).exists());
}

TEST_F(MainWindowTest, NewWindowFormPlacesTheWindowInDocMode) {
  // The numbers after -n are not used as the final position as they stand: 100,50 here yields
  // 160,70.
  auto window = Start(Setup(QStringLiteral("-n100,50")));
  EXPECT_EQ(window->pos(), QPoint(160, 70));
  TTTSFrame* frame = window->Frame();
  EXPECT_EQ(frame->ViewMode(), kViewModeDoc);
  EXPECT_FALSE(frame->SideBarOpen());
  EXPECT_FALSE(frame->SideBrowserOpen());
  // The editor page has to load before EditorHtml can read it.
  ASSERT_TRUE(frame->IE->LoadEditorPage());
  EXPECT_EQ(EditorHtml(frame), QString());
  EXPECT_EQ(frame->CurrentFileName(), QString());
}

// Two enabled actions on one key make Qt fire neither; and the editing keys (copy, cut, paste,
// select all, undo, redo) belong to the edit menu's own commands at most, which leave them to the
// editor page while it has the keyboard (frame_editing_test sends the real keys).
TEST_F(MainWindowTest, NoTwoShortcutsOfTheWindowShareAKey) {
  // A second window's form: the side browser opens once per process, for its own test.
  auto window = Start(Setup(QStringLiteral("-n100,50")));
  // Maps each key, in PortableText form, to everything bound to it. An action is listed by its
  // text and a shortcut by its parent's objectName, so the failure message names the clashing
  // owners.
  QHash<QString, QStringList> owners;
  auto add = [&](const QKeySequence& key, const QString& owner) {
    if (!key.isEmpty()) owners[key.toString(QKeySequence::PortableText)] << owner;
  };
  for (const QAction* action : window->findChildren<QAction*>()) {
    // Disabled actions are skipped, because only enabled ones compete for a key.
    if (!action->isEnabled()) continue;
    for (const QKeySequence& key : action->shortcuts()) add(key, action->text());
  }
  for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
    if (shortcut->isEnabled()) add(shortcut->key(), shortcut->parent()->objectName());
  }
  // Guards against a pass with nothing checked, for example if no child was found at all.
  EXPECT_FALSE(owners.isEmpty());
  for (auto it = owners.cbegin(); it != owners.cend(); ++it)
    EXPECT_EQ(it.value().size(), 1)
        << it.key().toStdString() << ": " << it.value().join(QStringLiteral(", ")).toStdString();
  TTTSFrame* frame = window->Frame();
  // SelectAll is paired with nullptr, so any enabled binding of a select-all key fails the check,
  // since `own` must be non-null.
  const std::pair<QKeySequence::StandardKey, const QAction*> editing[] = {
      {QKeySequence::Copy, frame->CopyItem},   {QKeySequence::Cut, frame->CutItem},
      {QKeySequence::Paste, frame->PasteItem}, {QKeySequence::SelectAll, nullptr},
      {QKeySequence::Undo, frame->UndoItem},   {QKeySequence::Redo, frame->RedoItem}};
  for (const auto& [standard, own] : editing) {
    // A standard key can have several bindings on one platform, and each of them is checked.
    for (const QKeySequence& key : QKeySequence::keyBindings(standard)) {
      const QString text = key.toString(QKeySequence::PortableText);
      // A key nobody claims passes; only a claimed key must belong to the edit menu's own item and
      // to nothing else.
      if (!owners.contains(text)) continue;
      EXPECT_TRUE(own != nullptr && owners[text] == QStringList{own->text()})
          << text.toStdString() << ": " << owners[text].join(QStringLiteral(", ")).toStdString();
    }
  }
}

TEST_F(MainWindowTest, DocumentOnTheCommandLineOpensOnceThePageHasLoaded) {
  const QString path =
      MakeDocument(QStringLiteral("我的 文档/unit-new.vqtts"), u"<p>Hello 单元一</p>");
  // The same file is tried quoted and unquoted, and its folder name contains a space. Each pass
  // builds a fresh window.
  for (const QString& commandLine : {QLatin1Char('"') + path + QLatin1Char('"'), path}) {
    auto window = Start(Setup(commandLine));
    TTTSFrame* frame = window->Frame();
    EXPECT_EQ(frame->ViewMode(), kViewModeDoc);
    // The document opens only after the editor page has loaded, so the test waits up to 30
    // seconds. On failure it prints the command line, the current file, the dialog messages and
    // the debug memo.
    ASSERT_TRUE(WaitFor([&] { return frame->CurrentFileName() == path; }, 30000))
        << commandLine.toStdString() << " " << frame->CurrentFileName().toStdString() << " "
        << dialogs.messages.join(QLatin1Char('|')).toStdString() << " "
        << frame->DebugMemo->toPlainText().toStdString();
    EXPECT_TRUE(EditorHtml(frame).contains(QStringLiteral("Hello 单元一")));
    EXPECT_FALSE(frame->Modified());
    // Panel 0 shows the bare file name and panel 1 the absolute folder.
    EXPECT_EQ(frame->StatusPanel0->text(), QStringLiteral("unit-new.vqtts"));
    EXPECT_EQ(frame->StatusPanel1->text(), QFileInfo(path).absolutePath());
  }
  EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindowTest, MissingDocumentGivesAnEmptyDocModeWithoutAMessage) {
  auto window = Start(Setup(QStringLiteral("\"/nowhere/gone.vqtts\"")));
  TTTSFrame* frame = window->Frame();
  EXPECT_EQ(frame->ViewMode(), kViewModeDoc);
  ASSERT_TRUE(frame->IE->LoadEditorPage());
  // The predicate is never true, so this is a fixed 300 ms pause that lets any deferred open run
  // before the test checks that nothing was loaded.
  test::WaitFor([] { return false; }, 300);
  EXPECT_EQ(EditorHtml(frame), QString());
  EXPECT_EQ(frame->CurrentFileName(), QString());
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindowTest, NoArgumentsOpenTheSideBarAndThenTheSideBrowser) {
  auto window = Start(Setup(QString()));
  TTTSFrame* frame = window->Frame();
  // With no arguments the window starts in app mode with the side bar open. The side browser
  // follows later, hence the wait.
  EXPECT_EQ(frame->ViewMode(), kViewModeApp);
  EXPECT_TRUE(frame->SideBarOpen());
  EXPECT_FALSE(frame->OkBtn->isVisible());
  ASSERT_TRUE(WaitFor([&] { return frame->SideBrowserOpen(); }, 30000));
  // The samples were installed and the tree shows their folders.
  const TSampleNode& top = frame->SampleTree().Top();
  ASSERT_EQ(top.Children.size(), 7u);
  EXPECT_EQ(top.Children[0]->Text, "01 短对话");
  EXPECT_EQ(frame->TreeItem(top)->childCount(), 7);
  EXPECT_TRUE(frame->TreeItem(top)->isExpanded());
  QSettings options(window->DataFolder() + QStringLiteral("Options.ini"), QSettings::IniFormat);
  // Only the "Data:" prefix of the stored pack version is checked.
  EXPECT_TRUE(options.value(QStringLiteral("Client/DemoPackVersion"))
                  .toString()
                  .startsWith(QStringLiteral("Data:")));
}

TEST_F(MainWindowTest, CodecRepairStartsMicwellAndEnds) {
  codecReady = false;
  dialogs.answers = {TMessageAnswer::Yes};
  auto window = Start(Setup(QString()));
  // With the answer Yes, exactly one question is asked, Micwell is started from the program folder
  // and Terminate is requested once.
  EXPECT_EQ(dialogs.messages, QStringList{kCodecRepairQuestion});
  EXPECT_EQ(started, QStringList{programFolder + QStringLiteral("/Micwell")});
  EXPECT_EQ(terminated, 1);
  // Nothing else of the first activation happened, and ending asks nothing.
  EXPECT_FALSE(QFileInfo(window->DataFolder() + QStringLiteral("Options.ini")).exists());
  // Even with the document marked modified, closing adds no save question: the message count stays
  // at one.
  window->Frame()->SetModified(true);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(MainWindowTest, CodecRepairDeclinedGoesOn) {
  codecReady = false;
  dialogs.answers = {TMessageAnswer::No};
  auto window = Start(Setup(QString()));
  EXPECT_EQ(dialogs.messages, QStringList{kCodecRepairQuestion});
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(terminated, 0);
  // With the answer No, start-up goes on and installs the seven sample folders.
  EXPECT_EQ(window->Frame()->SampleTree().Top().Children.size(), 7u);
}

TEST_F(MainWindowTest, SecondCopyWorksButSkipsTheSamplePack) {
  auto first = Start(Setup(QString()));
  EXPECT_TRUE(first->FirstInstance());
  test::TTempFolder otherHome;
  // Both windows share the fixture's lock folder, so the second one does not count as the first
  // instance even though its data home differs.
  auto second = Start(Setup(QString(), Q(otherHome.Path())));
  EXPECT_FALSE(second->FirstInstance());
  EXPECT_TRUE(QFileInfo(second->DataFolder() + QStringLiteral("Demo")).isDir());
  // The second copy creates an empty Demo folder and writes no Options.ini, so its sample tree
  // stays empty.
  EXPECT_TRUE(QDir(second->DataFolder() + QStringLiteral("Demo")).isEmpty());
  EXPECT_FALSE(QFileInfo(second->DataFolder() + QStringLiteral("Options.ini")).exists());
  EXPECT_TRUE(second->Frame()->SampleTree().Top().Children.empty());
  // Both edit.
  ASSERT_TRUE(second->Frame()->IE->LoadEditorPage());
  EXPECT_EQ(second->Frame()->IE->SetDocumentHtml(QStringLiteral("<p>two</p>")), 0);
  EXPECT_TRUE(EditorHtml(second->Frame()).contains(QStringLiteral("two")));
}

TEST_F(MainWindowTest, SamePackVersionIsNotInstalledAgain) {
  QString version;
  QString data;
  {
    // The window lives in its own scope so that it is destroyed before the test rewrites
    // Options.ini.
    auto window = Start(Setup(QString()));
    data = window->DataFolder();
    QSettings options(data + QStringLiteral("Options.ini"), QSettings::IniFormat);
    version = options.value(QStringLiteral("Client/DemoPackVersion")).toString();
  }
  ASSERT_FALSE(version.isEmpty());
  // Written by hand, unquoted, as a person would.
  ASSERT_TRUE(WriteWholeFile("[Client]\nDemoPackVersion=" + version.toStdString() + "\n",
                             (data + QStringLiteral("Options.ini")).toStdString()));
  // note.txt is a marker: it survives only if the Demo folder is left alone.
  ASSERT_TRUE(WriteWholeFile("mine", (data + QStringLiteral("Demo/note.txt")).toStdString()));
  {
    auto window = Start(Setup(QString()));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("Demo/note.txt")).isFile());  // not reinstalled
  }
  QSettings options(data + QStringLiteral("Options.ini"), QSettings::IniFormat);
  EXPECT_EQ(options.value(QStringLiteral("Client/DemoPackVersion")).toString(), version);

  // Another version text is installed over the folder.
  ASSERT_TRUE(WriteWholeFile("[Client]\nDemoPackVersion=\"Data:2001-01-01 00:00,0\"\n",
                             (data + QStringLiteral("Options.ini")).toStdString()));
  { auto window = Start(Setup(QString())); }
  // The marker is gone, so a changed version replaces the Demo folder instead of adding to it.
  EXPECT_FALSE(QFileInfo(data + QStringLiteral("Demo/note.txt")).exists());
}

struct CloseCase {
  const char* name;
  std::vector<TMessageAnswer> answers;
  // When this is false no path is queued, and the save dialog yields nothing, which is what
  // YesThenCancel relies on.
  bool saveTo;  // the save dialog gives a path
  // The value close() must return; it also decides whether the window must still be visible
  // afterwards.
  bool closes;
  // Whether the target file must exist after the close attempt.
  bool saved;
};

class ClosingTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTest, ModifiedDocumentAsksFirst) {
  const CloseCase& c = GetParam();
  auto window = Start(Setup(QStringLiteral("-n0,0")));
  TTTSFrame* frame = window->Frame();
  ASSERT_TRUE(frame->IE->LoadEditorPage());
  ASSERT_EQ(frame->IE->SetDocumentHtml(QStringLiteral("<p>changed</p>")), 0);
  frame->SetModified(true);
  // The answers are queued anew for each case, after the document has been modified.
  dialogs.answers = {c.answers.begin(), c.answers.end()};
  const QString target = Q(documents.Path("closing.vqtts"));
  if (c.saveTo) dialogs.files = {target};
  EXPECT_EQ(window->close(), c.closes);
  // value(0) yields an empty string when no message was shown, so a missing question fails this
  // check.
  EXPECT_EQ(dialogs.messages.value(0), QStringLiteral("是否保存修改过的文档？"));
  EXPECT_EQ(QFileInfo(target).isFile(), c.saved);
  if (c.closes) {
    EXPECT_FALSE(window->isVisible());
  } else {
    EXPECT_TRUE(window->isVisible());
  }
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClosingTest,
    ::testing::Values(CloseCase{"Cancel", {TMessageAnswer::Cancel}, false, false, false},
                      CloseCase{"No", {TMessageAnswer::No}, false, true, false},
                      CloseCase{"Yes", {TMessageAnswer::Yes}, true, true, true},
                      // Yes, then the save dialog cancelled: the changes and the window stay.
                      CloseCase{"YesThenCancel", {TMessageAnswer::Yes}, false, false, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, FrameDiagnosticsGoToTheLogWindow) {
  auto window = std::make_unique<TVQTTSfrm>(Setup(QStringLiteral("-n0,0")));
  // The log window is parented to the main window, so it is destroyed along with it.
  auto* log = new TLogfrm(window.get(), programFolder, window->DataFolder());
  window->SetLogWindow(log);
  window->Frame()->AddDiagnostic(QStringLiteral("clip Audio 3: no clip editor"));
  log->ShowTick();
  EXPECT_TRUE(
      log->ActiveMemo->toPlainText().startsWith(QStringLiteral("clip Audio 3: no clip editor ")));
  EXPECT_TRUE(window->Frame()->DebugMemo->toPlainText().contains(QStringLiteral("clip Audio 3")));
}

TEST_F(MainWindowTest, UnmodifiedDocumentClosesWithoutAsking) {
  auto window = Start(Setup(QStringLiteral("-n0,0")));
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindowTest, ClosingWaitsForTheAudioExport) {
  // Every desktop open is answered with true for the length of the test; the hook is cleared at
  // the end.
  SetDesktopOpenHook([](const QUrl&) { return true; });
  auto window = Start(Setup(QStringLiteral("-n0,0")));
  TTTSFrame* frame = window->Frame();
  // The speech output goes to null devices.
  frame->SetSpeechDeviceFactory(test::NullSpeechDevices());
  ASSERT_TRUE(WaitFor([&] { return frame->IE->EditorPageLoaded(); }));
  ASSERT_EQ(frame->IE->SetDocumentHtml(QStringLiteral("<p>Good morning.</p><p>Good night.</p>")),
            0);
  const QString target = Q(documents.Path("closing.wav"));
  dialogs.files = {target};
  // The user closes the window while the export runs: it stays, and the export ends.
  bool triedWhileBusy = false;
  // A zero-interval timer fires while the export keeps the event loop running inside
  // SpeakToWavBtnClick. It tries to close only once, and only while the frame reports Busy.
  QTimer closer;
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // The early return keeps later timer firings from closing the window again once the first
    // attempt has been made.
    if (triedWhileBusy || !frame->Busy()) return;
    triedWhileBusy = true;
    EXPECT_FALSE(window->close());
  });
  closer.start();
  // This call returns only after the export ends, so the checks below see the finished file and
  // the refused close.
  frame->SpeakToWavBtnClick();
  closer.stop();
  EXPECT_TRUE(triedWhileBusy);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(QFileInfo(target).size() > 22050);
  // Once the export is over, the same close succeeds.
  EXPECT_TRUE(window->close());
  SetDesktopOpenHook(nullptr);
}

}  // namespace
}  // namespace vqtts
