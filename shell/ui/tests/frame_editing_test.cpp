// Editing with the keyboard and the desktop clipboard as a teacher does it: real key events to
// the editor page, the application's clipboard, and saving while the page is still busy.

#include <memory>

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include "editor/ui/tests/editor_test_support.h"
#include "shell/ui/tests/frame_fixture.h"
#include "shell/ui/tests/shell_test_support.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

using test::Q;
using test::WaitUntil;

class EditingTest : public test::FrameTest {
 protected:
  void SetUp() override {
    test::FrameTest::SetUp();
    // Every line the frame reports as a diagnostic is collected here, so a test can end by
    // checking that nothing was reported.
    frame->SetDiagnosticHook([this](const QString& line) { diagnostics << line; });
  }

  // Key events go to the editor's focus proxy when it has one, because that widget is the one that
  // actually receives keyboard input; otherwise they go to the editor itself.
  QWidget* Page() { return frame->IE->focusProxy() ? frame->IE->focusProxy() : frame->IE; }
  // Focus is set first so the shortcut is handled as if typed into the editor; the default
  // modifier makes Key(Qt::Key_C) a Ctrl+C.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    frame->IE->setFocus();
    QTest::keyClick(Page(), key, modifiers);
  }
  // True only when the clipboard has both the application's own resource format and plain text
  // equal to text; a plain copy from another program with the same words does not count.
  static bool ClipboardHolds(const QString& text) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(QString::fromLatin1(kVqttsResMimeType)) && mime->text() == text;
  }
  // Clearing may take effect after a delay, so this polls until the clipboard has no data or no
  // formats; a failed ASSERT here ends only this helper, not the calling test.
  void ClearClipboard() {
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(WaitUntil([] {
      const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
      return !mime || mime->formats().isEmpty();
    }));
  }
  // Whether the host and the page both know that the host pastes (hostPaste) or not.
  bool PageKnowsHostPastes(bool hostPaste) {
    // Both sides are polled because the host flag and the page's script variable hostPaste can
    // change at different moments; pressing Ctrl+V before they agree would give the paste to the
    // wrong side.
    return WaitUntil([this, hostPaste] {
      return frame->IE->HostPastes() == hostPaste &&
             test::RunJs(frame->IE->page(), QStringLiteral("hostPaste")).toBool() == hostPaste;
    });
  }
  // Used after the clipboard has received the application's own format, when the host is expected
  // to take over pasting.
  bool HostPastesAgain() { return PageKnowsHostPastes(true); }
  // What the page shows between its tags.
  QString Text() {
    // A range from 0 to 1 << 30 reaches past the end of any document used here, so the whole text
    // is selected; this replaces the current selection, so it must not be called between Select
    // and the key it prepares.
    QString text;
    frame->IE->SetSavedRange(0, 1 << 30);
    EXPECT_TRUE(frame->IE->SetCurRangePos());
    EXPECT_TRUE(frame->IE->GetSelText(text));
    return text;
  }

  // Drags the selection and drops it before the at-th character of the first text that holds
  // text: the page gets the events a drag within the editor brings, at those coordinates.
  void DragSelectionTo(const QString& text, int at) {
    // The script finds the first text node under EditDiv that contains text and takes a
    // one-character range at its index plus at; the drag starts at the selection's box and the
    // drop lands on that character's box. It returns 'handled' when the page's drop handler called
    // preventDefault, 'engine' when it did not, and 'no text' when nothing matched. The text is
    // placed between double quotes without escaping, so it must not contain quotes or backslashes.
    const QString script =
        QStringLiteral(
            "(function(text,at){var root=document.getElementById('EditDiv');"
            "var w=document.createTreeWalker(root,NodeFilter.SHOW_TEXT),n;"
            "while((n=w.nextNode())&&n.data.indexOf(text)<0){}if(!n)return 'no text';"
            "var r=document.createRange();var "
            "o=n.data.indexOf(text)+at;r.setStart(n,o);r.setEnd(n,o+1);"
            "var box=r.getBoundingClientRect();var dt=new DataTransfer();"
            "dt.setData('text/plain',String(window.getSelection()));"
            "var from=window.getSelection().getRangeAt(0).getBoundingClientRect();"
            "root.dispatchEvent(new DragEvent('dragstart',{bubbles:true,clientX:from.left+1,"
            "clientY:from.top+from.height/2,dataTransfer:dt}));"
            "var drop=new DragEvent('drop',{bubbles:true,cancelable:true,clientX:box.left+1,"
            "clientY:box.top+box.height/2,dataTransfer:dt});"
            "root.dispatchEvent(drop);"
            "root.dispatchEvent(new DragEvent('dragend',{bubbles:true,dataTransfer:dt}));"
            "return drop.defaultPrevented?'handled':'engine';})(%1,%2)")
            .arg(QStringLiteral("\"") + text + QStringLiteral("\""))
            .arg(at);
    // The page's own handler, not the browser engine's default drop, must take the drop.
    EXPECT_EQ(test::RunJs(frame->IE->page(), script).toString(), QStringLiteral("handled"));
  }
  // Whether the parts appear in this order in the text.
  bool InOrder(const QStringList& parts) {
    // Each part is searched from one past the previous match. A part that is missing gives -1,
    // which fails the next <= at test, even for the first part where at is -1. Example: "alpha
    // gamma beta delta" with alpha, gamma, beta, delta gives 0, 6, 12, 17, so the result is true.
    const QString text = Text();
    qsizetype at = -1;
    for (const QString& part : parts) {
      const qsizetype next = text.indexOf(part, at + 1);
      if (next <= at) return false;
      at = next;
    }
    return true;
  }

  QStringList diagnostics;
};

