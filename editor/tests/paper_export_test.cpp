/*
 * Tests the export of a listening script as a paper. SplitPaper sends each marked block to the
 * paper, answer or script section. PaperSourceHtml turns editor HTML into plain HTML with escaped
 * marks, and PaperDocumentHtml wraps the three sections in one Word-readable page. ExportPaper
 * writes that page together with a companion folder holding the header template. For a .doc target
 * it hands the page to LibreOffice and falls back to the HTML file when conversion fails. Each
 * outcome is checked through the messages a recording reporter collects and the files left on
 * disk.
 */
#include "editor/paper_export.h"

#include <filesystem>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "Common/tests/recording_reporter.h"
#include "Common/tests/temp_folder.h"
#include "editor/html_text.h"

namespace vqtts {
namespace {

// Editor form of a keyword, with a span of class LM inside escaped brackets.
std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}
// Typed form: the keyword between escaped angle brackets, with no span.
std::u16string Escaped(std::u16string_view keyword) { return u"&lt;" + std::u16string(keyword) + u"&gt;"; }
// The paragraph wrapper that the split puts around question, passage and pause blocks.
std::u16string P(std::u16string_view html) { return u"<P class=MsoNormal>" + std::u16string(html) + u"</P>"; }

std::string Narrow(std::u16string_view text) { return WideToUtf8(text); }

using test::TRecordingReporter;

TEST(PaperExport, TrimAndCollapse) {
  // Spaces, non-breaking spaces in any case, breaks and CRLF are trimmed from the chosen edges;
  // any other tag stops the trim.
  EXPECT_EQ(TrimHtmlRight(u"a b &nbsp;<BR>\r\n "), u"a b");
  EXPECT_EQ(TrimHtmlLeft(u" <br>&Nbsp;a "), u"a ");
  EXPECT_EQ(TrimHtml(u"<br> a <br>", true, true), u"a");
  EXPECT_EQ(TrimHtmlRight(u"<br><br>"), u"");
  EXPECT_EQ(TrimHtmlRight(u"a<b>"), u"a<b>");
  // Breaks with only whitespace between them become one, and a break right after "</p>" is dropped
  // with its whitespace; "&nbsp;" between words stays.
  EXPECT_EQ(CollapseBreaks(u"a<br> \r\n&nbsp;<BR><br>b</p>\r\n<br>c<br>"), u"a<br>b</p>c<br>");
  EXPECT_EQ(CollapseBreaks(u"x &nbsp; y"), u"x &nbsp; y");
}

TEST(PaperExport, SplitSendsEachBlockToItsSection) {
  const struct {
    const char* name;
    std::u16string html;
    std::u16string paper;
    std::u16string answers;
    std::u16string script;
  } cases[] = {
      {"no marks: the same text everywhere", u"Part A<br><br>Listen.", u"Part A<br>Listen.",
       u"Part A<br>Listen.", u"Part A<br>Listen."},
      {"question, answer and a spoken passage",
       u"1.<br>" + Escaped(u"试题") + u"A. yes B. no<br>" + Escaped(u"/试题") + Escaped(u"答案") +
           u"B" + Escaped(u"/答案") + Escaped(u"美男") + u"Hello." + Escaped(u"/美男") + u"<br>",
       // A break right after a paragraph is dropped.
       u"1." + P(u"A. yes B. no"), u"1.&nbsp;B&nbsp;<br>",
       u"1." + P(Escaped(u"美男") + u"Hello." + Escaped(u"/美男"))},
      {"two answers run together", Escaped(u"答案") + u"A" + Escaped(u"/答案") + Escaped(u"答案") +
                                       u"C " + Escaped(u"/答案"),
       u"", u"A&nbsp;C&nbsp;", u""},
      {"a pause goes to the script alone", u"x" + Escaped(u"停顿:2.0秒") + u"y", u"xy", u"xy",
       u"x" + P(Escaped(u"停顿:2.0秒")) + u"y"},
      {"an unclosed question takes the rest", u"a" + Escaped(u"试题") + u"b<br>c", u"a" + P(u"b<br>c"),
       u"a", u"a"},
      {"closing marks in editor form are found", u"a" + Escaped(u"试题") + u"q" + Mark(u"/试题") + u"z",
       u"a" + P(u"q") + u"z", u"az", u"az"},
  };
  for (const auto& c : cases) {
    // Questions go to the paper inside a paragraph, and answers go to the answer section, each
    // followed by "&nbsp;". Spoken blocks and pauses go to the script inside a paragraph, with
    // their escaped marks. An unclosed question runs to the end of the text.
    const TPaperSections s = SplitPaper(c.html);
    EXPECT_EQ(s.Paper, c.paper) << c.name << ": " << Narrow(s.Paper);
    EXPECT_EQ(s.Answers, c.answers) << c.name << ": " << Narrow(s.Answers);
    EXPECT_EQ(s.Script, c.script) << c.name << ": " << Narrow(s.Script);
  }
}

TEST(PaperExport, SourceHtmlDropsClipIconsAndSpans) {
  // Only id 1 has a resource.
  const HasResourceFn has = [](std::int32_t id) { return id == 1; };
  const std::u16string clip = u"<img src=\"/s/audio.gif\" name=\"audioimg_1\">";
  const std::u16string stray = u"<IMG src=\"/s/music.gif\" name=\"musicimg_9\">";
  const std::u16string picture = u"<img src=\"/t/x.Jpg\" name=\"jpgimg_1\">";
  const std::u16string html = u"<P>" + Mark(u"原声") + clip + u"t" + Mark(u"/原声") + u"</P><p>" +
                              stray + picture + u"<span style=x>s</SPAN><>e</>" + u"</p>";
  // Every paragraph tag becomes "<br>" and editor marks become escaped. The icon for id 1 is
  // dropped, while the icon for the missing id 9 and the picture stay. Span tags go but their text
  // stays, and "<>" and "</>" vanish.
  EXPECT_EQ(PaperSourceHtml(html, has), u"<br>" + Escaped(u"原声") + u"t" + Escaped(u"/原声") +
                                            u"<br><br>" + stray + picture + u"se<br>");
}

TEST(PaperExport, DocumentHasTheThreeSectionsInOrder) {
  // The head goes in as given; the three sections follow their headings in this order, with a page
  // break before the second and the third.
  const std::u16string out = PaperDocumentHtml({u"P1", u"A1", u"S1"}, u"<head></head>");
  EXPECT_EQ(out,
            u"<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"xmlns:w=\"urn:schemas-"
            u"microsoft-com:office:word\"xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n<head></head>"
            u"<body style='tab-interval:36.0pt;text-justify-trim:punctuation'><div class=Section1>"
            u"<P class=MsoNormal>【试卷】</P>P1<br clear=all style='page-break-before:always'>"
            u"<P class=MsoNormal>【参考答案】</P>A1<br clear=all style='page-break-before:always'>"
            u"<P class=MsoNormal>【听力脚本】</P>S1</div></body></html>");
}

TEST(PaperExport, ChangeFileExt) {
  // Only the last extension of the file name is replaced; a dot in a folder name does not count,
  // and an empty extension removes the old one.
  EXPECT_EQ(ChangeFileExt("/a/b.doc", ".htm"), "/a/b.htm");
  EXPECT_EQ(ChangeFileExt("/a.x/b", ".htm"), "/a.x/b.htm");
  EXPECT_EQ(ChangeFileExt("b.tar.gz", ""), "b.tar");
}

// A script with every kind of block, as the editor holds it.
std::u16string SampleScript() {
  // A heading, a question with its answer, a spoken line with Chinese text, and a pause.
  return u"<P>Section A</P><P>" + Mark(u"试题") + u"1. What does the man want?<BR>A. Tea B. Coffee" +
         Mark(u"/试题") + Mark(u"答案") + u"B" + Mark(u"/答案") + u"</P><P>" + Mark(u"男") +
         u"I'd like some coffee, please. 我要咖啡。" + Mark(u"/男") + Mark(u"停顿:3.0秒") + u"</P>";
}

class PaperFileTest : public ::testing::Test {
 protected:
  PaperFileTest() {
    // Templates come from the program's SysRes folder, and every resource lookup answers no.
    settings.SystemResourceFolder = std::string(VQTTS_PROGRAM_DIR) + "/SysRes";
    settings.ScratchFolder = temp.Path("scratch");
    settings.HasResource = [](std::int32_t) { return false; };
  }
  std::u16string ReadUtf16File(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    // The file must start with the byte-order mark for little-endian UTF-16.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string text;
    // Each following pair of bytes, low byte first, makes one code unit; an odd last byte is
    // ignored.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
  }
  test::TTempFolder temp;
  TPaperExportSettings settings;
  TRecordingReporter reporter;
};

TEST_F(PaperFileTest, HtmlTargetGetsTheDocumentAndItsCompanionFolder) {
  const std::string target = temp.Path("Unit 1.htm");
  const TPaperExportResult result = ExportPaper(SampleScript(), target, settings);
  ASSERT_TRUE(result.Ok);
  // For an HTML target the output is the target itself, and the scratch folder holds the same
  // document.
  EXPECT_EQ(result.Output, target);
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"已输出成网页格式，可用WORD打开！"});
  const std::u16string html = ReadUtf16File(target);
  EXPECT_EQ(html, ReadUtf16File(settings.ScratchFolder + "/Unit 1.htm"));
  // The head template went in with the companion folder's name.
  EXPECT_NE(html.find(u"Unit 1.files/header.htm"), kNoPos);
  // No "<MainFile>" text is left in the page.
  EXPECT_EQ(html.find(u"<MainFile>"), kNoPos);
  const std::size_t paper = html.find(u"【试卷】");
  const std::size_t answers = html.find(u"【参考答案】");
  const std::size_t script = html.find(u"【听力脚本】");
  ASSERT_TRUE(paper < answers && answers < script && script != kNoPos);
  // The paper section holds the question but not the spoken line; the script section holds the
  // spoken line with escaped marks but not the question.
  const std::u16string_view paperPart = std::u16string_view(html).substr(paper, answers - paper);
  EXPECT_NE(paperPart.find(u"1. What does the man want?"), kNoPos);
  EXPECT_EQ(paperPart.find(u"coffee, please"), kNoPos);
  const std::u16string_view scriptPart = std::u16string_view(html).substr(script);
  EXPECT_NE(scriptPart.find(u"&lt;男&gt;I'd like some coffee, please. 我要咖啡。&lt;/男&gt;"), kNoPos);
  EXPECT_EQ(scriptPart.find(u"What does the man want"), kNoPos);
  std::string header;
  // The companion folder's header is a byte-for-byte copy of the shipped xheader.txt.
  ASSERT_TRUE(ReadWholeFile(temp.Path("Unit 1.files/header.htm"), header));
  std::string shipped;
  ASSERT_TRUE(ReadWholeFile(settings.SystemResourceFolder + "/xheader.txt", shipped));
  EXPECT_EQ(header, shipped);
}

