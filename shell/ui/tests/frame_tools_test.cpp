// The frame's tools driven through their button and menu items: the test paper and the clip
// compression, with real files, LibreOffice and the MP3 codec.

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "Common/file_utils.h"
#include "shell/ui/tests/codec_environment.h"
#include "editor/word_convert.h"
#include "shell/ui/tests/frame_fixture.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {
namespace {

using test::FrameTest;
using test::Q;

QString Mark(const QString& keyword) {
  // Builds a mark as the editor shows it, with escaped angle brackets around a span of class LM;
  // for example, Mark("x") gives "&lt;<span class="LM">x</span>&gt;".
  return QStringLiteral("&lt;<span class=\"LM\">") + keyword + QStringLiteral("</span>&gt;");
}

QString Utf16File(const QString& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path.toStdString(), bytes)) << path.toStdString();
  // Only a file that starts with the FF FE byte order mark is read, as little-endian UTF-16; any
  // other file gives an empty string.
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return QString();
  // The bytes are reinterpreted directly as char16_t, so this relies on a little-endian host; an
  // odd trailing byte is dropped by the division.
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                            static_cast<qsizetype>((bytes.size() - 2) / 2));
}

// The three sections of an exported web page; all empty when a heading is missing.
struct PaperParts {
  QString Paper, Answers, Script;
};
PaperParts SplitPaper(const QString& page) {
  const qsizetype paper = page.indexOf(QStringLiteral("【试卷】"));
  const qsizetype answers = page.indexOf(QStringLiteral("【参考答案】"));
  const qsizetype script = page.indexOf(QStringLiteral("【听力脚本】"));
  // The three headings must appear in that order, and the paper heading must not be at position 0;
  // otherwise all three parts are empty.
  if (paper <= 0 || answers <= paper || script <= answers) return {};
  return {page.mid(paper, answers - paper), page.mid(answers, script - answers), page.mid(script)};
}

class PaperTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // After a fatal failure the frame may not have its page loaded, so the document is not set.
    if (HasFatalFailure()) return;
    // Text outside marks, a question with a clip icon, an answer, a spoken passage.
    clip = AddClip({1, 0, 2, 0});
    // The spoken passage's mark holds the clip icon, which the exported page must leave out.
    SetHtml(QStringLiteral("<p>Part One</p><p>") + Mark(QStringLiteral("试题")) +
            QStringLiteral("1. Where is he going?") + Mark(QStringLiteral("/试题")) +
            QStringLiteral("</p><p>") + Mark(QStringLiteral("答案")) + QStringLiteral("B") +
            Mark(QStringLiteral("/答案")) + QStringLiteral("</p><p>") +
            Mark(QStringLiteral("原声") + ClipIcon(clip)) + QStringLiteral("To the park.") +
            Mark(QStringLiteral("/原声")) + QStringLiteral("</p>"));
  }
  int clip = 0;
};

