/*
 * Tests the main editing frame through the FrameTest fixture. They cover the captions and enabled
 * state of its tool bar and menus, the view modes and the side browser, saving and reopening
 * documents with their resources, offering and batch-running the upgrade of old text files,
 * clipboard copy, cut and paste carrying resources, calls from the editor page through
 * OnEditorCall, and the sample library tree. Message boxes and file dialogs are answered from the
 * queues of the fixture's dialogs object, and the tests check which messages it recorded. Web
 * pages load asynchronously, so several checks poll with WaitFor, which keeps the event loop
 * running until a condition holds or a timeout passes. SampleTreeTest installs the sample pack
 * into the data folder before each of its tests.
 */
#include "shell/ui/tts_frame.h"

#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "Common/file_utils.h"
#include "editor/ui/ie_common.h"
#include "editor/ui/tests/editor_test_support.h"
#include "speech/read_aloud.h"
#include "shell/ui/tests/frame_fixture.h"
#include "shell/ui/tests/shell_test_support.h"
#include "storage/document_container.h"
#include "storage/sample_library.h"

namespace vqtts {
namespace {

using test::FrameTest;
using test::Q;
using test::WaitFor;

TEST_F(FrameTest, ToolBarButtonsAndMenusCarryTheirCaptions) {
  // Each button must carry its UTF-8 caption and be enabled right after the frame is built.
  const std::pair<QToolButton*, const char*> buttons[] = {
      {frame->NewBtn, "新建"},           {frame->OpenBtn, "打开"},
      {frame->SaveBtn, "保存"},          {frame->ClearBtn, "清空"},
      {frame->HelpBtn, "帮助"},          {frame->MaleBtn, "男声"},
      {frame->FemaleBtn, "女声"},        {frame->InsertImgBtn, "插入图片"},
      {frame->SilenceBtn, "停顿"},       {frame->AudioBtn, "原声"},
      {frame->MusicBtn, "音乐"},         {frame->RepeatBtn, "重复"},
      {frame->QueMarkBtn, "试题标记"},   {frame->SpecialMark, "特殊标记"},
      {frame->PaperExport, "试卷分离"},  {frame->SpeakToWavBtn, "音频导出"},
      {frame->UpdateFileBtn, "升级文件"}};
  for (const auto& [button, caption] : buttons) {
    EXPECT_EQ(button->text(), QString::fromUtf8(caption));
    EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  }
  // The button is enabled but not shown. The batch upgrade tests below call its handler directly.
  EXPECT_FALSE(frame->UpdateFileBtn->isVisible());
  // All of the tool bar is on screen in the main window's width.
  const QWidget* last = frame->SpeakToWavBtn;
  EXPECT_LE(last->mapTo(frame.get(), QPoint(last->width(), 0)).x(), 1016);

  // Separators are skipped, so the lists compare only entries with text, wherever the separators
  // sit.
  auto captions = [](QMenu* menu) {
    QStringList list;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) list << action->text();
    }
    return list;
  };
  EXPECT_EQ(captions(frame->MaleMenu),
            (QStringList{QStringLiteral("美语 男声"), QStringLiteral("中文 男声")}));
  EXPECT_EQ(captions(frame->FemaleMenu),
            (QStringList{QStringLiteral("美语 女声"), QStringLiteral("中文 女声")}));
  EXPECT_EQ(captions(frame->QueMarkMenu),
            (QStringList{QStringLiteral("试题(&Q)"), QStringLiteral("答案(&K)")}));
  EXPECT_EQ(captions(frame->SpecialMarkMenu),
            (QStringList{QStringLiteral("注释"), QStringLiteral("拼读"), QStringLiteral("词法"),
                         QStringLiteral("数字"), QStringLiteral("日期")}));
  // The fifth entry, 日期, holds a submenu of nine entries.
  EXPECT_EQ(captions(frame->SpecialMarkMenu->actions()[4]->menu()).size(), 9);
  const QStringList popup = captions(frame->PopupMenu);
  EXPECT_EQ(popup, (QStringList{QStringLiteral("剪切(&T)"), QStringLiteral("复制(&C)"),
                                QStringLiteral("粘贴(&P)"), QStringLiteral("样式(&S)"),
                                QStringLiteral("工具(&O)")}));
  // actions() counts separators too. Indices 3 and 4 match 样式 and 工具 only as long as no separator
  // comes before them.
  QMenu* style = frame->PopupMenu->actions()[3]->menu();
  EXPECT_EQ(captions(style), (QStringList{QStringLiteral("去除样式"), QStringLiteral("背景颜色"),
                                          QStringLiteral("字体颜色"), QStringLiteral("字体大小"),
                                          QStringLiteral("字体风格")}));
  QMenu* tools = frame->PopupMenu->actions()[4]->menu();
  EXPECT_EQ(captions(tools),
            (QStringList{QStringLiteral("撤销"), QStringLiteral("恢复"), QStringLiteral("M/W识别"),
                         QStringLiteral("音频压缩"), QStringLiteral("时长")}));
  // The lambda is held in a std::function so it can call itself on each submenu. Every action at
  // every depth must be enabled.
  std::function<void(QMenu*)> allEnabled = [&allEnabled](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
      if (action->menu()) allEnabled(action->menu());
    }
  };
  for (QMenu* menu : {frame->MaleMenu, frame->FemaleMenu, frame->QueMarkMenu,
                      frame->SpecialMarkMenu, frame->PopupMenu})
    allEnabled(menu);
  // The editor shows the frame's own popup as its context menu, so the captions checked above are
  // what a right click shows.
  EXPECT_EQ(frame->IE->PopupMenu(), frame->PopupMenu);
}

