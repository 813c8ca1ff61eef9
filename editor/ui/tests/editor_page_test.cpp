// The editor page's functions against loaded documents, through the host's script calls, in a
// real Qt WebEngine page.

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "Common/text_codec.h"
#include "editor/ui/ie_common.h"
#include "editor/ui/tests/editor_test_support.h"

namespace vqtts::test {
namespace {

// A mark in editor form, as the insert commands write it.
QString Mark(const QString& keyword) {
  // The page reads this as the plain text "<keyword>", so it takes the keyword's length plus 2
  // positions.
  return QStringLiteral("&lt;<span class=\"LM\">") + keyword + QStringLiteral("</span>&gt;");
}

// One document for the position-model checks: its HTML, the text the page reads from it (breaks as
// CR LF) and its number of positions.
struct ModelCase {
  const char* name;
  QString html;
  QString text;  // the plain text of the whole document
  int length;    // positions in the document
};

// Worked counts: "ab<br>cd" is a, b, the break, c, d = 5. A break that ends the text adds nothing
// ("abc<br>" = 3), but a second one does (4). A paragraph boundary is one unit. In the
// original-sound case, "<原声>" (4), the icon inside the span (1), "hello" (5) and "</原声>" (5) make
// 15, and the icon adds no text.
std::vector<ModelCase> ModelCases() {
  return {
      {"plain", "abc", "abc", 3},
      {"line break", "ab<br>cd", "ab\r\ncd", 5},
      {"paragraphs", "<p>ab</p><p>cd</p>", "ab\r\ncd", 5},
      {"image", "ab<img src=\"x.gif\">cd", "abcd", 5},
      {"mark span", Mark("美男") + "hi", "<美男>hi", 6},
      {"empty paragraph", "<p>a</p><p><br></p><p>b</p>", "a\r\n\r\nb", 4},
      {"break ending the text", "abc<br>", "abc", 3},
      {"two breaks at the end", "abc<br><br>", "abc\r\n", 4},
      {"collapsed white space", "a  \n b", "a b", 3},
      {"source line ends between paragraphs", "<p>\n  a\n</p>\n<p>b</p>\n", "a\r\nb", 3},
      {"non-breaking spaces", "a&nbsp;&nbsp;b", "a  b", 4},
      {"nested blocks", "<div>a<div>b</div>c</div>", "a\r\nb\r\nc", 5},
      {"text before a paragraph", "x<p>y</p>", "x\r\ny", 3},
      {"original-sound mark with its icon",
       "&lt;<span class=\"LM\">原声<img name=\"audioimg_1\" src=\"a.gif\"></span>&gt;hello" +
           Mark("/原声"),
       "<原声>hello</原声>", 15},
      {"break after a block", "<div>a</div><br>", "a\r\n", 2},
      {"empty document", "", "", 0},
  };
}

class PositionModelTest : public EditorFixture {};

// For each case, the page's length and its whole plain text must both match.
TEST_F(PositionModelTest, EachUnitCountsAsDocumented) {
  for (const ModelCase& c : ModelCases()) {
    SCOPED_TRACE(c.name);
    Load(c.html);
    EXPECT_EQ(Length(), c.length);
    EXPECT_EQ(Str(AllText()), Str(c.text));
  }
}

// Whatever point the browser keeps for a caret, reading it gives back the position it was set to.
TEST_F(PositionModelTest, EveryPositionAndRangeRoundTrips) {
  // Checks every caret position from 0 to length inclusive, then every range whose left is at most
  // its right.
  for (const ModelCase& c : ModelCases()) {
    SCOPED_TRACE(c.name);
    Load(c.html);
    for (int p = 0; p <= c.length; ++p) {
      ASSERT_TRUE(view->SetCurPos(p));
      int got = -1;
      ASSERT_TRUE(view->GetCurPos(got));
      EXPECT_EQ(got, p) << "position " << p;
    }
    for (int left = 0; left <= c.length; ++left) {
      for (int right = left; right <= c.length; ++right) {
        view->SetSavedRange(left, right);
        ASSERT_TRUE(view->SetCurRangePos());
        EXPECT_EQ(Range(), std::make_pair(left, right)) << left << "," << right;
      }
    }
  }
}

// A negative position is clamped to 0. The reversed range (7, 1) is put in order and its end
// clamped to the length: (1, 3).
TEST_F(PositionModelTest, PositionsOutsideTheDocumentAreClamped) {
  Load("abc");
  int got = -1;
  ASSERT_TRUE(view->SetCurPos(-5));
  ASSERT_TRUE(view->GetCurPos(got));
  EXPECT_EQ(got, 0);
  view->SetSavedRange(7, 1);  // reversed and past the end
  ASSERT_TRUE(view->SetCurRangePos());
  EXPECT_EQ(Range(), std::make_pair(1, 3));
}

// A passage with every kind of unit: a voice mark, a line break, an image, a paragraph.
const QString kPassage = "<p>" + Mark("美男") + "Hello<br>world <img src=\"x.gif\"> again</p>" +
                         "<p>World end" + Mark("/美男") + "</p>";
// <美男> 0-4, Hello 4-9, break 9, world 10-15, space 15, image 16, space 17, again 18-23,
// boundary 23, World 24-29, space 29, end 30-33, </美男> 33-38.

class FindTest : public EditorFixture {};

// Results count from startPos, so "world" at 10-15 found from 3 gives "7,12". From 11 the next
// match is "World" at 24-29, because case is ignored, giving "13,18". A match can span the break
// ("hello world" 4-15). A start past every match, or an empty text, gives "0,0".
TEST_F(FindTest, FindTextNoSelCountsFromItsStartAndLeavesTheSelection) {
  Load(kPassage);
  struct Row {
    int start;
    QString text;
    QString result;
  } rows[] = {
      {0, "world", "10,15"},  {3, "world", "7,12"},      {11, "world", "13,18"},
      {0, "again", "18,23"},  {0, "<美男>", "0,4"},      {5, "</美男>", "28,33"},
      {0, "hello world", "4,15"}, {0, "end</美男>", "30,38"}, {0, "missing", "0,0"},
      {34, "world", "0,0"},   {0, "", "0,0"},
  };
  // This selection must survive every search below.
  view->SetSavedRange(2, 3);
  ASSERT_TRUE(view->SetCurRangePos());
  for (const Row& row : rows) {
    QString result;
    ASSERT_TRUE(view->FindTextNoSel(row.start, row.text, result));
    EXPECT_EQ(Str(result), Str(row.result)) << row.start << " " << Str(row.text);
  }
  EXPECT_EQ(Range(), std::make_pair(2, 3));
}

// With no judge, left is set equal to right: from caret 3, "world" at 10-15 gives "12,12" and
// leaves the caret at 15. The handler is not asked.
TEST_F(FindTest, FindTextWithoutJudgeMovesTheCaretPastTheMatch) {
  Load(kPassage);
  ASSERT_TRUE(view->SetCurPos(3));
  QString result;
  ASSERT_TRUE(view->FindText("world", false, result));
  EXPECT_EQ(Str(result), "12,12");
  EXPECT_EQ(Range(), std::make_pair(15, 15));
  EXPECT_TRUE(handler.calls.isEmpty());
}

// Each result counts from the previous selection's end, which is the running offset: Hello "4,9"
// (offset 9), world "1,6" (15), again "3,8" (23), World "1,6" (29), end "1,4" (33). GetCurPos
// reports the selection's start.
TEST_F(FindTest, AcceptedMatchIsSelectedAndAgreesWithGetCurPosAndFindTextNoSel) {
  Load(kPassage);
  ASSERT_TRUE(view->SetCurPos(0));
  int left = 0;
  int right = 0;
  // Word by word, as the read-aloud follows the speech.
  int offset = 0;
  for (const QString word : {"Hello", "world", "again", "World", "end"}) {
    QString peek;
    ASSERT_TRUE(view->FindTextNoSel(offset, word, peek));
    QString result;
    ASSERT_TRUE(view->FindText(word, true, result));
    EXPECT_EQ(Str(result), Str(peek)) << Str(word);
    ASSERT_TRUE(TIECommon::ParseRange(result, left, right));
    EXPECT_TRUE(handler.Saw("JudgeRange|" + result));
    EXPECT_EQ(Range(), std::make_pair(offset + left, offset + right));
    int cur = -1;
    ASSERT_TRUE(view->GetCurPos(cur));
    EXPECT_EQ(cur, offset + left);
    QString selected;
    ASSERT_TRUE(view->GetSelText(selected));
    EXPECT_EQ(Str(selected), Str(word));
    offset += right;
  }
  EXPECT_EQ(offset, 33);
}

// From caret 2, the judge is asked with "8,13" (world at 10-15) and refuses. The result becomes
// "13,13" with the caret at 15. Searching again from 15 finds "World" at 24-29, which is "9,14".
TEST_F(FindTest, RefusedMatchLeavesTheCaretAfterItWithLeftEqualRight) {
  Load(kPassage);
  handler.judgeAnswer = "0";
  ASSERT_TRUE(view->SetCurPos(2));
  QString result;
  ASSERT_TRUE(view->FindText("world", true, result));
  EXPECT_EQ(Str(result), "13,13");
  EXPECT_TRUE(handler.Saw("JudgeRange|8,13"));
  EXPECT_EQ(Range(), std::make_pair(15, 15));
  // The caller searches again from there and finds the next one.
  handler.judgeAnswer = "1";
  ASSERT_TRUE(view->FindText("world", true, result));
  EXPECT_EQ(Str(result), "9,14");
  EXPECT_EQ(Range(), std::make_pair(24, 29));
}

// The search starts after the selection's end (9). No other "Hello" follows, so the result is
// "0,0", the judge is not asked and the selection stays.
TEST_F(FindTest, NothingFoundChangesNothingAndAsksNoJudge) {
  Load(kPassage);
  view->SetSavedRange(4, 9);
  ASSERT_TRUE(view->SetCurRangePos());
  QString result;
  ASSERT_TRUE(view->FindText("Hello", true, result));
  EXPECT_EQ(Str(result), "0,0");
  EXPECT_TRUE(handler.calls.isEmpty());
  EXPECT_EQ(Range(), std::make_pair(4, 9));
}

// From 31 the nearest earlier "world" is the capitalised one at 24-29. The next "<" before 24 is
// the mark's first character at 0-1. A further search finds nothing and leaves the selection where
// it was.
TEST_F(FindTest, FindBackTextSelectsTheLastMatchBeforeTheSelection) {
  Load(kPassage);
  ASSERT_TRUE(view->SetCurPos(31));  // inside "end"
  bool found = false;
  ASSERT_TRUE(view->FindBackText("world", found));
  EXPECT_TRUE(found);
  EXPECT_EQ(Range(), std::make_pair(24, 29));
  ASSERT_TRUE(view->FindBackText("<", found));
  EXPECT_TRUE(found);
  EXPECT_EQ(Range(), std::make_pair(0, 1));
  ASSERT_TRUE(view->FindBackText("<", found));
  EXPECT_FALSE(found);
  EXPECT_EQ(Range(), std::make_pair(0, 1));
}

// The icon inside the span takes a position and no text, so the match covers it: "ab" 0-2, then
// "<原声>" with the icon is 2-7 and "</原声>" is 9-14. With the icon after the span the match is still
// 0-5.
TEST_F(FindTest, MarkWithItsClipIconIsFoundByItsPlainText) {
  Load("ab&lt;<span class=\"LM\">原声<img name=\"audioimg_3\" src=\"a.gif\"></span>&gt;hi" +
       Mark("/原声"));
  QString result;
  ASSERT_TRUE(view->FindTextNoSel(0, "<原声>", result));
  EXPECT_EQ(Str(result), "2,7");
  ASSERT_TRUE(view->FindTextNoSel(0, "</原声>", result));
  EXPECT_EQ(Str(result), "9,14");
  // The rebuilt form, icon after the span.
  Load("&lt;<span class=\"LM\">原声</span><img name=\"audioimg_3\" src=\"a.gif\">&gt;hi");
  ASSERT_TRUE(view->FindTextNoSel(0, "<原声>", result));
  EXPECT_EQ(Str(result), "0,5");
}

// A single space in the search matches the run of a no-break space and a space: "One", the run and
// "two" are 0-8. The CR LF matches the paragraph boundary at 8: 5-14.
TEST_F(FindTest, CaseAndWhiteSpaceRunsDoNotMatter) {
  Load("<p>One&nbsp; two</p><p>three</p>");
  QString result;
  ASSERT_TRUE(view->FindTextNoSel(0, "ONE TWO", result));
  EXPECT_EQ(Str(result), "0,8");
  ASSERT_TRUE(view->FindTextNoSel(0, "two\r\nthree", result));
  EXPECT_EQ(Str(result), "5,14");
}

class PageFunctionTest : public EditorFixture {};

// The text runs from the selection's start (10). The image between the two spaces gives no text,
// hence two spaces. The paragraph boundary becomes CR LF.
TEST_F(PageFunctionTest, SelFromCurReturnsTheRestWithoutMovingTheSelection) {
  Load(kPassage);
  view->SetSavedRange(10, 12);
  ASSERT_TRUE(view->SetCurRangePos());
  QString text;
  ASSERT_TRUE(view->SelFromCur(false, text));
  EXPECT_EQ(Str(text), "world  again\r\nWorld end</美男>");
  QString html;
  ASSERT_TRUE(view->SelFromCur(true, html));
  // The clone keeps the paragraph the selection starts in.
  EXPECT_TRUE(html.startsWith("<p>world <img src=\"x.gif\"> again</p>")) << Str(html);
  EXPECT_TRUE(html.contains("<span class=\"LM\">/美男</span>")) << Str(html);
  EXPECT_EQ(Range(), std::make_pair(10, 12));
}

// Selecting 0-9 covers the mark (4) and "Hello" (5). A bare caret gives empty HTML.
TEST_F(PageFunctionTest, SelectionHtmlAndText) {
  Load(kPassage);
  view->SetSavedRange(0, 9);
  ASSERT_TRUE(view->SetCurRangePos());
  QString html;
  ASSERT_TRUE(view->GetSelHTML(html));
  EXPECT_TRUE(html.contains("&lt;<span class=\"LM\">美男</span>&gt;Hello")) << Str(html);
  QString text;
  ASSERT_TRUE(view->GetSelText(text));
  EXPECT_EQ(Str(text), "<美男>Hello");
  ASSERT_TRUE(view->SetCurPos(3));
  ASSERT_TRUE(view->GetSelHTML(html));
  EXPECT_EQ(Str(html), "");
}

// Inserted at 1, so the caret ends at 1 + 9 (the mark "<停顿:1.0秒>") + 1 (the icon) = 11. The inline
// handler is kept and written back with quoted attribute values.
TEST_F(PageFunctionTest, AddOnPosInsertsMarksAndClipIconsIntact) {
  Load("ab");
  ASSERT_TRUE(view->SetCurPos(1));
  const QString icon =
      "<img src=\"/nowhere/audio.gif\" name=\"audioimg_5\" "
      "ondblclick=window.external.iecall(\"Audio\",\"5\")>";
  ASSERT_TRUE(view->AddOnPos(Mark("停顿:1.0秒") + icon));
  const QString html = Html();
  EXPECT_TRUE(html.contains("<span class=\"LM\">停顿:1.0秒</span>")) << Str(html);
  EXPECT_TRUE(html.contains("name=\"audioimg_5\"")) << Str(html);
  EXPECT_TRUE(html.contains("ondblclick=\"window.external.iecall(&quot;Audio&quot;,&quot;5&quot;)\""))
      << Str(html);
  // The caret ends after the insertion: "a", the mark's 9 units and the icon.
  int cur = -1;
  ASSERT_TRUE(view->GetCurPos(cur));
  EXPECT_EQ(cur, 11);
  EXPECT_EQ(Str(AllText()), "a<停顿:1.0秒>b");
}

// An empty insertion deletes the selection: "bcd" (1-4) goes.
TEST_F(PageFunctionTest, AddOnPosWithEmptyTextRemovesTheSelection) {
  Load("abcdef");
  view->SetSavedRange(1, 4);
  ASSERT_TRUE(view->SetCurRangePos());
  ASSERT_TRUE(view->AddOnPos(""));
  EXPECT_EQ(Str(AllText()), "aef");
}

// The result is read straight from EditDiv's contentEditable after each switch.
TEST_F(PageFunctionTest, SetEditableSwitchesEditDiv) {
  Load("abc");
  ASSERT_TRUE(view->SetEditable(false));
  EXPECT_EQ(RunJs(view->page(), "document.getElementById('EditDiv').contentEditable").toString(),
            "false");
  ASSERT_TRUE(view->SetEditable(true));
  EXPECT_EQ(RunJs(view->page(), "document.getElementById('EditDiv').contentEditable").toString(),
            "true");
}

// Caret 24 makes GetCurRangePos save (24, 24), which is empty, so the reading text runs from the
// cursor to the end. The saved range 10-15 gives "world" as both text and HTML, and is selected
// again in the page.
TEST_F(PageFunctionTest, ReadingTextIsTheRestOrTheSavedSelection) {
  Load(kPassage);
  ASSERT_TRUE(view->SetCurPos(24));
  ASSERT_TRUE(view->GetCurRangePos());
  EXPECT_FALSE(view->HasSavedSelection());
  QString text;
  ASSERT_TRUE(view->GetReadingText(false, text));
  EXPECT_EQ(Str(text), "World end</美男>");
  view->SetSavedRange(10, 15);
  EXPECT_TRUE(view->HasSavedSelection());
  ASSERT_TRUE(view->GetReadingText(false, text));
  EXPECT_EQ(Str(text), "world");
  ASSERT_TRUE(view->GetReadingText(true, text));
  EXPECT_EQ(Str(text), "world");
  EXPECT_EQ(Range(), std::make_pair(10, 15));
}

class DocumentTest : public EditorFixture {};

// The HTML comes back character for character.
TEST_F(DocumentTest, SetThenGetKeepsTheHtml) {
  const QString html = "<p>" + Mark("女") + "Hi &amp; bye<br>line two</p>";
  ASSERT_EQ(view->SetDocumentHtml(html), 0);
  EXPECT_EQ(Str(Html()), Str(html));
}

TEST_F(DocumentTest, LoadTextFileEscapesTextAndKeepsLineEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Row {
    const char* name;
    QByteArray bytes;
    QString html;
  };
  std::string gbk;
  // The same text as GBK bytes, so the expected HTML can be written as ordinary text.
  ASSERT_TRUE(Utf8ToGbk("<美男>你好\r\n再见", gbk));
  const Row rows[] = {
      {"utf-8 with LF", "<\xE7\xBE\x8E\xE7\x94\xB7>a & b\nc\n",
       "&lt;美男&gt;a &amp; b<br>c<br>"},
      {"utf-8 with BOM and CR LF", "\xEF\xBB\xBFx\r\ny", "x<br>y"},
      {"gbk", QByteArray::fromStdString(gbk), "&lt;美男&gt;你好<br>再见"},
  };
  // Every row overwrites the same file, and each result must match that row's HTML.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = dir.filePath("t.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(row.bytes);
    file.close();
    ASSERT_TRUE(view->LoadTextFile(path));
    EXPECT_EQ(Str(Html()), Str(row.html));
  }
  // A missing file fails.
  EXPECT_FALSE(view->LoadTextFile(dir.filePath("missing.txt")));
  // A named pipe nobody writes to is refused at once instead of holding the window up.
  ASSERT_EQ(::mkfifo(dir.filePath("pipe").toLocal8Bit().constData(), 0600), 0);
  EXPECT_FALSE(view->LoadTextFile(dir.filePath("pipe")));
  // An endless device fails too, rather than being read.
  EXPECT_FALSE(view->LoadTextFile("/dev/zero"));
}

// With EditDiv gone, both calls answer 0, and the out text keeps its old value.
TEST_F(DocumentTest, MissingEditDivLeavesTheOutTextAndAnswersZero) {
  RunJs(view->page(), "document.getElementById('EditDiv').remove(); true");
  QString html = "kept";
  EXPECT_EQ(view->GetDocumentHtml(html), 0);
  EXPECT_EQ(Str(html), "kept");
  EXPECT_EQ(view->SetDocumentHtml("x"), 0);
}

}  // namespace
}  // namespace vqtts::test
