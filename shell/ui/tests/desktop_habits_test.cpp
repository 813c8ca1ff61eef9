// The main window as a Linux desktop user meets it: the title with the document and its unsaved
// mark, the menus with the standard keys, "最近打开" and the desktop's recently-used list, files
// dropped on the window, and what a second window remembers of the first.

#include <memory>

#include <gtest/gtest.h>
#include <QCursor>
#include <QDomDocument>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include "Common/file_utils.h"
#include "shell/ui/desktop_recent.h"
#include "shell/ui/document_drop.h"
#include "shell/ui/main_window.h"
#include "shell/ui/recent_documents.h"
#include "shell/ui/tests/shell_test_support.h"
#include "shell/ui/tool_icons.h"
#include "shell/ui/tts_frame.h"
#include "shell/ui/window_settings.h"
#include "storage/package.h"
#include "support/ui/desktop.h"

namespace vqtts {
namespace {

using test::EditorHtml;
using test::Q;
using test::WaitFor;

class DesktopHabitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programFolder = Q(program.Path());
    test::CopyProgramSeed(programFolder);
    SetProgramStartHook([this](const QString& program, const QStringList& arguments) {
      started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
      return true;
    });
  }
  void TearDown() override { SetProgramStartHook(nullptr); }

  // A shown window after its first activation, its editor page loaded.
  std::unique_ptr<TVQTTSfrm> Start(const QString& commandLine = QStringLiteral("-n0,0")) {
    ShellSetup_Struct setup;
    setup.ProgramPath = QStringLiteral(VQTTS_PROGRAM_DIR "/VQTTS");
    setup.ProgramFolder = programFolder;
    setup.DataHome = Q(home.Path());
    setup.ConfigHome = Q(config.Path());
    setup.LockFolder = Q(runtime.Path());
    setup.CommandLine = commandLine;
    setup.RefreshFileTypeCaches = false;
    setup.CodecReady = [] { return true; };
    setup.StartProgram = [](const QString&) { return true; };
    setup.Terminate = [] {};
    setup.OpenPage = [](const QUrl&) {};
    auto window = std::make_unique<TVQTTSfrm>(setup);
    window->Frame()->SetSpeechDeviceFactory(test::NullSpeechDevices());
    window->show();
    window->FirstActivation();
    EXPECT_TRUE(window->Frame()->IE->LoadEditorPage());
    return window;
  }

  QString MakeDocument(const QString& name, const std::u16string& html) {
    return test::MakeDocument(Q(documents.Path()), name, html);
  }

  // The title as the desktop shows it: Qt puts the unsaved mark in place of "[*]".
  static QString ShownTitle(TVQTTSfrm& window) { return window.windowHandle()->title(); }