// Embed mode shows the OK button and hides the side bar. One click must emit OkClicked exactly
// once.
TEST_F(FrameTest, DisplayModes) {
  frame->SetViewMode(kViewModeEmbed);
  EXPECT_TRUE(frame->OkBtn->isVisible());
  EXPECT_FALSE(frame->SideBar->isVisible());
  EXPECT_FALSE(frame->SideBrowserVisible());
  int ok = 0;
  QObject::connect(frame.get(), &TTTSFrame::OkClicked, [&] { ++ok; });
  QTest::mouseClick(frame->OkBtn, Qt::LeftButton);
  EXPECT_EQ(ok, 1);

  // Document mode shows the side bar and the side browser, but leaves both closed.
  frame->SetViewMode(kViewModeDoc);
  EXPECT_FALSE(frame->OkBtn->isVisible());
  EXPECT_TRUE(frame->SideBar->isVisible());
  EXPECT_FALSE(frame->SideBarOpen());
  EXPECT_TRUE(frame->SideBrowserVisible());
  EXPECT_FALSE(frame->SideBrowserOpen());

  frame->SetViewMode(kViewModeApp);
  EXPECT_TRUE(frame->SideBarOpen());
  // Pane 0 of the splitter is the side bar. Opening it gives it a real width.
  EXPECT_GT(frame->MainSplitter->sizes()[0], 100);
  // No information page here: the side browser stays shut.
  EXPECT_FALSE(frame->SideBrowserOpen());
}

// The side browser opens only once its page has loaded. The load is asynchronous, so the test
// waits up to 20 seconds.
TEST_F(FrameTest, SideBrowserOpensOnceItsPageHasArrived) {
  const QString page = Q(documents.Path("Info.html"));
  ASSERT_TRUE(WriteWholeFile("<html><body><p>青禾</p></body></html>", page.toStdString()));
  frame->SetInfoPage(QUrl::fromLocalFile(page));
  frame->SetViewMode(kViewModeApp);
  ASSERT_TRUE(WaitFor([&] { return frame->SideBrowserOpen(); }, 20000));
  // Pane 2 of the splitter is the side browser.
  EXPECT_GT(frame->MainSplitter->sizes()[2], 100);
}