TEST_F(PaperTest, WebPageWithItsCompanionFolderAndTheFolderShown) {
  // The current file name decides the name the save dialog suggests.
  frame->SetCurrentFileName(Q(documents.Path("unit 1.vqtts")));
  const QString target = Q(documents.Path("unit 1.htm"));
  // The dialog is answered with a .htm path even though it suggests .doc, which selects the
  // web-page export.
  dialogs.files = {target};
  QTest::mouseClick(frame->PaperExport, Qt::LeftButton);

  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].Kind, FileDialogRequest_Struct::TKind::Save);
  EXPECT_EQ(dialogs.fileRequests[0].Path, Q(documents.Path("unit 1.doc")));
  EXPECT_EQ(dialogs.fileRequests[0].Filter, QStringLiteral("*.doc (*.doc);;*.htm (*.htm)"));
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("已输出成网页格式，可用WORD打开！")});
  // The desktop is asked to open the target's folder, given as a cleaned path with no trailing
  // slash.
  EXPECT_EQ(opened, QStringList{QDir::cleanPath(Q(documents.Path("")))});

  const QString page = Utf16File(target);
  const auto [paperPart, answerPart, scriptPart] = SplitPaper(page);
  ASSERT_FALSE(paperPart.isEmpty()) << page.toStdString();
  EXPECT_TRUE(paperPart.contains(QStringLiteral("Part One")));
  EXPECT_TRUE(paperPart.contains(QStringLiteral("<P class=MsoNormal>1. Where is he going?</P>")));
  EXPECT_FALSE(paperPart.contains(QStringLiteral("To the park.")));
  // The answer is followed by a non-breaking space in the exported page.
  EXPECT_TRUE(answerPart.contains(QStringLiteral("B&nbsp;")));
  EXPECT_TRUE(scriptPart.contains(QStringLiteral("&lt;原声&gt;To the park.&lt;/原声&gt;")))
      << scriptPart.toStdString();
  EXPECT_FALSE(page.contains(QStringLiteral("audioimg_")));  // the clip icon is not printed
  // The web page gets a companion folder named after it, which holds header.htm.
  EXPECT_TRUE(QFileInfo(Q(documents.Path("unit 1.files/header.htm"))).isFile());
  // Exporting does not mark the document modified.
  EXPECT_FALSE(frame->Modified());
}

TEST_F(PaperTest, WordDocumentThroughLibreOffice) {
  if (!OfficeAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
  // Shown so that the diagnostic view gets the export's text, which is checked below.
  frame->DebugMemo->show();
  const QString target = Q(documents.Path("paper.doc"));
  dialogs.files = {target};
  frame->PaperExportClick();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("输出WORD文档成功！")});
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(target.toStdString(), bytes));
  // A Word 97 document is a compound file.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4));
  EXPECT_EQ(opened, QStringList{QDir::cleanPath(Q(documents.Path("")))});
  // The diagnostic view shows the three sections.
  const QString memo = frame->DebugMemo->toPlainText();
  for (const char* line : {"QUESTION", "KEY", "SCRIPT"})
    EXPECT_TRUE(memo.contains(QString::fromLatin1(line))) << memo.toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral("1. Where is he going?")));
}

TEST_F(PaperTest, ATargetInUseIsReportedAndKept) {
  const std::string target = documents.Path("open elsewhere.htm");
  // A running copy of a program cannot be opened for writing, so the export cannot replace this
  // file.
  test::TBusyFile busy(target);
  ASSERT_TRUE(busy.Busy());
  const std::string before = busy.Bytes();
  dialogs.files = {Q(target)};
  frame->PaperExportClick();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("导出文件是否正被其它程序所占用?")});
  // The file keeps its bytes, and the folder is not opened.
  EXPECT_EQ(busy.Bytes(), before);
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PaperTest, MissingTemplateAndCancelledDialog) {
  // No answer is queued, so the file dialog counts as cancelled.
  frame->PaperExportClick();  // cancelled: nothing at all
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(opened.isEmpty());

  // With the header template gone, the export stops before the target file is created.
  QFile::remove(data + QStringLiteral("SysRes/WordGenHead.txt"));
  dialogs.files = {Q(documents.Path("x.htm"))};
  frame->PaperExportClick();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("资源缺失！")});
  EXPECT_FALSE(FileExists(documents.Path("x.htm")));
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FrameTest, PaperOfASampleThroughTheButton) {
  ASSERT_TRUE(frame->OpenDocument(Sample(QStringLiteral("01 短对话/车站问路.vqtts"))));
  const QString target = Q(documents.Path("车站问路.htm"));
  dialogs.files = {target};
  QTest::mouseClick(frame->PaperExport, Qt::LeftButton);
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_TRUE(dialogs.fileRequests[0].Path.endsWith(QStringLiteral("/车站问路.doc")));
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("已输出成网页格式，可用WORD打开！")});
  EXPECT_EQ(opened, QStringList{QDir::cleanPath(Q(documents.Path("")))});
  // The message window is hidden when the export is done.
  EXPECT_FALSE(Messagefrm()->isVisible());

  const QString page = Utf16File(target);
  const auto [paperPart, answerPart, scriptPart] = SplitPaper(page);
  ASSERT_FALSE(paperPart.isEmpty()) << page.toStdString();
  // The questions on the paper, the spoken dialogue only in the script, the keys between.
  EXPECT_TRUE(paperPart.contains(QStringLiteral("1. Where does the man want to go?")));
  EXPECT_TRUE(paperPart.contains(QStringLiteral("2. How will the man probably get there?")));
  EXPECT_FALSE(paperPart.contains(QStringLiteral("Excuse me.")));
  EXPECT_FALSE(answerPart.contains(QStringLiteral("Excuse me.")));
  EXPECT_TRUE(answerPart.contains(QStringLiteral("B")));
  EXPECT_TRUE(scriptPart.contains(QStringLiteral("&lt;男&gt;Excuse me.")));
  EXPECT_TRUE(scriptPart.contains(QStringLiteral("&lt;停顿:3.0秒&gt;")));
}