TEST_F(EditingTest, CtrlCAndCtrlXPutBothFormatsOnTheClipboardAndCutRemoves) {
  // The clip's icon is named audioimg_ followed by the returned resource number; the checks below
  // expect 1 for this first clip.
  const int clip = AddClip({9, 0, 8, 0});
  SetHtml(QStringLiteral("<p>One ") + ClipIcon(clip) + QStringLiteral(" two</p><p>three</p>"));

  ClearClipboard();
  // "One" plus 6 positions reaches through "two"; the icon adds no text, which is why the expected
  // text has two spaces.
  Select(QStringLiteral("One"), 6);
  Key(Qt::Key_C);
  ASSERT_TRUE(WaitUntil([] { return ClipboardHolds(QStringLiteral("One  two")); }))
      << QGuiApplication::clipboard()->text().toStdString();
  // A copy leaves the icon in the document.
  EXPECT_TRUE(Html().contains(QStringLiteral("audioimg_1")));
  EXPECT_TRUE(Text().startsWith(QStringLiteral("One  two")));

  ClearClipboard();
  // Cleared first, so the check after Ctrl+X proves the cut itself marked the document modified.
  frame->SetModified(false);
  Select(QStringLiteral("three"));
  Key(Qt::Key_X);
  ASSERT_TRUE(WaitUntil([] { return ClipboardHolds(QStringLiteral("three")); }));
  EXPECT_TRUE(WaitUntil([this] { return !Html().contains(QStringLiteral("three")); }));
  EXPECT_TRUE(frame->Modified());

  // Ctrl+A then Ctrl+C takes everything, clip included; Ctrl+V at the end brings a new clip.
  Key(Qt::Key_A);
  Key(Qt::Key_C);
  ASSERT_TRUE(WaitUntil([] { return ClipboardHolds(QStringLiteral("One  two")); }));
  ASSERT_TRUE(HostPastesAgain());
  // 1 << 20 lies past the end, so the caret is placed at the end of the text.
  ASSERT_TRUE(frame->IE->SetCurPos(1 << 20));
  Key(Qt::Key_V);
  // The pasted icon gets a new resource, number 2, whose samples equal the copied clip's.
  ASSERT_TRUE(WaitUntil([this] { return Html().contains(QStringLiteral("audioimg_2")); }))
      << Html().toStdString();
  EXPECT_EQ(frame->Resources().FindResource(2)->Data, (std::vector<std::uint8_t>{9, 0, 8, 0}));
  EXPECT_TRUE(diagnostics.isEmpty()) << diagnostics.join(QLatin1Char('\n')).toStdString();
}