TEST_F(FrameTest, SideBrowserStaysShutOnAnErrorPage) {
  bool finished = false;
  bool ok = true;
  // The handler records the load's result. A missing local file is expected to finish with false.
  QObject::connect(frame->ADIE, &QWebEngineView::loadFinished, [&](bool result) {
    finished = true;
    ok = result;
  });
  frame->SetInfoPage(QUrl::fromLocalFile(Q(documents.Path("missing/Info.html"))));
  frame->SetViewMode(kViewModeApp);
  ASSERT_TRUE(WaitFor([&] { return finished; }, 20000));
  EXPECT_FALSE(ok);
  // Waiting on a condition that never holds just keeps the event loop running for 300 ms. Any late
  // opening of the browser would show up in the checks below.
  test::WaitFor([] { return false; }, 300);
  EXPECT_FALSE(frame->SideBrowserOpen());
  EXPECT_TRUE(frame->SideBrowserVisible());
  EXPECT_EQ(frame->MainSplitter->sizes()[2], 0);
}

TEST_F(FrameTest, SaveThenOpenKeepsTheHtmlAndTheResources) {
  // AddClip returns the number the clip gets as a resource. AddPicture stores the bitmap, writes a
  // scratch copy under TempPath and puts the img markup into picture.
  const std::vector<std::uint8_t> samples = {1, 0, 2, 0, 3, 0, 0xFF, 0x7F};
  const int clip = AddClip(samples);
  const QByteArray bmp = BmpBytes(Qt::red);
  std::u16string picture;
  ASSERT_TRUE(frame->Resources().AddPicture(std::vector<std::uint8_t>(bmp.begin(), bmp.end()),
                                            kPictureBmp, frame->TempPath().toStdString(), picture));
  const QString html =
      QStringLiteral("<p>&lt;<span class=\"LM\">原声</span>") + ClipIcon(clip) +
      QStringLiteral("&gt;Good morning.&lt;<span class=\"LM\">/原声</span>&gt;</p><p>图：") +
      QString::fromStdU16String(picture) + QStringLiteral("</p>");
  SetHtml(html);
  // The document is marked modified so the check below can see the save clear the mark.
  frame->SetModified(true);
  const QString path = Q(documents.Path("保存 测试.vqtts"));
  ASSERT_TRUE(frame->SaveDocumentTo(path));
  EXPECT_FALSE(frame->Modified());
  EXPECT_EQ(frame->CurrentFileName(), path);
  // The status bar shows the file's name without its folder.
  EXPECT_EQ(frame->StatusPanel0->text(), QStringLiteral("保存 测试.vqtts"));
  const QString saved = Html();

  // Clearing first shows that what follows comes from the file and not from the editor.
  frame->ClearBtnClick();
  EXPECT_EQ(Html(), QString());
  ASSERT_TRUE(frame->OpenDocument(path));
  EXPECT_FALSE(frame->Modified());
  const QString reopened = Html();
  // Clips keep their number (they come first); the picture is written to a new scratch file.
  EXPECT_TRUE(reopened.contains(QStringLiteral("name=\"audioimg_1\"")));
  EXPECT_TRUE(reopened.contains(QStringLiteral("Good morning.")));
  EXPECT_TRUE(reopened.contains(QStringLiteral("name=\"bmpimg_2\"")));
  EXPECT_EQ(reopened.count(QStringLiteral("<img")), saved.count(QStringLiteral("<img")));
  // Exactly two resources remain after reopening, so nothing from before the clear stays beside
  // them.
  ASSERT_EQ(frame->Resources().Resources().Count(), 2);
  const ResLink_Struct* audio = frame->Resources().FindResource(1);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->Data, samples);
  const ResLink_Struct* image = frame->Resources().FindResource(2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->EncodeName, kPictureBmp);
  // The picture's bytes come back exactly as they were added.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image->Data.data()),
                       static_cast<qsizetype>(image->Data.size())),
            bmp);
  // Saving again gives the same document.
  const QString again = Q(documents.Path("again.vqtts"));
  ASSERT_TRUE(frame->SaveDocumentTo(again));
  // Loading the second save into a separate container shows it is a complete document with both
  // resources.
  TVQTTSRes check;
  std::u16string checkHtml;
  ASSERT_TRUE(check.LoadFromFile(again.toStdString(), frame->SysResPath().toStdString(),
                                 frame->TempPath().toStdString(), checkHtml));
  EXPECT_EQ(check.Resources().Count(), 2);
  EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(FrameTest, SaveButtonUsesTheDialogAndReportsFailure) {
  SetHtml(QStringLiteral("<p>text</p>"));
  frame->SetModified(true);
  const QString path = Q(documents.Path("a.vqtts"));
  dialogs.files = {path};
  frame->SaveBtnClick();
  // Only one dialog is shown, and it asks for the .vqtts suffix first in its filter.
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].DefaultSuffix, QStringLiteral("vqtts"));
  EXPECT_EQ(dialogs.fileRequests[0].Filter,
            QStringLiteral("*.vqtts (*.vqtts);;*.txt (*.txt);;*.* (*)"));
  EXPECT_EQ(frame->CurrentFileName(), path);
  EXPECT_FALSE(frame->Modified());
  // The next save presets the current name; a folder that does not exist fails the save.
  frame->SetModified(true);
  dialogs.files = {Q(documents.Path("no/such/folder/b.vqtts"))};
  frame->SaveBtnClick();
  // The second dialog starts at the current file. The save into the missing folder then fails,
  // keeps the modified mark and keeps the old name.
  EXPECT_EQ(dialogs.fileRequests[1].Path, path);
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("保存文件失败！")});
  EXPECT_TRUE(frame->Modified());
  EXPECT_EQ(frame->CurrentFileName(), path);
}

