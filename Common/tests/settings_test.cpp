/*
 * Tests loading the four pass phrases and the export hour limit from an ini file, and the ini
 * parser beneath them. Each settings test writes a file into a temporary folder, loads it and
 * checks the values or the error text. Failure cases come from one textual replacement inside the
 * known-good text, so each differs from a valid file by a single change.
 */
#include "Common/settings.h"

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/ini_file.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

// Mixes a comment line, CRLF and LF line ends, spaces around '=' and a key in lower case, all of
// which must be accepted.
const char* kGood =
    "; comment\n"
    "[keys]\r\n"
    "DocumentPassPhrase = Abcdefgh\r\n"
    "documentstreampassphrase=12345\n"
    "PackagePassPhrase=Pkg-0001\n"
    "UpdatePassPhrase=Upd!0001\n";

TEST(Settings, LoadsTheFourPassPhrases) {
  test::TTempFolder folder;
  const std::string path = folder.Path("vqtts.ini");
  ASSERT_TRUE(WriteWholeFile(kGood, path));
  PassPhrases_Struct phrases;
  std::string error;
  ASSERT_TRUE(LoadPassPhrases(path, phrases, error)) << error;
  EXPECT_EQ(phrases.Document, "Abcdefgh");
  EXPECT_EQ(phrases.DocumentStream, "12345");
  EXPECT_EQ(phrases.Package, "Pkg-0001");
  EXPECT_EQ(phrases.Update, "Upd!0001");
}

TEST(Settings, MissingOrMalformedSettingsNameTheSetting) {
  test::TTempFolder folder;
  const std::string path = folder.Path("vqtts.ini");
  struct Case {
    std::string replace, with, mentions;
  };
  // A value of eight characters but nine bytes is refused with the same message as a wrong length,
  // and so is one with an inner space. Renaming the section leaves every key outside it, and
  // DocumentPassPhrase is the one named.
  const Case cases[] = {
      {"PackagePassPhrase=Pkg-0001\n", "", "PackagePassPhrase is missing"},
      {"12345", "1234", "DocumentStreamPassPhrase must be 5"},
      {"Abcdefgh", "Abcdefghi", "DocumentPassPhrase must be 8"},
      {"Upd!0001", "Upd 0001", "UpdatePassPhrase must be 8"},
      {"Upd!0001", "Upd\xC3\xA9" "0001", "UpdatePassPhrase must be 8"},
      {"[keys]", "[Other]", "DocumentPassPhrase is missing"},
  };
  for (const Case& c : cases) {
    std::string text = kGood;
    // find takes the first match, and each replaced text occurs once in kGood.
    text.replace(text.find(c.replace), c.replace.size(), c.with);
    ASSERT_TRUE(WriteWholeFile(text, path));
    PassPhrases_Struct phrases;
    std::string error;
    EXPECT_FALSE(LoadPassPhrases(path, phrases, error)) << c.mentions;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
  PassPhrases_Struct phrases;
  std::string error;
  EXPECT_FALSE(LoadPassPhrases(folder.Path("none.ini"), phrases, error));
  // A missing file gives an error that names the file.
  EXPECT_NE(error.find("none.ini"), std::string::npos);
}

TEST(Settings, TheShippedSettingsAreValid) {
  PassPhrases_Struct phrases;
  std::string error;
  EXPECT_TRUE(LoadPassPhrases(std::string(VQTTS_SOURCE_DIR) + "/shell/vqtts.ini", phrases, error))
      << error;
  EXPECT_TRUE(LoadPassPhrases(std::string(VQTTS_PROGRAM_DIR) + "/vqtts.ini", phrases, error))
      << error;
}

TEST(IniFile, SectionsKeysAndComments) {
  TIniFile ini;
  // The three leading bytes are skipped, so the key before any section is found as "top" under
  // section "". Section and key names match in any case, values are trimmed, '#' and ';' start
  // comments, and a repeated key keeps its first value.
  ini.Parse("\xEF\xBB\xBFtop=1\n[A]\nx = one \n# note\n;x=hidden\nx=second\n[b]\ny=\n");
  EXPECT_EQ(ini.Value("", "top"), "1");
  EXPECT_EQ(ini.Value("a", "X"), "one");
  EXPECT_EQ(ini.Value("B", "y"), "");
  // An empty value still counts as present, unlike a key that is absent.
  EXPECT_FALSE(ini.Value("b", "x"));
  EXPECT_FALSE(ini.Value("c", "x"));
  EXPECT_TRUE(ini.HasSection("b"));
  EXPECT_EQ(ini.Keys("A"), std::vector<std::string>{"x"});
  ini.Parse("[Drivers32]\nmsacm.Zeta=z\nMSACM.alpha=a\n");
  // Keys come back lower-cased and sorted.
  EXPECT_EQ(ini.Keys("drivers32"), (std::vector<std::string>{"msacm.alpha", "msacm.zeta"}));
  EXPECT_TRUE(ini.Keys("missing").empty());
}

TEST(Settings, ExportLimitInHoursWithTwelveWhenItIsNotAPositiveNumber) {
  test::TTempFolder folder;
  const std::string path = folder.Path("vqtts.ini");
  struct Case {
    const char* ini;
    double hours;
  };
  // Only a positive number, fractions included, is taken. Zero, negatives, words, a trailing unit,
  // nan, a missing key and a missing section all give 12.
  const Case cases[] = {
      {"[Export]\nMaxHours=30\n", 30},
      {"[export]\nmaxhours = 1.5\n", 1.5},
      {"[Export]\nMaxHours=0\n", 12},
      {"[Export]\nMaxHours=-3\n", 12},
      {"[Export]\nMaxHours=lots\n", 12},
      {"[Export]\nMaxHours=5h\n", 12},
      {"[Export]\nMaxHours=nan\n", 12},
      {"[Export]\n", 12},
      {kGood, 12},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteWholeFile(c.ini, path));
    EXPECT_EQ(LoadExportMaxHours(path), c.hours) << c.ini;
  }
  EXPECT_EQ(LoadExportMaxHours(folder.Path("none.ini")), kDefaultExportMaxHours);
}

TEST(IniFile, SectionNamesKeepSpellingAndOrder) {
  TIniFile ini;
  // Section names are trimmed and keep the first spelling. A later section differing only in case
  // merges into it, so "b" is found under "VW LILY". The unnamed top section is not listed, and an
  // empty one is.
  ini.Parse("k=0\n[ VW LILY ]\na=1\n[Alpha]\n[vw lily]\nb=2\n");
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"VW LILY", "Alpha"}));
  EXPECT_EQ(ini.Value("VW LILY", "b"), "2");
}

}  // namespace
}  // namespace vqtts