  // Drops files on target as a file manager would; whether the window took them.
  static bool Drop(QWidget* target, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

  test::TTempFolder program;
  test::TTempFolder home;
  test::TTempFolder config;
  test::TTempFolder runtime;
  test::TTempFolder documents;
  QString programFolder;
  test::TDialogAnswers dialogs;
  QStringList started;
};

TEST_F(DesktopHabitsTest, TitleNamesTheDocumentAndMarksUnsavedChanges) {
  auto window = Start();
  TTTSFrame* frame = window->Frame();
  EXPECT_EQ(ShownTitle(*window), QStringLiteral("青禾听力生成器"));
  // A key in the editor marks the document modified, as the page tells the frame.
  frame->OnEditorCall(QStringLiteral("OnKeyDown"), QString());
  EXPECT_EQ(ShownTitle(*window), QStringLiteral("未命名* — 青禾听力生成器"));

  dialogs.answers = {TMessageAnswer::No};  // the changes are not wanted
  const QString path = MakeDocument(QStringLiteral("第一单元/unit 1.vqtts"), u"<p>Hello</p>");
  ASSERT_TRUE(window->OpenFile(path));
  EXPECT_EQ(ShownTitle(*window), QStringLiteral("unit 1.vqtts — 青禾听力生成器"));
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_EQ(frame->StatusPanel0->text(), QStringLiteral("unit 1.vqtts"));
  EXPECT_EQ(frame->StatusPanel1->text(), QFileInfo(path).absolutePath());

  frame->OnEditorCall(QStringLiteral("OnKeyDown"), QString());
  EXPECT_EQ(ShownTitle(*window), QStringLiteral("unit 1.vqtts* — 青禾听力生成器"));

  // A save that fails keeps the name and the mark.
  EXPECT_FALSE(frame->SaveDocumentTo(Q(documents.Path("no/such/folder/x.vqtts"))));
  EXPECT_EQ(ShownTitle(*window), QStringLiteral("unit 1.vqtts* — 青禾听力生成器"));

  const QString other = Q(documents.Path("unit 2.vqtts"));
  dialogs.files = {other};
  frame->SaveItem->trigger();
  EXPECT_EQ(ShownTitle(*window), QStringLiteral("unit 2.vqtts — 青禾听力生成器"));
  EXPECT_EQ(frame->StatusPanel0->text(), QStringLiteral("unit 2.vqtts"));

  // A sample from the tree says it is one, in the title and in the status bar.
  frame->LoadSampleTree(window->DataFolder() + QStringLiteral("Demo/"), true);
  const TSampleNode& folder = *frame->SampleTree().Top().Children[0];
  frame->DemoTreeViewClick(frame->TreeItem(folder));
  ASSERT_FALSE(folder.Children.empty());
  frame->DemoTreeViewChange(frame->TreeItem(*folder.Children[0]));
  const QString sample = Q(folder.Children[0]->Text);
  EXPECT_EQ(ShownTitle(*window), sample + QStringLiteral("（样例） — 青禾听力生成器"));
  EXPECT_EQ(frame->CurrentFileName(), QString());
  EXPECT_TRUE(frame->StatusPanel1->text().startsWith(QStringLiteral("样例：") + Q(folder.Text) +
                                                     QLatin1Char('/') + sample))
      << frame->StatusPanel1->text().toStdString();
  frame->SetModified(false);
}

TEST(RecentList, NewestFirstWithoutRepeatsAndAtMostTen) {
  struct Case {
    const char* name;
    QStringList before;
    QString added;
    QStringList after;
  };
  QStringList ten;
  for (int i = 0; i < 10; ++i) ten << QStringLiteral("/d/%1.vqtts").arg(i);
  const Case cases[] = {
      {"first", {}, QStringLiteral("/d/a.vqtts"), {QStringLiteral("/d/a.vqtts")}},
      {"newest first",
       {QStringLiteral("/d/a.vqtts")},
       QStringLiteral("/d/b.vqtts"),
       {QStringLiteral("/d/b.vqtts"), QStringLiteral("/d/a.vqtts")}},
      {"again moves up",
       {QStringLiteral("/d/b.vqtts"), QStringLiteral("/d/a.vqtts")},
       QStringLiteral("/d/x/../a.vqtts"),
       {QStringLiteral("/d/a.vqtts"), QStringLiteral("/d/b.vqtts")}},
      {"the eleventh pushes out the oldest", ten, QStringLiteral("/d/new.vqtts"),
       QStringList{QStringLiteral("/d/new.vqtts")} + ten.mid(0, 9)},
  };
  for (const Case& c : cases) EXPECT_EQ(WithRecent(c.before, c.added), c.after) << c.name;
}

TEST_F(DesktopHabitsTest, RecentMenuOpensAndDropsDeletedFiles) {
  QStringList paths;
  for (int i = 1; i <= 12; ++i)
    paths << MakeDocument(QStringLiteral("r%1.vqtts").arg(i),
                          QStringLiteral("<p>doc %1</p>").arg(i).toStdU16String());
  auto window = Start();
  TTTSFrame* frame = window->Frame();
  for (const QString& path : paths) ASSERT_TRUE(window->OpenFile(path));
  QMenu* menu = window->RecentDocuments().Menu();
  emit window->FileMenu->aboutToShow();
  QStringList shown;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action != window->RecentDocuments().ClearItem())
      shown << action->toolTip();
  }
  QStringList newest;
  for (int i = 12; i >= 3; --i) newest << paths[i - 1];
  EXPECT_EQ(shown, newest);
  EXPECT_TRUE(menu->actions()[0]->text().startsWith(QStringLiteral("&1 r12.vqtts")));

  // A file deleted meanwhile leaves the list the next time the menu opens.
  ASSERT_TRUE(QFile::remove(paths[10]));
  emit window->FileMenu->aboutToShow();
  EXPECT_EQ(window->RecentDocuments().Paths().size(), 9);
  EXPECT_FALSE(window->RecentDocuments().Paths().contains(paths[10]));
  EXPECT_EQ(menu->actions()[1]->toolTip(), paths[9]);

  // Choosing an entry opens it as 打开 does.
  menu->actions()[2]->trigger();
  EXPECT_EQ(frame->CurrentFileName(), paths[8]);
  EXPECT_TRUE(EditorHtml(frame).contains(QStringLiteral("doc 9")));
  EXPECT_EQ(window->RecentDocuments().Paths().front(), paths[8]);

  // Saving puts the document on the list too; samples are not listed.
  const QString saved = Q(documents.Path("saved.vqtts"));
  ASSERT_TRUE(frame->SaveDocumentTo(saved));
  EXPECT_EQ(window->RecentDocuments().Paths().front(), saved);
  frame->LoadSampleTree(window->DataFolder() + QStringLiteral("Demo/"), true);
  const TSampleNode& folder = *frame->SampleTree().Top().Children[0];
  frame->DemoTreeViewClick(frame->TreeItem(folder));
  ASSERT_FALSE(folder.Children.empty());
  frame->DemoTreeViewChange(frame->TreeItem(*folder.Children[0]));
  ASSERT_FALSE(frame->SampleName().isEmpty());
  EXPECT_EQ(window->RecentDocuments().Paths().front(), saved);

  window->RecentDocuments().ClearItem()->trigger();
  EXPECT_TRUE(window->RecentDocuments().Paths().isEmpty());
  EXPECT_FALSE(menu->menuAction()->isEnabled());
}