TEST_F(FrameTest, OldTextFileIsOfferedTheUpgrade) {
  SetHtml(QStringLiteral("<p>previous</p>"));
  // A name is set so the test can see that declining the upgrade leaves it alone.
  frame->SetCurrentFileName(QStringLiteral("/earlier.vqtts"));
  const QString path = Q(documents.Path("old.vqtts"));
  // The file is plain text with the marks typed in angle brackets, not a saved document, so
  // opening it asks about the upgrade.
  ASSERT_TRUE(WriteWholeFile("<美男>Hello</>\r\n<停顿:2秒>", path.toStdString()));

  // No: the editor and its document name stay.
  dialogs.answers = {TMessageAnswer::No};
  EXPECT_FALSE(frame->OpenDocument(path));
  EXPECT_EQ(dialogs.messages,
            QStringList{QStringLiteral("非听力生成器最新文件格式，是否尝试升级？")});
  EXPECT_TRUE(Html().contains(QStringLiteral("previous")));
  EXPECT_EQ(frame->CurrentFileName(), QStringLiteral("/earlier.vqtts"));

  // Yes: the text with its marks made editor marks.
  dialogs.answers = {TMessageAnswer::Yes};
  // After Yes, each mark becomes an LM span, and the file's own path becomes the document name
  // without the modified mark.
  EXPECT_TRUE(frame->OpenDocument(path));
  const QString html = Html();
  EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"LM\">美男</span>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"LM\">/美男</span>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("Hello")));
  EXPECT_EQ(frame->CurrentFileName(), path);
  EXPECT_FALSE(frame->Modified());
}

// Cancel on the save question ends the open before any file dialog is shown.
TEST_F(FrameTest, OpenButtonAsksAboutChangesFirst) {
  SetHtml(QStringLiteral("<p>mine</p>"));
  frame->SetModified(true);
  dialogs.answers = {TMessageAnswer::Cancel};
  frame->OpenBtnClick();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("是否保存修改过的文档？")});
  EXPECT_TRUE(dialogs.fileRequests.empty());  // cancelled before the dialog
  EXPECT_TRUE(Html().contains(QStringLiteral("mine")));
}

