// The bridge between the editor page and the program: loading, failures of script calls, the
// page's calls to window.external, the clipboard hooks and the context menu.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "editor/ui/tests/editor_test_support.h"

namespace vqtts::test {
namespace {

// The init timer is stopped, so only the empty document ever loads. Before any page exists, calls
// fail with the browser-not-ready text and leave their out values alone. GetDocumentHtml still
// answers 0 in that state.
TEST(EditorBridgeTest, CallsBeforeThePageHasLoadedFailWithTheRightText) {
  TEditorView view;
  view.IEInitTimer().stop();
  // Nothing is there yet at all.
  int position = 7;
  EXPECT_FALSE(view.GetCurPos(position));
  EXPECT_EQ(Str(view.LastBridgeError()), "浏览器未初始化！");
  EXPECT_EQ(position, 7);
  QString html = "kept";
  EXPECT_EQ(view.GetDocumentHtml(html), 0);
  EXPECT_EQ(Str(html), "kept");
  // An empty document is there, but not the editor page and its functions.
  QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
  ASSERT_TRUE(loaded.wait(10000));
  // Each call fails with the function-not-found text. GetCurRangePos also leaves the saved range
  // at (0, 0).
  for (const auto& call : std::vector<std::function<bool()>>{
           [&] { return view.GetCurPos(position); },
           [&] { return view.SetCurPos(1); },
           [&] { return view.AddOnPos("x"); },
           [&] { return view.GetCurRangePos(); },
       }) {
    EXPECT_FALSE(call());
    EXPECT_EQ(Str(view.LastBridgeError()), "函数没找到！");
  }
  EXPECT_FALSE(view.EditorPageLoaded());
  EXPECT_EQ(view.SavedLeft(), 0);
  EXPECT_EQ(view.SavedRight(), 0);
}

// The timer is already running when the constructor returns, at 500 ms. The page has not loaded at
// 200 ms. When the hook gets the pending path, EditorPageLoaded is already true.
TEST(EditorBridgeTest, PageLoaderLoadsThePageHalfASecondAfterCreation) {
  TEditorView view;
  TRecordingHandler handler;
  view.SetCallHandler(&handler);
  QStringList opened;
  bool loadedWhenOpened = false;
  view.SetPendingDocumentHook([&](const QString& path) {
    opened << path;
    loadedWhenOpened = view.EditorPageLoaded();
  });
  view.SetPendingDocument("/tmp/pending.vqtts");
  QSignalSpy complete(&view, &TEditorView::DocumentComplete);
  EXPECT_TRUE(view.IEInitTimer().isActive());
  EXPECT_EQ(view.IEInitTimer().interval(), 500);
  // Well before the 500 ms tick, so the page cannot have started loading yet.
  Settle(200);
  EXPECT_FALSE(view.EditorPageLoaded());
  ASSERT_TRUE(complete.wait(20000));
  EXPECT_TRUE(view.EditorPageLoaded());
  EXPECT_FALSE(view.IEInitTimer().isActive());
  ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QStringList{"/tmp/pending.vqtts"});
  EXPECT_TRUE(loadedWhenOpened);
  int position = -1;
  EXPECT_TRUE(view.GetCurPos(position));
  EXPECT_EQ(position, 0);
  EXPECT_TRUE(view.LastBridgeError().isEmpty());
}

// With the pending document left empty, the hook is never called once the page completes.
TEST(EditorBridgeTest, NoPendingDocumentOpensNothing) {
  TEditorView view;
  int calls = 0;
  view.SetPendingDocumentHook([&](const QString&) { ++calls; });
  ASSERT_TRUE(view.LoadEditorPage());
  Settle(300);
  EXPECT_EQ(calls, 0);
}

class BridgeFixture : public EditorFixture {};

// Replaces the page's getCurPos with one that throws. The failure sets the failed-call text, and
// the very next successful call empties it.
TEST_F(BridgeFixture, ThrowingFunctionFailsAndTheNextSuccessClearsTheError) {
  Load("abc");
  RunJs(view->page(), "window.getCurPos = function () { throw new Error('broken'); }; true");
  int position = -1;
  EXPECT_FALSE(view->GetCurPos(position));
  EXPECT_EQ(Str(view->LastBridgeError()), "函数调用失败！");
  EXPECT_TRUE(view->SetCurPos(1));
  EXPECT_TRUE(view->LastBridgeError().isEmpty());
}

// The page function spins for 1500 ms and the limit is 300 ms. The call must give up well before
// the spin ends, report the failed-call text and leave position at -1.
TEST_F(BridgeFixture, CallThatDoesNotAnswerInTimeFails) {
  view->SetCallTimeLimit(300);
  RunJs(view->page(), "window.getCurPos = function () { var t = Date.now(); while (Date.now() - t < 1500) {} return 1; }; true");
  int position = -1;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(view->GetCurPos(position));
  EXPECT_LT(clock.elapsed(), 1400);
  EXPECT_EQ(Str(view->LastBridgeError()), "函数调用失败！");
  EXPECT_EQ(position, -1);
}

// The text is HTML-escaped before insertion, so the page receives it as text. After the load the
// caret is at 0, so it lands before "x". The range (0, 100) is clamped to the whole document,
// which makes the selected text tricky + "x".
TEST_F(BridgeFixture, ArgumentsReachThePageUnaltered) {
  // Quotes, backslashes, line separators and script-like text pass as data.
  const QString tricky = "a\"b'c\\d\u2028e</script>f${g}";
  Load("x");
  ASSERT_TRUE(view->AddOnPos(tricky.toHtmlEscaped()));
  QString text;
  ASSERT_TRUE(view->SelFromCur(false, text));
  view->SetSavedRange(0, 100);
  ASSERT_TRUE(view->SetCurRangePos());
  ASSERT_TRUE(view->GetSelText(text));
  EXPECT_EQ(Str(text), Str(tricky + "x"));
}

// The icon's inline ondblclick calls iecall itself. The handler sees it as "type|content".
TEST_F(BridgeFixture, ClipIconDoubleClickReachesTheHandler) {
  Load("a<img src=\"/nowhere/music.gif\" name=\"musicimg_7\" "
       "ondblclick=window.external.iecall(\"Music\",\"7\")>b");
  RunJs(view->page(),
        "document.images[0].dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); true");
  EXPECT_TRUE(WaitUntil([&] { return handler.Saw("Music|7"); }));
}

// iecallnoret calls are recorded apart from the calls that expect an answer.
TEST_F(BridgeFixture, NoResultCallsReachTheHandlerToo) {
  RunJs(view->page(), "window.external.iecallnoret('OnKeyDown', ''); true");
  EXPECT_TRUE(WaitUntil([&] { return handler.noRetCalls.contains("OnKeyDown|"); }));
  EXPECT_TRUE(handler.calls.isEmpty());
}

// OnKeyDown reaches the handler, and the engine still inserts the key itself: at position 3 this
// gives "abcx".
TEST_F(BridgeFixture, KeyPressReachesTheHandler) {
  Load("abc");
  view->setFocus();
  ASSERT_TRUE(view->SetCurPos(3));
  QTest::keyClick(view->focusProxy(), Qt::Key_X);
  ASSERT_TRUE(WaitUntil([&] { return handler.Saw("OnKeyDown|"); }));
  ASSERT_TRUE(WaitUntil([&] { return Html() == "abcx"; }));
}

// Selects "hello" (0 to 5). The handler receives the selection's HTML with OnCopy and OnCut. The
// clipboard keeps "before" and the text stays whole even after the cut, so the page cancels the
// engine's copy and cut.
TEST_F(BridgeFixture, CopyAndCutGoToTheHandlerInsteadOfTheEngine) {
  Load("hello world");
  QGuiApplication::clipboard()->setText("before");
  view->SetSavedRange(0, 5);
  ASSERT_TRUE(view->SetCurRangePos());
  view->page()->triggerAction(QWebEnginePage::Copy);
  // With the selection's HTML: the handler cannot wait for the page to ask for it.
  ASSERT_TRUE(WaitUntil([&] { return handler.Saw("OnCopy|hello"); }));
  view->page()->triggerAction(QWebEnginePage::Cut);
  ASSERT_TRUE(WaitUntil([&] { return handler.Saw("OnCut|hello"); }));
  Settle(200);
  EXPECT_EQ(Str(QGuiApplication::clipboard()->text()), "before");
  EXPECT_EQ(Str(AllText()), "hello world");
}

// Plain text on the clipboard clears HostPastes. The pause gives the page time to learn that
// before the paste. The handler is still told, with empty content, and the engine pastes "XY" at
// position 1.
TEST_F(BridgeFixture, PlainTextPasteIsLeftToTheEngine) {
  Load("ab");
  QGuiApplication::clipboard()->setText("XY");
  ASSERT_TRUE(WaitUntil([&] { return !view->HostPastes(); }));
  Settle(100);
  ASSERT_TRUE(view->SetCurPos(1));
  view->page()->triggerAction(QWebEnginePage::Paste);
  ASSERT_TRUE(WaitUntil([&] { return handler.Saw("OnPaste|"); }));
  EXPECT_TRUE(WaitUntil([&] { return Html() == "aXYb"; }));
}

// The private format sets HostPastes at once. With the handler answering "1", the engine's paste
// stays cancelled, and because this handler inserts nothing the document remains "ab".
TEST_F(BridgeFixture, PrivateFormatPasteIsLeftToTheHandler) {
  Load("ab");
  handler.pasteAnswer = "1";
  auto* data = new QMimeData;
  data->setData(kVqttsResMimeType, QByteArray("resources"));
  data->setText("PLAIN");
  QGuiApplication::clipboard()->setMimeData(data);
  ASSERT_TRUE(view->HostPastes());
  Settle(100);
  ASSERT_TRUE(view->SetCurPos(1));
  view->page()->triggerAction(QWebEnginePage::Paste);
  ASSERT_TRUE(WaitUntil([&] { return handler.Saw("OnPaste|"); }));
  Settle(300);
  EXPECT_EQ(Str(Html()), "ab");
}

// With the handler answering "0", the page falls back to the engine, which pastes the clipboard's
// plain text. The handler is asked exactly once.
TEST_F(BridgeFixture, PrivateFormatTheHandlerCannotPasteFallsBackToTheEngine) {
  Load("ab");
  handler.pasteAnswer = "0";
  auto* data = new QMimeData;
  data->setData(kVqttsResMimeType, QByteArray("damaged"));
  data->setText("PLAIN");
  QGuiApplication::clipboard()->setMimeData(data);
  Settle(100);
  ASSERT_TRUE(view->SetCurPos(1));
  view->page()->triggerAction(QWebEnginePage::Paste);
  EXPECT_TRUE(WaitUntil([&] { return Html() == "aPLAINb"; }));
  EXPECT_EQ(handler.calls.count("OnPaste|"), 1);
}

// With a menu set, a right-click shows that menu.
TEST_F(BridgeFixture, RightClickShowsTheFramesMenu) {
  Load("some text to click on");
  QMenu menu;
  menu.addAction("剪切");
  view->SetPopupMenu(&menu);
  QSignalSpy shown(&menu, &QMenu::aboutToShow);
  QTest::mouseClick(view->focusProxy(), Qt::RightButton, Qt::NoModifier, QPoint(40, 15));
  ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }));
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
}

// With no menu and the default menu switched off, no menu window may be visible after the click.
TEST_F(BridgeFixture, WithoutAMenuAndDefaultOffNoMenuShows) {
  Load("some text to click on");
  view->SetDefaultContextMenu(false);
  QTest::mouseClick(view->focusProxy(), Qt::RightButton, Qt::NoModifier, QPoint(40, 15));
  Settle(500);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMenu*>(w)) {
      EXPECT_FALSE(w->isVisible());
    }
  }
}

// The page tries to leave for another file. The 700 ms pause runs past the init timer's tick, and
// afterwards the editor page and its text are still there.
TEST_F(BridgeFixture, ThePageCannotBeNavigatedAway) {
  Load("my script");
  RunJs(view->page(), "location.href = 'file:///etc/hostname'; true");
  // Past the page loader's tick too, which must not load the page again.
  Settle(700);
  EXPECT_TRUE(view->EditorPageLoaded());
  EXPECT_EQ(Str(AllText()), "my script");
}

}  // namespace
}  // namespace vqtts::test