TEST_F(PaperFileTest, MissingTemplateLeavesThePreviousPaperAlone) {
  const std::string target = temp.Path("paper.htm");
  ASSERT_TRUE(WriteWholeFile("previous paper", target));
  // With the templates missing, the export fails with the missing-resource message and leaves the
  // existing target as it was.
  settings.SystemResourceFolder = temp.Path("no-such-folder");
  EXPECT_FALSE(ExportPaper(SampleScript(), target, settings).Ok);
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"资源缺失！"});
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  EXPECT_EQ(bytes, "previous paper");
}

TEST_F(PaperFileTest, UnwritableTargetIsReportedAndKept) {
  // Running as root ignores file permissions, so this check cannot run then.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
  const std::string target = temp.Path("locked.doc");
  ASSERT_TRUE(WriteWholeFile("locked", target));
  // The target is made read-only for its owner, so writing it fails.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read);
  EXPECT_FALSE(ExportPaper(SampleScript(), target, settings).Ok);
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"导出文件是否正被其它程序所占用?"});
}

TEST_F(PaperFileTest, WithoutLibreOfficeADocFallsBackToHtml) {
  // The office program does not exist.
  settings.Office.Program = temp.Path("no-soffice-here");
  const std::string target = temp.Path("test.DOC");
  ASSERT_TRUE(WriteWholeFile("old doc", target));
  const TPaperExportResult result = ExportPaper(SampleScript(), target, settings);
  ASSERT_TRUE(result.Ok);
  // A .doc target, in any case, falls back to an .htm file of the same name beside it, with its
  // own companion folder, and the old .doc stays.
  EXPECT_EQ(result.Output, temp.Path("test.htm"));
  EXPECT_EQ(reporter.messages, (std::vector<std::string>{"本电脑未正确安装Micrsoft WORD！",
                                                         "已输出成网页格式，可用WORD打开！"}));
  EXPECT_TRUE(FileExists(temp.Path("test.files/header.htm")));
  std::string old;
  ASSERT_TRUE(ReadWholeFile(target, old));
  EXPECT_EQ(old, "old doc");
}