TEST_F(FrameTest, BatchUpgradeTurnsTextFilesIntoDocuments) {
  const QString folder = Q(documents.Path("lessons"));
  // The text file sits in a subfolder, so the run has to walk into subfolders.
  QDir().mkpath(folder + QStringLiteral("/unit 2"));
  const std::string text = (folder + QStringLiteral("/unit 2/old.vqtts")).toStdString();
  ASSERT_TRUE(WriteWholeFile("<女>Where is the library?</>", text));
  const std::string document = (folder + QStringLiteral("/new.vqtts")).toStdString();
  {
    TVQTTSRes res;
    ASSERT_TRUE(res.SaveToFile(u"<p>already</p>", document));
  }
  // The saved document's bytes are kept so the test can show the batch run leaves them unchanged.
  std::string documentBytes;
  ASSERT_TRUE(ReadWholeFile(document, documentBytes));

  dialogs.files = {folder};
  frame->UpdateFileBtnClick();
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].Kind, FileDialogRequest_Struct::TKind::Folder);
  EXPECT_EQ(dialogs.fileRequests[0].Caption, QStringLiteral("请选择目录"));
  // Two files are found and only the text one is upgraded. The upgraded file then loads as a
  // document with the marks as LM spans.
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("共找到 2 个文件，已升级 1 个。")});
  TVQTTSRes upgraded;
  std::u16string html;
  ASSERT_TRUE(upgraded.LoadFromFile(text, frame->SysResPath().toStdString(),
                                    frame->TempPath().toStdString(), html));
  EXPECT_NE(
      QString::fromStdU16String(html).indexOf(QStringLiteral("<span class=\"LM\">/女</span>")), -1);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(document, after));
  EXPECT_EQ(after, documentBytes);  // documents are left alone
  EXPECT_TRUE(frame->DebugMemo->toPlainText().contains(QStringLiteral("old.vqtts")));
  // The editor is left showing the last file the run upgraded.
  EXPECT_EQ(frame->CurrentFileName(), Q(text));  // the editor shows the file it upgraded
}

TEST_F(FrameTest, BatchUpgradeStopsAtADamagedDocumentAndKeepsIt) {
  const QString folder = Q(documents.Path("damaged"));
  QDir().mkpath(folder);
  const std::string broken = (folder + QStringLiteral("/a.vqtts")).toStdString();
  // The file is taken for a document but cannot be shown. The run reports its full path with the
  // failure and leaves its bytes as they were.
  const std::string bytes = std::string("VQTTS***********") + "plain words, not a document";
  ASSERT_TRUE(WriteWholeFile(bytes, broken));
  const std::string text = (folder + QStringLiteral("/b.vqtts")).toStdString();
  ASSERT_TRUE(WriteWholeFile("plain", text));
  dialogs.files = {folder};
  frame->UpdateFileBtnClick();
  EXPECT_EQ(dialogs.messages, QStringList{Q(broken) + QStringLiteral("显示文档失败！")});
  std::string after;
  ASSERT_TRUE(ReadWholeFile(broken, after));
  EXPECT_EQ(after, bytes);
  ASSERT_TRUE(ReadWholeFile(text, after));
  // b.vqtts staying as plain text relies on the run meeting a.vqtts first and stopping there.
  EXPECT_EQ(after, "plain");  // the run ended before it
}