// The desktop's list keeps what other programs put there and counts our uses of a file.
TEST_F(DesktopHabitsTest, DesktopRecentListGetsTheDocuments) {
  const QString xbel = Q(home.Path("recently-used.xbel"));
  ASSERT_TRUE(WriteWholeFile(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/"
      "desktop-bookmarks\" xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "<bookmark href=\"file:///home/t/notes.txt\" added=\"2024-01-01T00:00:00Z\" "
      "modified=\"2024-01-01T00:00:00Z\" visited=\"2024-01-01T00:00:00Z\"><info><metadata "
      "owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
      "<bookmark:applications><bookmark:application name=\"gedit\" exec=\"&apos;gedit "
      "%u&apos;\" modified=\"2024-01-01T00:00:00Z\" count=\"3\"/></bookmark:applications>"
      "</metadata></info></bookmark>\n</xbel>\n",
      xbel.toStdString()));
  const QString path = MakeDocument(QStringLiteral("听力 一.vqtts"), u"<p>x</p>");
  auto window = Start();
  ASSERT_TRUE(window->OpenFile(path));
  ASSERT_TRUE(window->Frame()->SaveDocumentTo(path));

  QFile file(xbel);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QDomDocument document;
  ASSERT_TRUE(document.setContent(file.readAll(), true));
  const QString bookmarkNs =
      QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
  const QDomNodeList bookmarks = document.elementsByTagName(QStringLiteral("bookmark"));
  ASSERT_EQ(bookmarks.size(), 2);
  EXPECT_EQ(bookmarks.at(0).toElement().attribute(QStringLiteral("href")),
            QStringLiteral("file:///home/t/notes.txt"));
  const QDomElement ours = bookmarks.at(1).toElement();
  EXPECT_EQ(QUrl(ours.attribute(QStringLiteral("href"))), QUrl::fromLocalFile(path));
  EXPECT_TRUE(ours.attribute(QStringLiteral("href")).contains(QStringLiteral("%E5%90%AC")));
  EXPECT_FALSE(ours.attribute(QStringLiteral("added")).isEmpty());
  EXPECT_EQ(ours.elementsByTagNameNS(QStringLiteral("http://www.freedesktop.org/standards/"
                                                    "shared-mime-info"),
                                     QStringLiteral("mime-type"))
                .at(0)
                .toElement()
                .attribute(QStringLiteral("type")),
            QStringLiteral("application/x-vqtts"));
  const QDomElement app =
      ours.elementsByTagNameNS(bookmarkNs, QStringLiteral("application")).at(0).toElement();
  EXPECT_EQ(app.attribute(QStringLiteral("name")), QStringLiteral("VQTTS"));
  EXPECT_EQ(app.attribute(QStringLiteral("count")), QStringLiteral("2"));  // opened, then saved
  EXPECT_EQ(app.attribute(QStringLiteral("exec")),
            QStringLiteral("'" VQTTS_PROGRAM_DIR "/VQTTS %u'"));
  const QDomElement gedit = bookmarks.at(0)
                                .toElement()
                                .elementsByTagNameNS(bookmarkNs, QStringLiteral("application"))
                                .at(0)
                                .toElement();
  EXPECT_EQ(gedit.attribute(QStringLiteral("count")), QStringLiteral("3"));
}