TEST_F(PaperFileTest, LibreOfficeFailureFallsBackToHtml) {
  // A program that exists but fails like a broken office installation.
  const std::string fake = temp.Path("broken-office");
  // A script that exits with status 3.
  ASSERT_TRUE(WriteWholeFile("#!/bin/sh\nexit 3\n", fake));
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  settings.Office.Program = fake;
  const TPaperExportResult result = ExportPaper(SampleScript(), temp.Path("x.doc"), settings);
  // The conversion fails, but the export still succeeds through the HTML fallback and reports both
  // steps.
  ASSERT_TRUE(result.Ok);
  EXPECT_EQ(reporter.messages,
            (std::vector<std::string>{"WORD转化操作失败！", "已输出成网页格式，可用WORD打开！"}));
}

TEST_F(PaperFileTest, OfficeThatHangsIsStoppedAtTheTimeLimit) {
  const std::string fake = temp.Path("hanging-office");
  // Both sleeps run for 30 seconds, one in the background; with a one-second limit the call must
  // return well inside 10 seconds.
  ASSERT_TRUE(WriteWholeFile("#!/bin/sh\nsleep 30 &\nsleep 30\n", fake));
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  settings.Office.Program = fake;
  settings.Office.TimeLimitSeconds = 1;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(WordSaveAs(temp.Path("in.htm"), temp.Path("out.doc"), kWordDocumentFormat, error,
                          settings.Office));
  EXPECT_EQ(error, "WORD转化操作失败！");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // No output file is left behind after the stop.
  EXPECT_FALSE(FileExists(temp.Path("out.doc")));
}

