// The frame's editing commands driven through their buttons and menu items, on the real editor
// page.

#include <gtest/gtest.h>
#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "Common/file_utils.h"
#include "editor/html_text.h"
#include "editor/markup.h"
#include "editor/ui/tests/editor_test_support.h"
#include "shell/ui/tests/frame_fixture.h"
#include "support/ui/small_dialogs.h"
#include "support/ui/tests/ui_test_support.h"

namespace vqtts {
namespace {

using test::FrameTest;
using test::Q;

QString Q16(const std::u16string& text) { return QString::fromStdU16String(text); }

// Builds a mark the way the editor's HTML holds it: the angle brackets escaped as &lt; and &gt;,
// and the keyword inside a span of class LM. For example, Mark("男") gives &lt;<span
// class="LM">男</span>&gt;, and Mark("/男") gives the closing mark.
QString Mark(const QString& keyword) {
  return QStringLiteral("&lt;<span class=\"LM\">") + keyword + QStringLiteral("</span>&gt;");
}

// The leaf item of a menu (searching its submenus) whose text is caption.
QAction* Item(QMenu* menu, const QString& caption) {
  // The search is depth-first in menu order. Each action is compared before its submenu is
  // searched, so the first action in that order whose text matches is returned.
  for (QAction* action : menu->actions()) {
    if (action->text() == caption) return action;
    if (action->menu()) {
      // Only a match ends the search. A submenu without the caption lets the loop go on to the
      // next sibling action.
      if (QAction* found = Item(action->menu(), caption)) return found;
    }
  }
  // No action anywhere under menu has this caption. Callers that trigger the result directly rely
  // on the caption existing.
  return nullptr;
}

// Answers the next modal input box with text (or cancels it when text is null).
void AnswerInputBox(const QString& text, QString* shown = nullptr) {
  // The handler is registered before the command that opens the box runs, because the modal box
  // blocks until it is answered. shown is written from inside the handler, so it must outlive the
  // modal box.
  test::WhenModal([text, shown](QWidget* modal) {
    auto* box = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(box, nullptr);
    // Records the value the box offered before overwriting it. This is how the pause test checks
    // which seconds were remembered.
    if (shown) *shown = box->textValue();
    // A null QString such as QString() means cancel. Any other text is typed into the box and
    // accepted.
    if (text.isNull()) {
      box->reject();
      return;
    }
    box->setTextValue(text);
    box->accept();
  });
}

class CommandTest : public FrameTest {
 protected:
  // The document as the mark readers see it: the engine writes a space beside inserted HTML as
  // "&nbsp;", which they take as a space.
  QString Text() { return Html().replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")); }
  // Every test gets the frame, page and fake dialogs that FrameTest sets up.
  void SetUp() override {
    FrameTest::SetUp();
    if (HasFatalFailure()) return;
  }
  // One word selected in a paragraph, the document not modified.
  void SelectWord() {
    SetHtml(QStringLiteral("<p>A word B</p>"));
    Select(QStringLiteral("word"));
    // Clears the flag after SetHtml, so a later Modified() check shows that the command itself set
    // it.
    frame->SetModified(false);
  }
};


TEST_F(CommandTest, EveryMarkCommandWrapsTheSelection) {
  std::vector<std::pair<QString, std::function<void()>>> commands;
  // Takes a pointer to a TTTSFrame member, so the button is read from the frame when the command
  // runs, not when the list is built.
  auto button = [&](const char* keyword, QToolButton* TTTSFrame::*member) {
    commands.emplace_back(QString::fromUtf8(keyword),
                          [this, member] { QTest::mouseClick(frame.get()->*member, Qt::LeftButton); });
  };
  // The action is looked up once, while the list is built. A failed ASSERT inside this lambda
  // leaves only the lambda, so a missing caption is reported, its command is never added, and the
  // count check then fails too.
  auto item = [&](const char* keyword, QMenu* menu, const char* caption) {
    QAction* action = Item(menu, QString::fromUtf8(caption));
    ASSERT_NE(action, nullptr) << caption;
    commands.emplace_back(QString::fromUtf8(keyword), [action] { action->trigger(); });
  };
  button("男", &TTTSFrame::MaleBtn);
  button("女", &TTTSFrame::FemaleBtn);
  item("美男", frame->MaleMenu, "美语 男声");
  item("中男", frame->MaleMenu, "中文 男声");
  item("美女", frame->FemaleMenu, "美语 女声");
  item("中女", frame->FemaleMenu, "中文 女声");
  item("试题", frame->QueMarkMenu, "试题(&Q)");
  item("答案", frame->QueMarkMenu, "答案(&K)");
  // Each mark keyword is paired with its menu caption. They differ only where the caption carries
  // an accelerator such as (&N).
  const std::pair<const char*, const char*> special[] = {
      {"注释", "注释"},         {"拼读", "拼读"},     {"名词", "名词(&N)"},
      {"动词", "动词(&V)"},     {"修饰词", "修饰词(&M)"}, {"感叹词", "感叹词(&I)"},
      {"整数", "整数(&I)"},     {"数字", "数字(&N)"}, {"分数", "分数(&F)"},
      {"小数", "小数(&D)"},     {"月日年", "月日年"}, {"日月年", "日月年"},
      {"年月日", "年月日"},     {"时间", "时间"},     {"年月", "年月"},
      {"月年", "月年"},         {"日月", "日月"},     {"月日", "月日"},
      {"年", "年"}};
  for (const auto& [keyword, caption] : special) item(keyword, frame->SpecialMarkMenu, caption);
  // The list holds 2 buttons, 6 voice and question items, and the 19 special marks: 2 + 6 + 19 =
  // 27.
  ASSERT_EQ(commands.size(), 27u);

  // Each command runs on a freshly reset paragraph. The opening mark must sit directly before word
  // and the closing mark directly after it, with the spaces left outside both.
  for (const auto& [keyword, run] : commands) {
    SelectWord();
    run();
    EXPECT_EQ(Text(), QStringLiteral("<p>A ") + Mark(keyword) + QStringLiteral("word") +
                          Mark(QStringLiteral("/") + keyword) + QStringLiteral(" B</p>"))
        << keyword.toStdString();
    EXPECT_TRUE(frame->Modified()) << keyword.toStdString();
  }
  // Joins any messages so that a failure shows which dialogs appeared.
  EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(CommandTest, EdgeBreaksAndSpacesStayOutsideTheMark) {
  // Hello and the line break after it, chosen for the American male voice.
  SetHtml(QStringLiteral("<p>Hello<br>World</p>"));
  Select(QStringLiteral("Hello"), 1);
  Item(frame->MaleMenu, QStringLiteral("美语 男声"))->trigger();
  const QString html = Html();
  // The closing mark is written before the <br>, so the line break stays outside the marked text.
  EXPECT_TRUE(html.contains(Mark(QStringLiteral("美男")) + QStringLiteral("Hello") +
                            Mark(QStringLiteral("/美男")) + QStringLiteral("<br>")))
      << html.toStdString();
  // HtmlToText turns the escaped marks into plain <美男> tags and the <br> into \r\n.
  EXPECT_EQ(Q16(HtmlToText(html.toStdU16String())), QStringLiteral("<美男>Hello</美男>\r\nWorld"));

  // Across a paragraph end, for a question: the closing mark before the paragraph's end.
  SetHtml(QStringLiteral("<p>first line</p><p>second</p>"));
  Select(QStringLiteral("line"), 1);
  Item(frame->QueMarkMenu, QStringLiteral("试题(&Q)"))->trigger();
  // As text, the paragraph boundary leaves nothing between the closing mark and "second".
  EXPECT_EQ(Q16(HtmlToText(Html().toStdU16String())), QStringLiteral("first <试题>line</试题>second"));
}

TEST_F(CommandTest, MarksNeedASelection) {
  SetHtml(QStringLiteral("<p>nothing chosen</p>"));
  frame->SetModified(false);
  QTest::mouseClick(frame->FemaleBtn, Qt::LeftButton);
  // The command shows exactly one message and leaves the document as it was.
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("请先选中需要标记的部分！")});
  EXPECT_EQ(Html(), QStringLiteral("<p>nothing chosen</p>"));
  // The original-sound clip is made first and stays, unused.
  dialogs.messages.clear();
  QTest::mouseClick(frame->AudioBtn, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("请先选中需要标记的部分！")});
  // The clip for original sound exists even though no mark was placed.
  EXPECT_NE(frame->Resources().FindResource(1), nullptr);
  EXPECT_EQ(Html(), QStringLiteral("<p>nothing chosen</p>"));
}

TEST_F(CommandTest, PausePromptTakesSecondsAndRemembersThem) {
  // Nothing selected: the mark alone at the cursor; 1.0 offered the first time.
  SetHtml(QStringLiteral("<p>AB</p>"));
  ASSERT_TRUE(frame->IE->SetCurPos(1));
  frame->SetModified(false);
  QString shown;
  AnswerInputBox(QStringLiteral("2.5"), &shown);
  QTest::mouseClick(frame->SilenceBtn, Qt::LeftButton);
  // 1.0 is the default the first time the prompt is shown.
  EXPECT_EQ(shown, QStringLiteral("1.0"));
  // Seconds are written with one decimal, so 2.5 becomes 停顿:2.5秒, placed at cursor position 1
  // between A and B.
  EXPECT_EQ(Text(), QStringLiteral("<p>A") + Mark(QStringLiteral("停顿:2.5秒")) + QStringLiteral("B</p>"));
  EXPECT_TRUE(frame->Modified());
  EXPECT_FLOAT_EQ(frame->LastPauseSeconds(), 2.5f);

  // With a selection the mark goes in front of it, and the text stays.
  SelectWord();
  // The answer is trimmed and parsed, so " 3 " gives 3, which the mark shows as 3.0.
  AnswerInputBox(QStringLiteral(" 3 "), &shown);
  frame->SilenceBtnClick();
  // The default offered is the last accepted value, 2.5, not 1.0.
  EXPECT_EQ(shown, QStringLiteral("2.5"));
  EXPECT_EQ(Text(), QStringLiteral("<p>A ") + Mark(QStringLiteral("停顿:3.0秒")) + QStringLiteral("word B</p>"));

  // Not a number: a pause of 0.0, which is offered next.
  SetHtml(QStringLiteral("<p>x</p>"));
  // A non-number and "inf" both become 0.0, yet each still inserts a mark.
  for (const QString& wrong : {QStringLiteral("abc"), QStringLiteral("inf")}) {
    AnswerInputBox(wrong);
    frame->SilenceBtnClick();
    EXPECT_FLOAT_EQ(frame->LastPauseSeconds(), 0.0f) << wrong.toStdString();
  }
  // There are two marks of 0.0, one for each wrong answer in the loop.
  EXPECT_EQ(Html().count(QStringLiteral("停顿:0.0秒")), 2);
  AnswerInputBox(QString(), &shown);  // cancelled: nothing
  frame->SilenceBtnClick();
  // 0.0 is offered next, because a rejected answer is remembered as 0.0.
  EXPECT_EQ(shown, QStringLiteral("0.0"));
  // Cancelling adds no mark, so the count stays at 2.
  EXPECT_EQ(Html().count(QStringLiteral("停顿")), 2);
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(CommandTest, RepeatDialogGivesTimesAndPrompt) {
  // Registers a handler that fills the times and prompt fields, then presses OK, or rejects the
  // dialog when ok is false.
  auto answer = [](const QString& times, const QString& prompt, bool ok = true) {
    test::WhenModal([times, prompt, ok](QWidget* modal) {
      ASSERT_EQ(modal, VQTTSRepeatfrm());
      VQTTSRepeatfrm()->TimesEdit->setText(times);
      VQTTSRepeatfrm()->PromptEdit->setText(prompt);
      if (ok)
        QTest::mouseClick(VQTTSRepeatfrm()->OkBtn, Qt::LeftButton);
      else
        VQTTSRepeatfrm()->reject();
    });
  };
  SelectWord();
  answer(QStringLiteral("2"), QStringLiteral("Listen again."));
  QTest::mouseClick(frame->RepeatBtn, Qt::LeftButton);
  // The mark reads 重复:N 提示="prompt" before the selection, and /重复 comes after it.
  EXPECT_EQ(Text(), QStringLiteral("<p>A ") + Mark(QStringLiteral("重复:2 提示=\"Listen again.\"")) +
                        QStringLiteral("word") + Mark(QStringLiteral("/重复")) + QStringLiteral(" B</p>"));
  EXPECT_TRUE(frame->Modified());

  // Times that are not a number count 0.
  SelectWord();
  // Times that are not a number are stored as 0.
  answer(QStringLiteral("x"), QStringLiteral("再听一遍"));
  frame->RepeatBtnClick();
  EXPECT_TRUE(Text().contains(Mark(QStringLiteral("重复:0 提示=\"再听一遍\""))));

  // The prompt is text: markup characters stay characters, and a double quote cannot end the
  // prompt early. The mark reader gets the prompt back.
  SelectWord();
  answer(QStringLiteral("1"), QStringLiteral("<b>A & B</b> say \"hi\""));
  frame->RepeatBtnClick();
  const std::u16string html = Html().toStdU16String();
  // at is set one past the first &lt;, which is the position this test hands to ExtractMark.
  std::size_t at = html.find(u"&lt;") + 1;
  const std::u16string mark = ExtractMark(html, at);
  // In the prompt, <, > and & are stored as entities, and double quotes become single quotes, so
  // the quoted prompt cannot close early.
  EXPECT_EQ(Q16(RepeatPrompt(mark)), QStringLiteral("&lt;b&gt;A &amp; B&lt;/b&gt; say 'hi'"));
  EXPECT_EQ(RepeatCount(mark), 1);
  // The prompt's <b> never becomes a real element in the page.
  EXPECT_EQ(Html().count(QStringLiteral("<b>")), 0);

  // Nothing selected, and a cancelled dialog.
  SetHtml(QStringLiteral("<p>plain</p>"));
  answer(QStringLiteral("1"), QStringLiteral("p"));
  frame->RepeatBtnClick();
  // Without a selection, the user is told and nothing is inserted.
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("请先选中需要标记的部分！")});
  SelectWord();
  answer(QStringLiteral("1"), QStringLiteral("p"), false);
  frame->RepeatBtnClick();
  // A rejected dialog leaves the paragraph exactly as SelectWord set it.
  EXPECT_EQ(Html(), QStringLiteral("<p>A word B</p>"));
}