TEST(DesktopRecent, ADamagedListIsLeftAsItIs) {
  test::TTempFolder folder;
  const QString xbel = Q(folder.Path("recently-used.xbel"));
  for (const std::string& bytes :
       {std::string("<xbel version=\"1.0\"><bookmark href=\"file:///a\">"),
        std::string("<html/>")}) {
    ASSERT_TRUE(WriteWholeFile(bytes, xbel.toStdString()));
    QString error;
    EXPECT_FALSE(
        AddDesktopRecent(xbel, QStringLiteral("/d/a.vqtts"), QStringLiteral("application/x-vqtts"),
                         {QStringLiteral("VQTTS"), QStringLiteral("/opt/vqtts/VQTTS")}, error));
    EXPECT_FALSE(error.isEmpty());
    std::string after;
    ASSERT_TRUE(ReadWholeFile(xbel.toStdString(), after));
    EXPECT_EQ(after, bytes);
  }
  // A new list, for a program whose path needs quoting.
  ASSERT_TRUE(QFile::remove(xbel));
  QString error;
  ASSERT_TRUE(AddDesktopRecent(xbel, QStringLiteral("/d/a b.txt"), QStringLiteral("text/plain"),
                               {QStringLiteral("VQTTS"), QStringLiteral("/opt/my apps/VQTTS")},
                               error))
      << error.toStdString();
  std::string text;
  ASSERT_TRUE(ReadWholeFile(xbel.toStdString(), text));
  EXPECT_NE(text.find("href=\"file:///d/a%20b.txt\""), std::string::npos) << text;
  EXPECT_NE(text.find("exec=\"''\\''/opt/my apps/VQTTS'\\'' %u'\""), std::string::npos) << text;
}

// Each kind of file dropped on the editor opens the way 打开 opens it, with its questions.
TEST_F(DesktopHabitsTest, DroppedFilesOpenLikeOpen) {
  auto window = Start();
  TTTSFrame* frame = window->Frame();
  QWidget* editor = frame->IE->focusProxy() ? frame->IE->focusProxy() : frame->IE;

  // A document.
  const QString document = MakeDocument(QStringLiteral("dropped.vqtts"), u"<p>dropped here</p>");
  ASSERT_TRUE(Drop(editor, {document}));
  ASSERT_TRUE(WaitFor([&] { return frame->CurrentFileName() == document; }));
  EXPECT_TRUE(EditorHtml(frame).contains(QStringLiteral("dropped here")));
  EXPECT_TRUE(dialogs.messages.isEmpty());

  // An old text script: the upgrade question first.
  const QString text = Q(documents.Path("old script.txt"));
  ASSERT_TRUE(WriteWholeFile("<美女>Where is the station?</>", text.toStdString()));
  dialogs.answers = {TMessageAnswer::Yes};
  ASSERT_TRUE(Drop(window.get(), {text}));
  ASSERT_TRUE(WaitFor([&] { return frame->CurrentFileName() == text; }));
  EXPECT_EQ(dialogs.messages,
            QStringList{QStringLiteral("非听力生成器最新文件格式，是否尝试升级？")});
  EXPECT_TRUE(EditorHtml(frame).contains(QStringLiteral("Where is the station?")));

  // A package: into the sample library, after asking, and shown opened in the tree.
  QDir().mkpath(Q(documents.Path("pack/对话")));
  ASSERT_TRUE(WriteWholeFile("x", documents.Path("pack/对话/a.vqtts")));
  ASSERT_TRUE(WriteWholeFile("y", documents.Path("pack/b.vqtts")));
  std::vector<PackageItem_Struct> items;
  std::string error;
  ASSERT_TRUE(CollectPackageItems(documents.Path("pack"), items, error));
  const QString package = Q(documents.Path("单元五.zid"));
  ASSERT_TRUE(WritePackage(package.toStdString(), items, PackageOptions_Struct{}, error));
  dialogs.messages.clear();
  dialogs.answers = {TMessageAnswer::Yes};
  ASSERT_TRUE(Drop(editor, {package}));
  ASSERT_TRUE(WaitFor([&] { return !dialogs.messages.isEmpty(); }));
  EXPECT_EQ(dialogs.messages,
            QStringList{QStringLiteral("是否将资源包“单元五.zid”中的文件放入样式库的“单元五”？")});
  ASSERT_TRUE(WaitFor([&] {
    return QFileInfo(window->DataFolder() + QStringLiteral("Demo/单元五/对话/a.vqtts")).isFile();
  }));
  const TSampleNode* node = nullptr;
  for (const auto& child : frame->SampleTree().Top().Children) {
    if (child->Text == "单元五") node = child.get();
  }
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(frame->TreeItem(*node)->isExpanded());
  EXPECT_EQ(frame->TreeItem(*node)->childCount(), 2);  // its folder and its document

  // Several documents: the first here, the others in windows of their own.
  const QString second = MakeDocument(QStringLiteral("second.vqtts"), u"<p>2</p>");
  ASSERT_TRUE(Drop(editor, {document, second}));
  ASSERT_TRUE(WaitFor([&] { return !started.isEmpty(); }));
  EXPECT_EQ(started, QStringList{QStringLiteral(VQTTS_PROGRAM_DIR "/VQTTS ") + second});

  // Anything else is not the window's: the editor gets it as before.
  const QString sound = Q(documents.Path("clip.wav"));
  ASSERT_TRUE(WriteWholeFile("RIFF", sound.toStdString()));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(sound)});
  EXPECT_TRUE(DroppedFiles(&data).isEmpty());
}

