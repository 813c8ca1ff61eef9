// Input no teacher makes, run through the real program: special files, endless devices, texts
// beyond the limit, a script that wants more memory than there is, text UTF-8 cannot carry.
// Every command ends promptly with a message and exit code 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

std::string Q(const std::string& path) { return "'" + path + "'"; }

class HostileInput : public testing::Test {
 protected:
  std::string P(const std::string& name) { return folder.Path(name); }
  // The program under a time limit: a command that waits for ever fails the test, not CI.
  CliRun Run(const std::string& arguments, const std::string& prefix = {}) {
    return RunCli(arguments, prefix + " timeout 60");
  }
  test::TTempFolder folder;
};

TEST_F(HostileInput, SpecialFilesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(P("pipe").c_str(), 0600), 0);
  for (const std::string& special :
       {P("pipe"), std::string("/dev/zero"), std::string("/dev/urandom")}) {
    const std::string in = Q(special);
    for (const std::string& command :
         {"info " + in, "chunks " + in, "paper " + in + " " + Q(P("p.htm")),
          "export " + in + " " + Q(P("x.wav")), "play " + in, "compress " + in, "speak " + in,
          "mw " + in + " " + Q(P("m.vqtts")), "build " + Q(P("b.vqtts")) + " --html " + in}) {
      const CliRun run = Run(command);
      EXPECT_EQ(run.exitCode, 1) << command << "\n" << run.out;
      EXPECT_NE(run.out.find("is not a regular file"), std::string::npos) << command << "\n"
                                                                          << run.out;
    }
  }
}

TEST_F(HostileInput, ScriptTextsBeyondTheLimitAreRefused) {
  // One byte more than the largest script text read.
  const std::string text(16u * 1024 * 1024 + 1, 'a');
  ASSERT_TRUE(WriteWholeFile(text, P("long.txt")));
  for (const std::string& command :
       {"chunks " + Q(P("long.txt")), "build " + Q(P("b.vqtts")) + " --html " + Q(P("long.txt"))}) {
    const CliRun run = Run(command);
    EXPECT_EQ(run.exitCode, 1) << command;
    EXPECT_NE(run.out.find("is larger than 16 MiB"), std::string::npos) << command << "\n"
                                                                        << run.out;
  }
}

TEST_F(HostileInput, RunningOutOfMemoryEndsTheCommandWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  // A script of 7 Mi characters wants a few hundred MB; the program gets 200 MB.
  std::u16string html;
  const std::u16string block = u"<p>&lt;<span class=\"LM\">美男</span>&gt;Hello, how are you?</p>";
  while (html.size() < (7u << 20)) html += block;
  {
    TVQTTSRes document;
    ASSERT_TRUE(document.SaveToFile(html, P("big.vqtts"))) << document.LastError;
  }
  for (const char* command : {"info", "chunks"}) {
    const CliRun run = Run(std::string(command) + " " + Q(P("big.vqtts")), "ulimit -v 200000;");
    EXPECT_EQ(run.exitCode, 1) << command << "\n" << run.out;
    EXPECT_NE(run.out.find("memory"), std::string::npos) << command << "\n" << run.out;
  }
}

TEST_F(HostileInput, InfoWritesTextUtf8CannotCarryAsReplacementCharacters) {
  {
    TVQTTSRes document;
    const std::u16string html = {u'a', 0xD800, u'b', u'<', u'b', u'>',
                                 u'c', u'<',   u'/', u'b', u'>'};
    ASSERT_TRUE(document.SaveToFile(html, P("lone.vqtts")));
  }
  const CliRun run = Run("info --json " + Q(P("lone.vqtts")));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("\"html\":\"a\xEF\xBF\xBD"
                         "b<b>c</b>\"}"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace vqtts