// A save a moment after a keyboard paste, while the page may still be busy with it: every one
// saves, and no paste is reported as failed.
TEST_F(EditingTest, SavingRightAfterAPasteAlwaysSaves) {
  // The save is delayed by round * 60 ms, from 0 to 300 ms, so it lands at different points while
  // the paste is being processed.
  const int clip = AddClip({7, 0});
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    SetHtml(QStringLiteral("<p>head ") + ClipIcon(clip) + QStringLiteral(" moved</p><p>tail</p>"));
    // "head" plus 8 positions covers "head  moved", icon included.
    Select(QStringLiteral("head"), 8);
    Key(Qt::Key_X);
    ASSERT_TRUE(WaitUntil([] { return ClipboardHolds(QStringLiteral("head  moved")); }))
        << QGuiApplication::clipboard()->text().toStdString() << " / " << Html().toStdString()
        << " / " << diagnostics.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(HostPastesAgain());
    ASSERT_TRUE(WaitUntil([this] { return !Html().contains(QStringLiteral("head")); }));
    ASSERT_TRUE(frame->IE->SetCurPos(1 << 20));

    // Each round saves to its own file, so a later round cannot pass by reading an earlier round's
    // file.
    const QString path = Q(documents.Path()) + QStringLiteral("/saved%1.vqtts").arg(round);
    int saves = 0;
    bool saved = false;
    // The timer uses the frame as its context object and fires from the event loop while WaitUntil
    // spins below; saved and saves are captured by reference, which holds only because the wait
    // keeps them alive until it has fired.
    QTimer::singleShot(round * 60, frame.get(), [&] {
      saved = frame->SaveDocumentTo(path);
      ++saves;
    });
    Key(Qt::Key_V);
    ASSERT_TRUE(WaitUntil([&] { return saves == 1; }, 40000));
    EXPECT_TRUE(saved);
    // A failed paste or save would show a message box here.
    EXPECT_TRUE(dialogs.messages.isEmpty())
        << dialogs.messages.join(QLatin1Char(' ')).toStdString();
    // The paste still completes after the save.
    ASSERT_TRUE(WaitUntil([this] { return Html().contains(QStringLiteral("head")); }));
    EXPECT_TRUE(diagnostics.isEmpty()) << diagnostics.join(QLatin1Char('\n')).toStdString();
    // Reopening the saved file with the data folder's SysRes and Temp paths proves the file is a
    // loadable document; "tail" was never cut, so it must be present.
    TVQTTSRes reopened;
    std::u16string html;
    EXPECT_TRUE(reopened.LoadFromFile(path.toStdString(), data.toStdString() + "SysRes/",
                                      data.toStdString() + "Temp/", html))
        << reopened.LastError;
    EXPECT_NE(html.find(u"tail"), std::u16string::npos);
    dialogs.messages.clear();
  }
}