// The geometry, the panes, the speech settings and the folders come back in the next window.
TEST_F(DesktopHabitsTest, SettingsComeBackInASecondWindow) {
  const QString folder = Q(documents.Path("课件"));
  QDir().mkpath(folder);
  const QString opened = MakeDocument(QStringLiteral("课件/unit.vqtts"), u"<p>u</p>");
  {
    auto window = Start(QString());
    TTTSFrame* frame = window->Frame();
    ASSERT_TRUE(WaitFor([&] { return frame->SpeakerCombo->count() > 1; }, 20000));
    window->resize(900, 640);
    frame->SetPaneWidths(260, 300);
    frame->SpeedBar->setValue(5);
    frame->VolumeBar->setValue(40);
    frame->ReadPosCheck->setChecked(false);
    frame->SpeakerCombo->setCurrentIndex(1);
    dialogs.files = {opened};
    frame->OpenItem->trigger();
    ASSERT_EQ(frame->CurrentFileName(), opened);
    ASSERT_TRUE(window->close());
  }
  EXPECT_TRUE(QFileInfo(Q(config.Path("vqtts/VQTTS.conf"))).isFile());

  auto window = Start(QString());
  TTTSFrame* frame = window->Frame();
  EXPECT_EQ(window->size(), QSize(900, 640));
  EXPECT_EQ(frame->SideBarWidth(), 260);
  EXPECT_EQ(frame->SideBrowserWidth(), 300);
  EXPECT_EQ(frame->SpeedBar->value(), 5);
  EXPECT_EQ(frame->VolumeBar->value(), 40);
  EXPECT_FALSE(frame->ReadPosCheck->isChecked());
  ASSERT_TRUE(WaitFor([&] { return frame->SpeakerCombo->count() > 1; }, 20000));
  EXPECT_EQ(frame->SpeakerCombo->currentIndex(), 1);
  EXPECT_EQ(frame->Speech().SelectedSpeaker(), 1);
  EXPECT_EQ(frame->Speech().Engine()->Rate(), 5);
  EXPECT_EQ(frame->Speech().Engine()->Volume(), 40);
  // The open dialog starts where the last document came from; so does a first save.
  dialogs.fileRequests.clear();
  frame->OpenItem->trigger();
  frame->SaveItem->trigger();
  ASSERT_EQ(dialogs.fileRequests.size(), 2u);
  EXPECT_EQ(dialogs.fileRequests[0].Path, folder);
  EXPECT_EQ(dialogs.fileRequests[1].Path, folder);
  EXPECT_EQ(window->RecentDocuments().Paths(), QStringList{opened});
}