std::vector<std::uint8_t> Tone(int samples) {
  // 16-bit little-endian samples, two bytes each, forming a square wave of amplitude 8000 whose
  // sign flips every 25 samples; for example, Tone(22050) gives 44100 bytes.
  std::vector<std::uint8_t> pcm(static_cast<std::size_t>(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * ((i / 25) % 2 ? 1 : -1));
    pcm[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    pcm[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  return pcm;
}

TEST_F(FrameTest, ClipCompressionAsksThenEncodes) {
  test::TCodecEnvironment codec(true);
  // Compression needs the codec to be ready.
  ASSERT_TRUE(codec.Ready());
  const int id = AddClip(Tone(22050));

  // No: nothing changes.
  dialogs.answers = {TMessageAnswer::No};
  // This goes through the action, while the next step calls the click handler directly.
  frame->EncodeWAVResBtn->trigger();
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0],
            QStringLiteral("该功能将内部wav音频压缩成mp3以降低文件保存大小，反复使用会显著降低音频质量"
                           "，是否继续？"));
  EXPECT_EQ(frame->Resources().FindResource(id)->EncodeName, kClipPcm);
  EXPECT_FALSE(frame->Modified());

  // Yes: the clip is MP3 now, and the document is modified.
  dialogs.messages.clear();
  dialogs.answers = {TMessageAnswer::Yes};
  frame->EncodeWAVResBtnClick();
  // Two messages: the confirmation and the completion notice.
  EXPECT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages.value(1), QStringLiteral("音频压缩完成！"));
  const ResLink_Struct* clip = frame->Resources().FindResource(id);
  EXPECT_EQ(clip->EncodeName, kClipMp3);
  // Under 22050 bytes means less than half of the 44100 PCM bytes.
  EXPECT_LT(clip->Data.size(), 22050u);
  EXPECT_TRUE(frame->Modified());
  EXPECT_FALSE(Messagefrm()->isVisible());
}

TEST_F(FrameTest, ClipCompressionWithoutTheCodecSaysWhy) {
  test::TCodecEnvironment codec(false);
  const int id = AddClip(Tone(1000));
  dialogs.answers = {TMessageAnswer::Yes};
  frame->EncodeWAVResBtnClick();
  // mid(1) skips the confirmation; the three failure messages must come in this order.
  EXPECT_EQ(dialogs.messages.mid(1),
            (QStringList{QStringLiteral("音频解码器未找到！"), QStringLiteral("音频设备尚为初始化！"),
                         QStringLiteral("解码器初始化失败！")}));
  // A failed compression leaves the clip as PCM and the document unmodified.
  EXPECT_EQ(frame->Resources().FindResource(id)->EncodeName, kClipPcm);
  EXPECT_FALSE(frame->Modified());
}

}  // namespace
}  // namespace vqtts