TEST_F(EditingTest, ADraggedPassageLandsWhereReleasedAndUndoesInOneStep) {
  const int clip = AddClip({5, 0});
  // A drag case: extra is the number of positions selected past select, dropBefore names the word
  // the passage is dropped before, and order lists the words in the sequence expected after the
  // drop.
  struct Case {
    const char* name;
    QString html;
    QString select;
    int extra;
    QString dropBefore;
    QStringList order;  // afterwards
  };
  const Case cases[] = {
      {"within a line",
       QStringLiteral("<p>alpha beta gamma delta</p>"),
       QStringLiteral("beta"),
       0,
       QStringLiteral("delta"),
       {QStringLiteral("alpha"), QStringLiteral("gamma"), QStringLiteral("beta"),
        QStringLiteral("delta")}},
      {"back within a line",
       QStringLiteral("<p>alpha beta gamma delta</p>"),
       QStringLiteral("gamma"),
       0,
       QStringLiteral("alpha"),
       {QStringLiteral("gamma"), QStringLiteral("alpha"), QStringLiteral("beta"),
        QStringLiteral("delta")}},
      {"across paragraphs with a clip",
       QStringLiteral("<p>One ") + ClipIcon(clip) + QStringLiteral(" two</p><p>three four</p>"),
       QStringLiteral("One"),
       6,
       QStringLiteral("four"),
       {QStringLiteral("three"), QStringLiteral("One"), QStringLiteral("two"),
        QStringLiteral("four")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetHtml(c.html);
    // Kept so that the undo can be compared against the text before the drag.
    const QString before = Text();
    Select(c.select, c.extra);
    frame->SetModified(false);
    // Offset 0 drops the passage just before the first character of dropBefore.
    DragSelectionTo(c.dropBefore, 0);
    EXPECT_TRUE(InOrder(c.order)) << Text().toStdString();
    // The number of icons is unchanged, so the drag moved the clip rather than copying it.
    EXPECT_EQ(Html().count(QStringLiteral("audioimg_")), c.html.count(QStringLiteral("audioimg_")));
    if (c.extra) {
      // With a clip in the passage, its icon must now sit after "three", that is, it travelled
      // with the passage.
      const QString html = Html();
      EXPECT_GT(html.indexOf(QStringLiteral("audioimg_1")), html.indexOf(QStringLiteral("three")))
          << html.toStdString();
    }
    EXPECT_TRUE(WaitUntil([this] { return frame->Modified(); }));
    // One Ctrl+Z must undo the whole move, both the removal and the insertion.
    Key(Qt::Key_Z);
    EXPECT_TRUE(WaitUntil([&] { return Text() == before; })) << Text().toStdString();
  }

  // Released inside the passage itself: nothing moves.
  SetHtml(QStringLiteral("<p>alpha beta gamma</p>"));
  // Offset 2 falls between "be" and "ta", inside the selected passage.
  Select(QStringLiteral("beta"));
  DragSelectionTo(QStringLiteral("beta"), 2);
  EXPECT_EQ(Text(), QStringLiteral("alpha beta gamma"));
}

TEST_F(EditingTest, RichTextFromAnotherProgramKeepsOnlyWhatAScriptHolds) {
  SetHtml(QStringLiteral("<p>start</p>"));
  ASSERT_TRUE(frame->IE->SetCurPos(1 << 20));
  // The clipboard takes ownership of the data once setMimeData is called.
  auto* mime = new QMimeData;
  mime->setHtml(QStringLiteral(
      "<div style=\"position:fixed;top:0;left:0;width:100%;background:#fff\">cover</div>"
      "<p><b>bold</b> <span style=\"color:#ff0000;font-family:Impact\">red</span>"
      "<img src=\"http://example.com/track.png\"><img src=\"//example.com/x.gif\">"
      "<img name=\"audioimg_3\" src=\"audio.gif\"><a href=\"javascript:alert(1)\">link</a></p>"));
  // The plain-text copy travels with the HTML, as it does from another program.
  mime->setText(QStringLiteral("cover bold red link"));
  QGuiApplication::clipboard()->setMimeData(mime);
  // HTML on the clipboard makes the host the one that pastes.
  ASSERT_TRUE(HostPastesAgain());
  Key(Qt::Key_V);
  ASSERT_TRUE(WaitUntil([this] { return Html().contains(QStringLiteral("link")); }))
      << Html().toStdString();
  const QString html = Html();
  // Bold and the colour are kept. Positioning, the font family, every image (the one named like a
  // clip icon included), script links and href attributes are all dropped.
  EXPECT_TRUE(html.contains(QStringLiteral("<b>bold</b>"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("color: #ff0000"))) << html.toStdString();
  for (const char* gone :
       {"position", "fixed", "example.com", "img", "Impact", "javascript", "href"})
    EXPECT_FALSE(html.contains(QLatin1String(gone))) << gone << " in " << html.toStdString();
  // The covering div's text survives even though its styling is removed.
  EXPECT_TRUE(Text().contains(QStringLiteral("cover")));
  EXPECT_TRUE(frame->Modified());

  // Plain text is still the engine's to paste.
  QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
  // With only plain text on the clipboard, the host must hand pasting back to the page.
  ASSERT_TRUE(PageKnowsHostPastes(false));
  Key(Qt::Key_V);
  EXPECT_TRUE(WaitUntil([this] { return Text().contains(QStringLiteral("plain words")); }));
}

}  // namespace
}  // namespace vqtts