// The standard keys sit on the menus' commands, no key belongs to two commands, and in the editor
// the page keeps its own editing keys while the window's keys still work.
TEST_F(DesktopHabitsTest, MenusCarryTheStandardKeysEachOnce) {
  auto window = Start();
  TTTSFrame* frame = window->Frame();
  struct Item {
    QAction* action;
    QKeySequence::StandardKey key;
    QMenu* menu;
  };
  const Item items[] = {{frame->NewItem, QKeySequence::New, window->FileMenu},
                        {frame->OpenItem, QKeySequence::Open, window->FileMenu},
                        {frame->SaveItem, QKeySequence::Save, window->FileMenu},
                        {frame->SaveAsItem, QKeySequence::SaveAs, window->FileMenu},
                        {window->CloseItem, QKeySequence::Close, window->FileMenu},
                        {window->QuitItem, QKeySequence::Quit, window->FileMenu},
                        {frame->UndoItem, QKeySequence::Undo, window->EditMenu},
                        {frame->RedoItem, QKeySequence::Redo, window->EditMenu},
                        {frame->CutItem, QKeySequence::Cut, window->EditMenu},
                        {frame->CopyItem, QKeySequence::Copy, window->EditMenu},
                        {frame->PasteItem, QKeySequence::Paste, window->EditMenu},
                        {frame->HelpItem, QKeySequence::HelpContents, window->HelpMenu}};
  for (const Item& item : items) {
    EXPECT_FALSE(item.action->shortcuts().isEmpty()) << item.action->text().toStdString();
    // The desktop's own key where it has one.
    if (!QKeySequence::keyBindings(item.key).isEmpty()) {
      EXPECT_EQ(item.action->shortcuts(), QKeySequence::keyBindings(item.key))
          << item.action->text().toStdString();
    }
    EXPECT_TRUE(item.menu->actions().contains(item.action)) << item.action->text().toStdString();
  }
  EXPECT_EQ(window->menuBar()->actions().size(), 3);

  QHash<QKeySequence, QString> owners;
  auto claim = [&owners](const QKeySequence& key, const QString& owner) {
    if (key.isEmpty()) return;
    EXPECT_FALSE(owners.contains(key))
        << key.toString().toStdString() << ": " << owners.value(key).toStdString() << " and "
        << owner.toStdString();
    owners.insert(key, owner);
  };
  for (QAction* action : window->findChildren<QAction*>()) {
    if (!action->isEnabled()) continue;
    for (const QKeySequence& key : action->shortcuts()) claim(key, action->text());
  }
  for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
    if (shortcut->isEnabled()) claim(shortcut->key(), shortcut->objectName());
  }
  EXPECT_TRUE(owners.contains(QKeySequence(Qt::Key_F5)));  // 朗读/停止
  EXPECT_TRUE(owners.contains(QKeySequence(QStringLiteral("Ctrl+Shift+U"))));

  // In the editor: Ctrl+S saves through the window, Ctrl+Z is the page's own undo.
  ASSERT_EQ(frame->IE->SetDocumentHtml(QStringLiteral("<p>one</p>")), 0);
  ASSERT_TRUE(frame->IE->SetCurPos(3));
  // The sample pack's progress window had the focus last.
  window->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));
  frame->IE->setFocus();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QSignalSpy undo(frame->UndoItem, &QAction::triggered);
  QTest::keyClicks(editor, QStringLiteral("xyz"));
  ASSERT_TRUE(WaitFor([&] { return EditorHtml(frame).contains(QStringLiteral("onexyz")); }))
      << EditorHtml(frame).toStdString();
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] { return !EditorHtml(frame).contains(QStringLiteral("xyz")); }))
      << EditorHtml(frame).toStdString();
  EXPECT_EQ(undo.count(), 0);
  QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].Caption, QStringLiteral("保存"));
  // Outside the editor the same key reaches the window's command.
  frame->DemoTreeView->setFocus();
  QTest::keyClick(frame->DemoTreeView, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undo.count(), 1);
  frame->SetModified(false);
}