TEST_F(FrameTest, CopyAndPasteCarryTheResources) {
  const std::vector<std::uint8_t> samples = {9, 0, 8, 0};
  const int clip = AddClip(samples);
  // Resources 1 to 5 exist before the paste, so the pasted clip has to be renumbered to 6.
  for (int i = 0; i < 4; ++i) AddClip({1, 0});  // resources 2 to 5
  SetHtml(QStringLiteral("<p>One ") + ClipIcon(clip) + QStringLiteral(" two</p><p>three</p>"));
  // "One", the icon and " two".
  Select(QStringLiteral("One"), 6);
  ASSERT_TRUE(frame->CopyWithResources());
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  // The copy puts a format of the program's own on the clipboard for the resources, beside plain
  // text. Copying does not mark the document modified.
  ASSERT_TRUE(mime->hasFormat(QString::fromLatin1(kVqttsResMimeType)));
  EXPECT_TRUE(mime->text().startsWith(QStringLiteral("One ")));
  EXPECT_FALSE(frame->Modified());

  // Paste at the end: the clip comes in as a new resource after the five there are.
  ASSERT_TRUE(frame->IE->SetCurPos(1 << 20));
  // OnPaste returns "1" when the frame handles the paste itself, and here it takes the clip from
  // the clipboard's resource data.
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("OnPaste"), QString()), QStringLiteral("1"));
  EXPECT_TRUE(frame->Modified());
  const QString html = Html();
  EXPECT_TRUE(html.contains(QStringLiteral("audioimg_6"))) << html.toStdString();
  ASSERT_NE(frame->Resources().FindResource(6), nullptr);
  EXPECT_EQ(frame->Resources().FindResource(6)->Data, samples);
}

TEST_F(FrameTest, PastingAPictureMakesABitmapResource) {
  SetHtml(QStringLiteral("<p>x</p>"));
  QImage image(5, 5, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QGuiApplication::clipboard()->setImage(image);
  // The clipboard may take a while to show the new content, so the test waits until the image is
  // there.
  ASSERT_TRUE(WaitFor([] {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasImage();
  }));
  // A pasted image becomes resource 1 as a BMP, starting with 'B' 'M', with a bmpimg_1 tag in the
  // page and one scratch file.
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("OnPaste"), QString()), QStringLiteral("1"));
  ResLink_Struct* picture = frame->Resources().FindResource(1);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->EncodeName, kPictureBmp);
  ASSERT_GE(picture->Data.size(), 2u);
  EXPECT_EQ(picture->Data[0], 'B');
  EXPECT_EQ(picture->Data[1], 'M');
  EXPECT_TRUE(Html().contains(QStringLiteral("bmpimg_1")));
  EXPECT_EQ(frame->Resources().ScratchFiles().size(), 1u);

  // Plain text is left to the engine.
  QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
  ASSERT_TRUE(WaitFor([] {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && !mime->hasImage();
  }));
  // "0" leaves the paste to the web engine.
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("OnPaste"), QString()), QStringLiteral("0"));
}

TEST_F(FrameTest, CutRemovesWhatItCopied) {
  SetHtml(QStringLiteral("<p>keep cutme keep</p>"));
  Select(QStringLiteral("cutme"));
  // OnCut returns nothing. It copies the selection, then removes it and marks the document
  // modified.
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("OnCut"), QString()), QString());
  EXPECT_FALSE(Html().contains(QStringLiteral("cutme")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("cutme"));
  EXPECT_TRUE(frame->Modified());

  // The menu's cut and paste put it back elsewhere.
  frame->SetModified(false);
  SetHtml(QStringLiteral("<p>alpha beta</p>"));
  Select(QStringLiteral("alpha"));
  frame->CutClick();
  EXPECT_TRUE(frame->Modified());
  EXPECT_FALSE(Html().contains(QStringLiteral("alpha")));
  // With the caret at the end, the menu's paste puts the cut word after "beta".
  ASSERT_TRUE(frame->IE->SetCurPos(1 << 20));
  frame->PasteClick();
  const QString html = Html();
  EXPECT_GT(html.indexOf(QStringLiteral("alpha")), html.indexOf(QStringLiteral("beta")))
      << html.toStdString();
}

