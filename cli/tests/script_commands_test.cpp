/*
 * Runs the chunks, paper and mw commands of the built vqtts-cli through the shell and checks their
 * exit codes, printed text and written files. Documents are made in a temporary folder. Mark wraps
 * a keyword in escaped angle brackets around an LM span. Icon gives a clip picture whose name
 * carries a resource number. SaveDocument stores the HTML with one clip as resource 1, so only
 * Icon(1) points at real sound. Usage mistakes end with exit code 2, and unreadable or damaged
 * input ends with 1.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/settings.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"
#include "editor/html_text.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

// The keyword shows between &lt; and &gt;, so Mark(u"/原声") closes what Mark(u"原声" + Icon(1))
// opens, and an icon can sit inside the keyword span.
std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

// The number appears twice: in the name audioimg_N and in the double-click call. For Icon(9) that
// gives audioimg_9 and "9". The picture path is built from the program folder.
std::u16string Icon(int id) {
  const std::u16string n = DecimalText(id);
  return u"<img src=\"" + Utf8ToWide(std::string(VQTTS_PROGRAM_DIR)) + u"/SysRes/audio.gif\" name=\"audioimg_" +
         n + u"\" ondblclick=window.external.iecall(\"Audio\",\"" + n + u"\")>";
}

// Single quotes keep a path with a space, such as "old script.txt", as one shell word.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

class ScriptCommandsTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. The loaded phrases are thrown away, so this only stops the
  // suite when the default settings file cannot be read.
  static void SetUpTestSuite() {
    PassPhrases_Struct phrases;
    std::string error;
    ASSERT_TRUE(LoadPassPhrases(DefaultSettingsPath(), phrases, error)) << error;
  }

  // A document with one recorded clip (resource 1) inside an original-sound mark.
  std::string SaveDocument(const std::u16string& html, const std::string& name) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. The
    // first resource added must get id 1, the number Icon(1) refers to.
    TVQTTSRes document;
    auto clip = std::make_unique<ResLink_Struct>();
    clip->EncodeName = kClipPcm;
    clip->Data.assign(4410, 0);
    EXPECT_EQ(document.AddResource(std::move(clip)), 1);
    const std::string path = temp.Path(name);
    EXPECT_TRUE(document.SaveToFile(html, path)) << document.LastError;
    return path;
  }

  test::TTempFolder temp;
};

// Old text scripts use plain angle brackets. The 美男 mark becomes a VW PAUL voice element around
// each piece of speech, and the 1.5秒 pause becomes a kind -1 chunk of 1500 ms. The repeat with a
// prompt gives the block, then the untracked prompt, then the block again. The "5" on the first
// Bye. matches the zero-based place of the last Bye. The trailing line break adds no chunk.
TEST_F(ScriptCommandsTest, ChunksOfAnOldTextScript) {
  const std::string script = temp.Path("old script.txt");
  ASSERT_TRUE(WriteWholeFile("<美男>Hello, <停顿:1.5秒>Tom.</><重复:1 提示=\"Again\">Bye.</>\r\n", script));
  const CliRun run = RunCli("chunks " + Quote(script));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The backslashes stay in the raw string because the program prints quotes inside text escaped
  // as JSON.
  const std::string paul = R"(<voice required=\"Gender=male;Name=VW PAUL\">)";
  EXPECT_EQ(run.out,
            "{\"kind\":0,\"text\":\"" + paul + "Hello, </voice>\",\"pause_ms\":0,\"tracked\":1,\"repeat_starts\":\"\"}\n"
            "{\"kind\":-1,\"text\":\"\",\"pause_ms\":1500,\"tracked\":1,\"repeat_starts\":\"\"}\n"
            "{\"kind\":0,\"text\":\"" + paul + "Tom.</voice>\",\"pause_ms\":0,\"tracked\":1,\"repeat_starts\":\"\"}\n"
            "{\"kind\":0,\"text\":\"Bye.\",\"pause_ms\":0,\"tracked\":1,\"repeat_starts\":\"5\"}\n"
            "{\"kind\":0,\"text\":\"Again\",\"pause_ms\":0,\"tracked\":0,\"repeat_starts\":\"\"}\n"
            "{\"kind\":0,\"text\":\"Bye.\",\"pause_ms\":0,\"tracked\":1,\"repeat_starts\":\"\"}\n");
}

// Only the transcript inside the original-sound mark becomes a kind 1 chunk. The lone Icon(9),
// with no resource 9 and no mark, adds no chunk at all.
TEST_F(ScriptCommandsTest, ChunksOfADocumentWithAClip) {
  const std::string document = SaveDocument(
      u"<P>Listen:\t\"one\"</P>" + Mark(u"原声" + Icon(1)) + u"Good morning." + Mark(u"/原声") + Icon(9), "clip.vqtts");
  const CliRun run = RunCli("chunks " + Quote(document));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The tab and quotes of the paragraph come back JSON-escaped, which is why the expected text
  // doubles the backslashes.
  EXPECT_EQ(run.out,
            "{\"kind\":0,\"text\":\"Listen:\\t\\\"one\\\"\",\"pause_ms\":0,\"tracked\":1,\"repeat_starts\":\"\"}\n"
            "{\"kind\":1,\"text\":\"Good morning.\",\"pause_ms\":0,\"tracked\":1,\"repeat_starts\":\"\"}\n");
}

TEST_F(ScriptCommandsTest, PaperAsHtml) {
  const std::string document = SaveDocument(
      u"<P>" + Mark(u"试题") + u"1. Why?" + Mark(u"/试题") + Mark(u"答案") + u"B" + Mark(u"/答案") + u"</P>" +
          Mark(u"原声" + Icon(1)) + u"Because." + Mark(u"/原声"),
      "unit.vqtts");
  // The output folder is made beforehand, and the page's extra files go to unit.files beside it.
  const std::string out = temp.Path("paper/unit.htm");
  ASSERT_TRUE(ForceFolders(temp.Path("paper")));
  const CliRun run = RunCli("paper " + Quote(document) + " " + Quote(out));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("已输出成网页格式，可用WORD打开！"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(out), std::string::npos) << run.out;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(out, bytes));
  // FF FE is the byte order mark of UTF-16 little-endian text.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_TRUE(FileExists(temp.Path("paper/unit.files/header.htm")));
  // The clip icon is gone from the script section, the transcript stays.
  const std::string marker = std::string("a\0u\0d\0i\0o\0i\0m\0g\0", 16);
  // The marker spells audioimg in UTF-16LE. Its length of 16 is given explicitly because the
  // embedded zero bytes would end a plain C string.
  EXPECT_EQ(bytes.find(marker), std::string::npos);
}

TEST_F(ScriptCommandsTest, PaperWithoutLibreOfficeFallsBackAndSaysSo) {
  const std::string document = SaveDocument(u"text", "plain.vqtts");
  // PATH=/nonexistent leaves the converter unfindable. The command therefore ends with 1, but it
  // still writes out.htm beside the requested out.doc and prints both messages.
  const CliRun run = RunCli("paper " + Quote(document) + " " + Quote(temp.Path("out.doc")), "PATH=/nonexistent");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("本电脑未正确安装Micrsoft WORD！"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("已输出成网页格式，可用WORD打开！"), std::string::npos) << run.out;
  EXPECT_TRUE(FileExists(temp.Path("out.htm")));
  EXPECT_FALSE(FileExists(temp.Path("out.doc")));
}

// The M: and W: prefixes become 男 and 女 marks around each line. The document is saved with <BR>
// and </P> but comes back with lower-case <br> and </p>. The clip at resource 1 must survive the
// conversion.
TEST_F(ScriptCommandsTest, DialogueRecognitionKeepsTheResources) {
  const std::string document =
      SaveDocument(u"<P>M: Hello.<BR>W: Hi.</P><P>" + Mark(u"原声" + Icon(1)) + u"x" + Mark(u"/原声") + u"</P>",
                   "talk.vqtts");
  const std::string out = temp.Path("talk-mw.vqtts");
  const CliRun run = RunCli("mw " + Quote(document) + " " + Quote(out));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  TVQTTSRes result;
  std::u16string html;
  ASSERT_TRUE(result.LoadFromFile(out, temp.Path(""), temp.Path(""), html)) << result.LastError;
  EXPECT_NE(html.find(Mark(u"男") + u" Hello." + Mark(u"/男") + u"<br>"), kNoPos) << WideToUtf8(html);
  EXPECT_NE(html.find(Mark(u"女") + u" Hi." + Mark(u"/女") + u"</p>"), kNoPos) << WideToUtf8(html);
  EXPECT_TRUE(result.HasResource(1));
}

// paper with a single path is a usage error ending with 2, even though that file is damaged. The
// same file given to chunks is reported as damaged and ends with 1. binary.txt, holding a zero
// byte and 0xFF, is neither a document nor a script.
TEST_F(ScriptCommandsTest, BadInput) {
  const std::string damaged = temp.Path("damaged.vqtts");
  ASSERT_TRUE(WriteWholeFile("VQTTS***********garbage", damaged));
  const std::string binary = temp.Path("binary.txt");
  ASSERT_TRUE(WriteWholeFile(std::string("ab\0\xFF", 4), binary));
  const struct {
    std::string arguments;
    int exitCode;
    const char* says;
  } cases[] = {
      {"chunks", 2, "usage: vqtts-cli chunks DOC|TXT"},
      {"paper " + Quote(damaged), 2, "usage: vqtts-cli paper"},
      {"mw a b c", 2, "usage: vqtts-cli mw"},
      {"chunks " + Quote(temp.Path("missing.vqtts")), 1, "cannot read"},
      {"chunks " + Quote(damaged), 1, "damaged document"},
      {"mw " + Quote(binary) + " " + Quote(temp.Path("x.vqtts")), 1, "neither a document nor a script text"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
  }
}

}  // namespace
}  // namespace vqtts