// A document that the upgrade cannot read either is reported as damaged, and nothing changes.
TEST_F(DesktopHabitsTest, ADamagedDocumentIsReportedAsDamaged) {
  auto window = Start();
  TTTSFrame* frame = window->Frame();
  const QString earlier = MakeDocument(QStringLiteral("earlier.vqtts"), u"<p>earlier</p>");
  ASSERT_TRUE(window->OpenFile(earlier));
  const QString damaged = Q(documents.Path("damaged.vqtts"));
  ASSERT_TRUE(WriteWholeFile(std::string("VQTTS***********") + "cut off after the head",
                             damaged.toStdString()));
  dialogs.answers = {TMessageAnswer::Yes};
  EXPECT_FALSE(window->OpenFile(damaged));
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages[0], QStringLiteral("非听力生成器最新文件格式，是否尝试升级？"));
  EXPECT_EQ(dialogs.messages[1],
            QStringLiteral("显示文档失败！文件已损坏，无法读取：\n") + damaged);
  EXPECT_TRUE(EditorHtml(frame).contains(QStringLiteral("earlier")));
  EXPECT_EQ(frame->CurrentFileName(), earlier);
}

// After its menu closes, a drop-down tool button is drawn as the mouse now is: away from it.
TEST_F(DesktopHabitsTest, DropDownButtonsDoNotStayRaised) {
  auto window = Start();
  QToolButton* button = window->Frame()->MaleBtn;
  QTest::mouseMove(button, button->rect().center());
  ASSERT_TRUE(WaitFor([&] { return button->underMouse(); }));
  QTimer::singleShot(0, [button] {
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    // The teacher picks a voice further down; the mouse ends on the editor.
    QCursor::setPos(button->window()->mapToGlobal(QPoint(500, 400)));
    QApplication::activePopupWidget()->close();
  });
  button->showMenu();
  QTest::qWait(50);
  EXPECT_FALSE(button->underMouse());
  EXPECT_FALSE(button->isDown());
}

// Every picture of the tool bar and the sample tree has the detail a 2x screen asks for: drawn at
// that size or made from a larger picture, never blown up.
TEST_F(DesktopHabitsTest, IconsHaveTheDetailOfA2xScreen) {
  auto window = Start();
  TTTSFrame* frame = window->Frame();
  for (QToolButton* button : frame->ToolBar->findChildren<QToolButton*>()) {
    if (button->objectName().startsWith(QLatin1String("qt_"))) continue;  // Qt's own
    ASSERT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    const QSize wanted = button->iconSize() * 2;
    EXPECT_EQ(button->icon().actualSize(wanted), wanted) << button->objectName().toStdString();
    const QPixmap pixmap = button->icon().pixmap(button->iconSize(), 2.0);
    EXPECT_EQ(pixmap.size(), wanted) << button->objectName().toStdString();
  }
  const QSize treeIcon = frame->DemoTreeView->iconSize().isValid()
                             ? frame->DemoTreeView->iconSize() * 2
                             : QSize(32, 32);
  for (const TSampleNode* node :
       {&frame->SampleTree().Top(), frame->SampleTree().Top().Children[0].get()}) {
    const QIcon icon = frame->TreeItem(*node)->icon(0);
    EXPECT_EQ(icon.actualSize(treeIcon), treeIcon) << node->Text;
  }
  frame->DemoTreeViewClick(frame->TreeItem(*frame->SampleTree().Top().Children[0]));
  const TSampleNode& document = *frame->SampleTree().Top().Children[0]->Children[0];
  EXPECT_EQ(frame->TreeItem(document)->icon(0).actualSize(treeIcon), treeIcon);
  // The program's icon goes up to the largest size of the desktop's icon theme.
  EXPECT_EQ(ProgramIcon().actualSize(QSize(256, 256)), QSize(256, 256));
  EXPECT_EQ(ProgramIcon().availableSizes().size(), 8);
}

// What the desktop delivers for a double click: press, release, then a second press that comes
// as a double click, and its release.
void DoubleClick(QWidget* widget, const QPoint& at) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(DesktopHabitsTest, SampleFoldersOpenOnADoubleClick) {
  auto window = Start(QString());
  QTreeWidget* tree = window->Frame()->DemoTreeView;
  const TSampleNode& folder = *window->Frame()->SampleTree().Top().Children[1];
  QTreeWidgetItem* item = window->Frame()->TreeItem(folder);
  ASSERT_FALSE(item->isExpanded());
  tree->scrollToItem(item);
  const QPoint at = tree->visualItemRect(item).center();
  DoubleClick(tree->viewport(), at);
  EXPECT_TRUE(item->isExpanded());
  EXPECT_GT(item->childCount(), 0);
  // Once more: it stays open.
  DoubleClick(tree->viewport(), at);
  EXPECT_TRUE(item->isExpanded());
}

}  // namespace
}  // namespace vqtts