TEST_F(CommandTest, MusicGoesInAtTheCursorWithANewClip) {
  SetHtml(QStringLiteral("<p>AB</p>"));
  ASSERT_TRUE(frame->IE->SetCurPos(1));
  frame->SetModified(false);
  QTest::mouseClick(frame->MusicBtn, Qt::LeftButton);
  const ResLink_Struct* clip = frame->Resources().FindResource(1);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->Data.empty());
  // A new music clip is empty and encoded as kClipPcm until a sound is chosen for it.
  EXPECT_EQ(clip->EncodeName, kClipPcm);
  const QString html = Html();
  // The icon is the data folder's SysRes/music.gif, named musicimg_ followed by the clip number,
  // and it is inserted at cursor position 1.
  EXPECT_TRUE(html.startsWith(QStringLiteral("<p>A<img src=\"") + data +
                              QStringLiteral("SysRes/music.gif\" name=\"musicimg_1\"")))
      << html.toStdString();
  EXPECT_TRUE(html.endsWith(QStringLiteral(">B</p>"))) << html.toStdString();
  EXPECT_TRUE(frame->Modified());

  // With a selection: in front of it, the selection stays.
  SelectWord();
  frame->MusicBtnClick();
  // The second clip is numbered 2, because clip numbers count up within the document.
  EXPECT_TRUE(Text().contains(QStringLiteral("name=\"musicimg_2\"")));
  EXPECT_TRUE(Text().contains(QStringLiteral(">word B</p>")));
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(CommandTest, OriginalSoundMarksTheSelectionWithANewClip) {
  SelectWord();
  QTest::mouseClick(frame->AudioBtn, Qt::LeftButton);
  ASSERT_NE(frame->Resources().FindResource(1), nullptr);
  const std::u16string html = Html().toStdU16String();
  std::size_t at = html.find(u"&lt;") + 1;
  const std::u16string mark = ExtractMark(html, at);
  // The opening mark carries the clip icon inside it, directly after the keyword.
  EXPECT_TRUE(mark.starts_with(u"<原声<img ")) << WideToUtf8(mark);
  // With a predicate that accepts only id 1, ClipNumber finds clip 1 in the mark.
  EXPECT_EQ(ClipNumber(mark, [](std::int32_t id) { return id == 1; }), 1);
  // HtmlToText drops the icon, leaving only the keyword tags around word.
  EXPECT_EQ(Q16(HtmlToText(html)), QStringLiteral("A <原声>word</原声> B"));
}