TEST_F(FrameTest, MenuCopyLeavesTheDocumentUnmodifiedAndKeysModifyIt) {
  SetHtml(QStringLiteral("<p>copy this</p>"));
  Select(QStringLiteral("copy"));
  QGuiApplication::clipboard()->clear();
  frame->CopyClick();
  EXPECT_TRUE(Html().contains(QStringLiteral("copy this")));
  // The menu copy's resource format can reach the clipboard later, so the test waits up to 10
  // seconds before checking the text.
  ASSERT_TRUE(WaitFor(
      [] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QString::fromLatin1(kVqttsResMimeType));
      },
      10000));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy"));
  EXPECT_FALSE(frame->Modified());
  // Copying alone leaves the mark unset, while a key pressed in the editor sets it.
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("OnKeyDown"), QString()), QString());
  EXPECT_TRUE(frame->Modified());
}

TEST_F(FrameTest, JudgeRangeAsksTheReadAloudWhenThereIsOne) {
  // Before any reading every range is skipped.
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("JudgeRange"), QStringLiteral("3,5")),
            QStringLiteral("0"));
  // A reading's mark ranges decide: the mark "<美女>" covers positions 0..4.
  SetHtml(QStringLiteral("&lt;<span class=\"LM\">美女</span>&gt;Hello&lt;<span "
                         "class=\"LM\">/美女</span>&gt;"));
  // The test waits for the reading to end. The mark ranges it leaves behind then decide
  // JudgeRange.
  frame->ReadPosCheck->setChecked(false);
  frame->SpeakBtnPress();
  ASSERT_TRUE(WaitFor([&] { return !frame->Reading(); }, 20000));
  TReadAloud* reader = frame->ReadAloud();
  ASSERT_NE(reader, nullptr);
  ASSERT_FALSE(reader->MarkRanges().empty());
  EXPECT_EQ(reader->MarkRanges().front().End, 4);
  // The argument is "start,end". Here "1,3" lies inside the mark, which ends at 4, and gives "0",
  // while "2,5" runs past that end and gives "1".
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("JudgeRange"), QStringLiteral("1,3")),
            QStringLiteral("0"));
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("JudgeRange"), QStringLiteral("2,5")),
            QStringLiteral("1"));
  // An argument without a comma gives "0".
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("JudgeRange"), QStringLiteral("35")),
            QStringLiteral("0"));
  // Names the frame does not handle give an empty answer. "Audio" is only logged to the debug
  // memo.
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("Unknown"), QStringLiteral("x")), QString());
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("Audio"), QStringLiteral("3")), QString());
  EXPECT_TRUE(frame->DebugMemo->toPlainText().contains(QStringLiteral("Audio 3")));
}

TEST_F(FrameTest, PendingDocumentOpensEvenAfterThePageHasLoaded) {
  const QString path = Q(documents.Path("late.vqtts"));
  {
    TVQTTSRes res;
    ASSERT_TRUE(res.SaveToFile(u"<p>late document</p>", path.toStdString()));
  }
  // The document is handed over after the editor page has loaded. The frame still opens it and
  // clears the editor's pending name.
  frame->SetPendingDocument(path);
  ASSERT_TRUE(WaitFor([&] { return frame->CurrentFileName() == path; }));
  EXPECT_TRUE(Html().contains(QStringLiteral("late document")));
  EXPECT_EQ(frame->IE->PendingDocument(), QString());
}

class SampleTreeTest : public FrameTest {
 protected:
  // The pack is installed from the build's program folder into the fixture's data folder. Demo/
  // inside data is the library the tests load.
  void SetUp() override {
    FrameTest::SetUp();
    demo = data + QStringLiteral("Demo/");
    const SamplePackResult_Struct result =
        InstallSamplePack(data.toStdString(), VQTTS_PROGRAM_DIR, "");
    ASSERT_TRUE(result.Installed);
  }
  // Folder maps the index-th child of the tree's top node to its widget item. The index is not
  // range-checked.
  QTreeWidgetItem* Folder(int index) {
    return frame->TreeItem(*frame->SampleTree().Top().Children[static_cast<std::size_t>(index)]);
  }
  QString demo;
};

