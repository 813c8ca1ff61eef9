/*
 * Tests how ParseCommandLine reads a start request from the command-line text. A table of named
 * cases runs as one parameterised test, alongside direct checks of CommandLineText and
 * ParseLooseInt. In the table, the expected Left and Top are the given numbers plus 60 and 20:
 * "-n100,50" expects 160 and 70, and a bare "-n" expects 60 and 20.
 */
#include "shell/command_line.h"

#include <climits>

#include <gtest/gtest.h>

namespace vqtts {
namespace {

using Kind = StartRequest_Struct::TKind;

// One table row: name becomes the test name; left and top are checked only for NewWindow, and
// document only for Document.
struct CommandLineCase {
  const char* name;
  const char* text;
  Kind kind;
  int left;
  int top;
  const char* document;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Interprets) {
  const CommandLineCase& c = GetParam();
  const StartRequest_Struct request = ParseCommandLine(c.text);
  EXPECT_EQ(request.Kind, c.kind);
  // Fields that a kind does not use are left unchecked.
  if (c.kind == Kind::NewWindow) {
    EXPECT_EQ(request.Left, c.left);
    EXPECT_EQ(request.Top, c.top);
  }
  if (c.kind == Kind::Document) {
    EXPECT_EQ(request.Document, c.document);
  }
}

// Further rows: "-n30" sets only Left, and Top falls back to 20. "-n-100,-5" gives -40 and 15. An
// overflowing number saturates at INT_MAX. Text that does not start with -n is a document, with a
// lone or unmatched quote kept as is.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Empty", "", Kind::None, 0, 0, ""},
        CommandLineCase{"NewWindow", "-n100,50", Kind::NewWindow, 160, 70, ""},
        CommandLineCase{"NewWindowBlanks", "-n 100, 50", Kind::NewWindow, 160, 70, ""},
        CommandLineCase{"NewWindowIdeographicSpace",
                        "-n\xE3\x80\x80"
                        "7,\t\r\n8",
                        Kind::NewWindow, 67, 28, ""},
        CommandLineCase{"NewWindowNegative", "-n-100,-5", Kind::NewWindow, -40, 15, ""},
        CommandLineCase{"NewWindowNoNumbers", "-n", Kind::NewWindow, 60, 20, ""},
        CommandLineCase{"NewWindowOneNumber", "-n30", Kind::NewWindow, 90, 20, ""},
        // Exactly one character separates the numbers, whatever it is.
        CommandLineCase{"NewWindowOtherSeparator", "-n1x2", Kind::NewWindow, 61, 22, ""},
        CommandLineCase{"NewWindowSeparatorIsWide",
                        "-n1\xEF\xBC\x8C"
                        "2",
                        Kind::NewWindow, 61, 22, ""},
        CommandLineCase{"NewWindowHuge", "-n99999999999999999999,1", Kind::NewWindow, INT_MAX, 21,
                        ""},
        CommandLineCase{"QuotedPath", "\"/home/t/单元 1.vqtts\"", Kind::Document, 0, 0,
                        "/home/t/单元 1.vqtts"},
        CommandLineCase{"PlainPath", "/home/t/unit1.vqtts", Kind::Document, 0, 0,
                        "/home/t/unit1.vqtts"},
        CommandLineCase{"OneQuote", "\"", Kind::Document, 0, 0, "\""},
        CommandLineCase{"QuoteAtOneEnd", "\"/a.vqtts", Kind::Document, 0, 0, "\"/a.vqtts"},
        // A path that merely contains "-n" is a document, not the new-window form.
        CommandLineCase{"PathWithDashN", "/home/t/unit-new.vqtts", Kind::Document, 0, 0,
                        "/home/t/unit-new.vqtts"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
      // The row names become test names, so they hold only letters.
      return std::string(info.param.name);
    });

TEST(CommandLineText, JoinsArgumentsWithBlanks) {
  EXPECT_EQ(CommandLineText({}), "");
  EXPECT_EQ(CommandLineText({"/a b/c.vqtts"}), "/a b/c.vqtts");
  EXPECT_EQ(CommandLineText({"-n", "100,50"}), "-n 100,50");
  // Joining and parsing round-trip: "-n" and "100,50" joined with a blank still give Left 160.
  EXPECT_EQ(ParseCommandLine(CommandLineText({"-n", "100,50"})).Left, 160);
}

TEST(ParseLooseInt, StopsAfterDigits) {
  std::size_t pos = 0;
  // Leading blanks are skipped and pos stops after the digits: "  -12ab" gives -12 with pos 5.
  EXPECT_EQ(ParseLooseInt("  -12ab", pos), -12);
  EXPECT_EQ(pos, 5u);
  pos = 0;
  EXPECT_EQ(ParseLooseInt("abc", pos), 0);
  // With no digits the result is 0 and pos stays at 0.
  EXPECT_EQ(pos, 0u);
  pos = 0;
  EXPECT_EQ(ParseLooseInt("-", pos), 0);
  pos = 0;
  // A negative overflow saturates at INT_MIN.
  EXPECT_EQ(ParseLooseInt("-99999999999999", pos), INT_MIN);
}

}  // namespace
}  // namespace vqtts