TEST_F(CommandTest, DoubleClickingAClipIconCallsTheHost) {
  // Music at the cursor (the engine drops the icon's own double-click attribute there; the page
  // answers for it) and an original-sound mark around a word (the icon keeps it).
  SetHtml(QStringLiteral("<p>A word B</p>"));
  ASSERT_TRUE(frame->IE->SetCurPos(1));
  frame->MusicBtnClick();
  Select(QStringLiteral("word"));
  frame->AudioBtnClick();
  // Icons are named by kind plus the clip number: the music clip was made first and got 1, and the
  // original-sound clip got 2.
  for (const char* icon : {"musicimg_1", "audioimg_2"}) {
    test::RunJs(frame->IE->page(),
                QStringLiteral("document.getElementsByName('%1')[0].dispatchEvent("
                               "new MouseEvent('dblclick', {bubbles: true}))")
                    .arg(QLatin1String(icon)));
  }
  // Waits, because the events go through the page and reach the host later.
  EXPECT_TRUE(test::WaitUntil([&] {
    const QString log = frame->DebugMemo->toPlainText();
    return log.contains(QStringLiteral("Music 1")) && log.contains(QStringLiteral("Audio 2"));
  })) << frame->DebugMemo->toPlainText().toStdString();
  // One call per double-click, whichever way the icon answers.
  EXPECT_EQ(frame->DebugMemo->toPlainText().count(QStringLiteral("no clip editor")), 2);
}