TEST_F(SampleTreeTest, FoldersListTheirDocumentsOnClickAndOpenOnSelection) {
  frame->LoadSampleTree(demo, true);
  QTreeWidgetItem* top = frame->TreeItem(frame->SampleTree().Top());
  EXPECT_EQ(top->text(0), QStringLiteral("样式库"));
  ASSERT_EQ(top->childCount(), 7);
  EXPECT_EQ(top->child(0)->text(0), QStringLiteral("01 短对话"));
  EXPECT_EQ(Folder(0)->childCount(), 0);  // documents appear when their folder is clicked

  // setCurrentItem does not run the click handler, so it is called directly. The click lists the
  // folder's two documents, expands it and shows the open-folder image.
  frame->DemoTreeView->setCurrentItem(Folder(0));
  frame->DemoTreeViewClick(Folder(0));
  ASSERT_EQ(Folder(0)->childCount(), 2);
  EXPECT_TRUE(Folder(0)->isExpanded());
  EXPECT_EQ(frame->SampleTree().Top().Children[0]->ImageIndex, kImageOpenFolder);
  QTreeWidgetItem* sample = Folder(0)->child(0);
  EXPECT_TRUE(sample->text(0).endsWith(QStringLiteral(".vqtts")));

  frame->DemoTreeView->setCurrentItem(sample);
  const QString html = Html();
  EXPECT_FALSE(html.isEmpty());
  EXPECT_TRUE(html.contains(QStringLiteral("class=\"LM\"")));
  // A sample is never saved over.
  EXPECT_EQ(frame->CurrentFileName(), QString());
  EXPECT_EQ(frame->StatusPanel0->text(), QString());
  EXPECT_FALSE(frame->Modified());
  // Collapsing the folder switches its image back to the closed folder.
  Folder(0)->setExpanded(false);
  EXPECT_EQ(frame->SampleTree().Top().Children[0]->ImageIndex, kImageClosedFolder);
}

TEST_F(SampleTreeTest, UnsavedChangesAreAskedAboutAndCancelKeepsThem) {
  frame->LoadSampleTree(demo, true);
  frame->DemoTreeViewClick(Folder(1));
  ASSERT_GT(Folder(1)->childCount(), 0);
  SetHtml(QStringLiteral("<p>my unsaved work</p>"));
  frame->SetModified(true);

  // Cancel on the save question keeps the unsaved text and its modified mark.
  dialogs.answers = {TMessageAnswer::Cancel};
  frame->DemoTreeView->setCurrentItem(Folder(1)->child(0));
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("是否保存修改过的文档？")});
  EXPECT_TRUE(Html().contains(QStringLiteral("my unsaved work")));
  EXPECT_TRUE(frame->Modified());

  dialogs.answers = {TMessageAnswer::No};
  // Clearing the selection first makes picking the same child again a change, so the selection
  // handler runs a second time. With No, the sample replaces the work.
  frame->DemoTreeView->setCurrentItem(nullptr);
  frame->DemoTreeView->setCurrentItem(Folder(1)->child(0));
  EXPECT_FALSE(Html().contains(QStringLiteral("my unsaved work")));
  EXPECT_FALSE(frame->Modified());
}

TEST_F(SampleTreeTest, EmptyOrMissingLibraryShowsOnlyTheTopNode) {
  frame->LoadSampleTree(data + QStringLiteral("NoSuchFolder/"), true);
  QTreeWidgetItem* top = frame->TreeItem(frame->SampleTree().Top());
  EXPECT_EQ(top->childCount(), 0);
  // Clicking the top node lists the documents in the library's root, and there are none.
  frame->DemoTreeViewClick(top);  // the top node lists the documents directly in the root: none
  EXPECT_EQ(top->childCount(), 0);
  // Loading again after a real library replaces what was there.
  frame->LoadSampleTree(demo, true);
  EXPECT_EQ(top->childCount(), 7);
  // A second load of the same library gives seven folders, not fourteen, because each load
  // replaces the tree.
  frame->LoadSampleTree(demo, true);
  EXPECT_EQ(top->childCount(), 7);
}

}  // namespace
}  // namespace vqtts