TEST_F(PaperFileTest, LibreOfficeMakesAWordDocument) {
  // Runs only when LibreOffice is installed.
  if (!OfficeAvailable()) GTEST_SKIP() << "LibreOffice is not installed (scripts/install-deps)";
  const std::string target = temp.Path("Unit 2.doc");
  ASSERT_TRUE(WriteWholeFile("previous", target));
  const TPaperExportResult result = ExportPaper(SampleScript(), target, settings);
  ASSERT_TRUE(result.Ok) << (reporter.messages.empty() ? "" : reporter.messages.back());
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"输出WORD文档成功！"});
  std::string doc;
  ASSERT_TRUE(ReadWholeFile(target, doc));
  // A real document is more than 512 bytes.
  ASSERT_GT(doc.size(), 512u);
  EXPECT_EQ(doc.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");  // an OLE compound file

  // Read it back as text with LibreOffice: the three sections, in order, with the Chinese intact.
  const std::string text = temp.Path("text");
  // Uses a separate user profile in the temp folder; the paths are quoted because "Unit 2" has a
  // space.
  const std::string command = "soffice --headless -env:UserInstallation=file://" + temp.Path("profile") +
                              " --convert-to txt:Text --outdir '" + text + "' '" + target + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string plain;
  ASSERT_TRUE(ReadWholeFile(text + "/Unit 2.txt", plain));
  const std::size_t paper = plain.find("【试卷】");
  const std::size_t answers = plain.find("【参考答案】");
  const std::size_t script = plain.find("【听力脚本】");
  // The headings must appear in order, the question after the paper heading, and the Chinese text
  // after the script heading.
  ASSERT_TRUE(paper < answers && answers < script && script != std::string::npos) << plain;
  EXPECT_NE(plain.find("What does the man want?", paper), std::string::npos);
  EXPECT_NE(plain.find("我要咖啡", script), std::string::npos);
}

}  // namespace
}  // namespace vqtts