TEST_F(CommandTest, PicturesComeInThroughTheContainer) {
  SetHtml(QStringLiteral("<p>AB</p>"));
  ASSERT_TRUE(frame->IE->SetCurPos(1));
  // Each case gives the file to write, the Qt format it is written in, and the EncodeName expected
  // for the resource.
  struct Case {
    const char* file;
    const char* format;
    std::string_view kind;
  } cases[] = {{"photo.BMP", "BMP", kPictureBmp},
               {"photo.gif", "GIF", kPictureGif},
               {"photo.jpeg", "JPEG", kPictureJpg},
               {"photo.Jpg", "JPEG", kPictureJpg}};
  // Tracks the expected resource number: each successful insert takes the next number, starting at
  // 1.
  int id = 0;
  for (const Case& c : cases) {
    const QString path = Q(documents.Path(c.file));
    if (QByteArray(c.format) == "GIF") {
      // Qt writes no GIF: the smallest one by hand.
      static const char kGif[] =
          "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00"
          "\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;";
      // sizeof counts the literal's terminating zero, so 1 is subtracted to write only the image
      // bytes.
      ASSERT_TRUE(WriteWholeFile(std::string_view(kGif, sizeof kGif - 1), path.toStdString()));
    } else {
      QImage image(6, 4, QImage::Format_RGB32);
      image.fill(Qt::darkGreen);
      ASSERT_TRUE(image.save(path, c.format)) << c.file;
    }
    // Reads the file back so the stored resource can be compared byte for byte.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // This path answers the next open-file dialog.
    dialogs.files = {path};
    QTest::mouseClick(frame->InsertImgBtn, Qt::LeftButton);
    ++id;
    const ResLink_Struct* picture = frame->Resources().FindResource(id);
    ASSERT_NE(picture, nullptr) << c.file;
    EXPECT_EQ(picture->EncodeName, c.kind) << c.file;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(picture->Data.data()),
                         static_cast<qsizetype>(picture->Data.size())),
              bytes);
    // The icon name is the first three characters of the kind in lower case, then img_ and the
    // resource number.
    const QString name = QString::fromUtf8(c.kind.data(), 3).toLower() + QStringLiteral("img_") +
                         QString::number(id);
    EXPECT_TRUE(Html().contains(QStringLiteral("name=\"") + name + QLatin1Char('"')))
        << Html().toStdString();
    // The scratch file it shows is the container's, removed with it.
    ASSERT_EQ(frame->Resources().ScratchFiles().size(), static_cast<std::size_t>(id));
    const QString scratch = Q(frame->Resources().ScratchFiles().back());
    EXPECT_TRUE(scratch.startsWith(frame->TempPath()));
    // The scratch file takes the first three characters of the kind as its extension.
    EXPECT_TRUE(scratch.endsWith(QLatin1Char('.') + QString::fromUtf8(c.kind.data(), 3)));
    EXPECT_TRUE(Html().contains(scratch));
  }
  EXPECT_EQ(dialogs.fileRequests.back().Filter,
            QtFileFilter(kPictureFilter));
  EXPECT_TRUE(dialogs.messages.isEmpty());

  // A file that cannot be read: told, and nothing added.
  for (const QString& unreadable : {Q(documents.Path("missing.bmp")), Q(documents.Path(""))}) {
    dialogs.files = {unreadable};
    frame->InsertImgBtnClick();
  }
  // Each unreadable path gives one read-failure message and adds no resource.
  EXPECT_EQ(dialogs.messages, QStringList({kFileReadFailed, kFileReadFailed}));
  EXPECT_EQ(frame->Resources().Resources().Count(), id);
  // Cancelled: nothing.
  frame->InsertImgBtnClick();
  EXPECT_EQ(frame->Resources().Resources().Count(), id);

  // The list is copied before the frame is destroyed, because the container goes with the frame.
  const std::vector<std::string> scratch = frame->Resources().ScratchFiles();
  frame.reset();
  // Destroying the frame deletes every scratch file its container made.
  for (const std::string& file : scratch) EXPECT_FALSE(FileExists(file)) << file;
}

TEST_F(CommandTest, WithoutAnInsertionPointTheUserIsTold) {
  // The editor locked and nothing chosen in it: there is nowhere to put the music.
  SetHtml(QStringLiteral("<p>AB</p>"));
  // The editor is locked so that the script can remove every selection and the focus.
  ASSERT_TRUE(frame->IE->SetEditable(false));
  test::RunJs(frame->IE->page(),
              QStringLiteral("window.getSelection().removeAllRanges();document.activeElement.blur();1"));
  frame->SetModified(false);
  frame->MusicBtnClick();
  EXPECT_EQ(dialogs.messages, QStringList{kPlaceCursorFirst});
  EXPECT_EQ(Html(), QStringLiteral("<p>AB</p>"));
  EXPECT_TRUE(frame->Modified());
}

TEST_F(CommandTest, StylesUndoAndRedoFromThePopupMenu) {
  struct StyleCase {
    QAction* item;
    const char* open;
  } cases[] = {{frame->BoldItem, "<b>"},
               {frame->ItalicItem, "<i>"},
               {frame->UnderlineItem, "<u>"},
               {frame->FontSizeItems[0], "<font size=\"1\">"},
               {frame->FontSizeItems[4], "<font size=\"5\">"}};
  for (const StyleCase& c : cases) {
    SelectWord();
    c.item->trigger();
    EXPECT_TRUE(Html().contains(QString::fromUtf8(c.open) + QStringLiteral("word</")))
        << c.open << " " << Html().toStdString();
    EXPECT_TRUE(frame->Modified());
    // Remove style takes it off again.
    Select(QStringLiteral("word"));
    frame->RemoveStyleItem->trigger();
    // Remove style restores the plain paragraph for every one of these styles.
    EXPECT_EQ(Text(), QStringLiteral("<p>A word B</p>")) << c.open;
  }

  // Marks in the selection stay marks.
  SetHtml(QStringLiteral("<p>") + Mark(QStringLiteral("男")) + QStringLiteral("<b>bold</b>") +
          Mark(QStringLiteral("/男")) + QStringLiteral("</p>"));
  // The saved range runs from 0 to an end far past any text, so the whole document is taken, and
  // SetCurRangePos applies it.
  frame->IE->SetSavedRange(0, 1 << 20);
  ASSERT_TRUE(frame->IE->SetCurRangePos());
  frame->RemoveStyleItem->trigger();
  // The bold is removed, but the span around each mark keyword stays.
  EXPECT_EQ(Html(), QStringLiteral("<p>") + Mark(QStringLiteral("男")) + QStringLiteral("bold") +
                        Mark(QStringLiteral("/男")) + QStringLiteral("</p>"));

  // Colours as #RRGGBB from the colour dialog; cancelling it changes nothing.
  auto pick = [](const QColor& color) {
    test::WhenModal([color](QWidget* modal) {
      auto* dialog = qobject_cast<QColorDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      if (!color.isValid()) {
        dialog->reject();
        return;
      }
      dialog->setCurrentColor(color);
      dialog->accept();
    });
  };
  SelectWord();
  pick(QColor(0x12, 0xAB, 0xEF));
  frame->FontColorItem->trigger();
  // The text colour is written as a lower-case #rrggbb attribute on a font element.
  EXPECT_TRUE(Html().contains(QStringLiteral("<font color=\"#12abef\">word</font>")))
      << Html().toStdString();
  SelectWord();
  pick(QColor(0xFF, 0xEE, 0x00));
  frame->BackColorItem->trigger();
  // The background colour comes out as an rgb() style, not as #rrggbb.
  EXPECT_TRUE(Html().contains(QStringLiteral("background-color: rgb(255, 238, 0)")))
      << Html().toStdString();
  SelectWord();
  pick(QColor());
  frame->FontColorItem->trigger();
  EXPECT_EQ(Html(), QStringLiteral("<p>A word B</p>"));

  // Undo takes the last edit back, redo brings it again.
  SelectWord();
  frame->BoldItem->trigger();
  ASSERT_TRUE(Html().contains(QStringLiteral("<b>word</b>")));
  // The flag is cleared so that the next check shows undo setting it again.
  frame->SetModified(false);
  frame->UndoItem->trigger();
  EXPECT_EQ(Html(), QStringLiteral("<p>A word B</p>"));
  EXPECT_TRUE(frame->Modified());
  frame->RedoItem->trigger();
  EXPECT_TRUE(Html().contains(QStringLiteral("<b>word</b>")));
  // A mark command is undone the same way.
  SelectWord();
  frame->MaleBtnClick();
  // Undo takes back the whole mark insertion in one step.
  frame->UndoItem->trigger();
  EXPECT_EQ(Text(), QStringLiteral("<p>A word B</p>"));
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(CommandTest, NewStartsASecondCopyBesideThisWindow) {
  frame->SetProgramPath(QStringLiteral("/opt/vqtts/VQTTS"));
  frame->move(120, 45);
  frame->NewBtnClick();
  const QPoint at = frame->window()->pos();
  // The second copy is started with the program path and -n followed by this window's x and y
  // position.
  EXPECT_EQ(started, QStringList{QStringLiteral("/opt/vqtts/VQTTS -n%1,%2").arg(at.x()).arg(at.y())});
}

TEST_F(CommandTest, HelpOpensTheDocumentInTheProgramFolderWhenThere) {
  const QString folder = Q(documents.Path("program"));
  QDir().mkpath(folder);
  frame->SetProgramFolder(folder);
  QTest::mouseClick(frame->HelpBtn, Qt::LeftButton);
  // Without the help file in the program folder, nothing is opened.
  EXPECT_TRUE(opened.isEmpty());
  const QString help = folder + QLatin1Char('/') + kHelpDocumentName;
  ASSERT_TRUE(WriteWholeFile("doc", help.toStdString()));
  QTest::mouseClick(frame->HelpBtn, Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{help});
  // The one the build puts in the program folder.
  EXPECT_TRUE(QFileInfo(QStringLiteral(VQTTS_PROGRAM_DIR "/") + kHelpDocumentName).isFile());
}

TEST_F(CommandTest, ClearEmptiesTheDocumentAfterAsking) {
  SetHtml(QStringLiteral("<p>mine</p>"));
  frame->SetModified(true);
  // Cancel at the save question keeps the document.
  dialogs.answers = {TMessageAnswer::Cancel};
  QTest::mouseClick(frame->ClearBtn, Qt::LeftButton);
  EXPECT_EQ(Html(), QStringLiteral("<p>mine</p>"));
  // No means do not save, and the document is then emptied and left unmodified.
  dialogs.answers = {TMessageAnswer::No};
  QTest::mouseClick(frame->ClearBtn, Qt::LeftButton);
  EXPECT_EQ(Html(), QString());
  EXPECT_FALSE(frame->Modified());
  // The save question was asked both times.
  EXPECT_EQ(dialogs.messages.count(QStringLiteral("是否保存修改过的文档？")), 2);
}

TEST_F(CommandTest, DialogueRecognitionOnTheDocument) {
  SetHtml(QStringLiteral("<p>M: Where are you going?<br>W: To the library.</p>"
                         "<p>Q: What does the woman mean?</p><p>Tom: hello</p>"));
  frame->SetModified(false);
  frame->MWItem->trigger();
  // "M:" becomes a male mark and "W:" a female mark, each covering the rest of the turn. The key
  // is dropped but the space after it stays inside the mark. "Q:" becomes "Question,", and "Tom:"
  // is not a key, so it stays as written.
  EXPECT_EQ(Html(), QStringLiteral("<p>") + Mark(QStringLiteral("男")) +
                        QStringLiteral(" Where are you going?") + Mark(QStringLiteral("/男")) +
                        QStringLiteral("<br>") + Mark(QStringLiteral("女")) +
                        QStringLiteral(" To the library.") + Mark(QStringLiteral("/女")) +
                        QStringLiteral("</p><p>Question, What does the woman mean?</p>"
                                       "<p>Tom: hello</p>"));
  EXPECT_TRUE(frame->Modified());

  // Two turns on one line: the first ends where the second key stands.
  SetHtml(QStringLiteral("<p>W: Do you want some tea? M: Yes, please.</p>"));
  frame->MWItem->trigger();
  // The first turn keeps its trailing space inside the female mark, and the male mark follows with
  // nothing between them.
  EXPECT_EQ(Html(), QStringLiteral("<p>") + Mark(QStringLiteral("女")) +
                        QStringLiteral(" Do you want some tea? ") + Mark(QStringLiteral("/女")) +
                        Mark(QStringLiteral("男")) + QStringLiteral(" Yes, please.") +
                        Mark(QStringLiteral("/男")) + QStringLiteral("</p>"));

  // A document without any key is left alone, and not marked modified.
  SetHtml(QStringLiteral("<p>No speakers here.</p>"));
  frame->SetModified(false);
  frame->MWRecognizeClick();
  EXPECT_EQ(Html(), QStringLiteral("<p>No speakers here.</p>"));
  // When nothing is recognised, the modified flag is not set.
  EXPECT_FALSE(frame->Modified());
}

}  // namespace
}  // namespace vqtts
