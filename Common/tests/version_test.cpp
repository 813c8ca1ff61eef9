/*
 * Tests reading the version section from program files and turning versions into comparable texts.
 * The version cases use this test program itself, files without the section, truncated copies of
 * the program and a section built at compile time. The text cases cover the packing of the fixed
 * version words, the data-file trailer text and CompareVersionTexts.
 */
#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/record_io.h"
#include "Common/tests/temp_folder.h"
#include "Common/version_resource.h"
#include "Common/version_text.h"

namespace vqtts {
namespace {

// This test program is built with a version section like every program of ours.
TEST(VersionResource, ReadsTheSectionOfARunningProgram) {
  WinVersion_Struct version;
  // Set beforehand, so the empty expectation below shows that a successful read replaces every
  // string instead of keeping old values.
  version.SpecialBuild = "stale";
  ASSERT_TRUE(ReadWinVersion(ProgramPath(), version));
  EXPECT_EQ(version.ProductName, "VQTTS");
  EXPECT_EQ(version.CompanyName, "Quillmere");
  EXPECT_EQ(version.FileVersion, VQTTS_VERSION);
  EXPECT_EQ(version.InternalName, "vqtts_common_tests");
  EXPECT_EQ(version.SpecialBuild, "");
  EXPECT_EQ(LocalVersionText(ProgramPath()), std::string("Win:") + VQTTS_VERSION);
}

TEST(VersionResource, FilesWithoutASectionHaveNone) {
  test::TTempFolder folder;
  WinVersion_Struct version;
  // A missing path, a folder and a system program without this section all fail. A file holding
  // only the four magic bytes and some text fails because it is too short for either header size.
  EXPECT_FALSE(ReadWinVersion(folder.Path("missing"), version));
  EXPECT_FALSE(ReadWinVersion(folder.Path(), version));
  EXPECT_FALSE(ReadWinVersion("/bin/sh", version));
  ASSERT_TRUE(WriteWholeFile("\x7f" "ELF not really", folder.Path("fake")));
  EXPECT_FALSE(ReadWinVersion(folder.Path("fake"), version));

  // A program cut short loses its section header table (it sits at the end of the file).
  std::string program;
  ASSERT_TRUE(ReadWholeFile(ProgramPath(), program));
  // Cuts 0 and 4 leave no header. 63 is too short for the 64-byte wide header, so the reader falls
  // back to the 52-byte form and then rejects it as wide. 64 and half the file keep the header but
  // lose the section table at the end.
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{63}, std::size_t{64},
                          program.size() / 2}) {
    ASSERT_TRUE(WriteWholeFile(std::string_view(program).substr(0, cut), folder.Path("cut")));
    EXPECT_FALSE(ReadWinVersion(folder.Path("cut"), version)) << cut;
  }
}

TEST(VersionResource, ParserChecksEveryLength) {
  // The words 0x00020005 and 0x00000010 hold 2 and 5, then 0 and 16. The section is 40 header
  // bytes, plus 4+11+8 for FileVersion and 4+8+1 for Comments, 76 bytes in all; the ten empty
  // strings are left out.
  constexpr VersionSectionInput input{0x00020005, 0x00000010, 0, 0,
                                      {{{"FileVersion", "2.5.0.16"}, {"Comments", "c"}}}};
  constexpr auto bytes = BuildVersionSection<VersionSectionSize(input)>(input);
  VersionResource_Struct resource;
  ASSERT_TRUE(ParseVersionSection(bytes, resource));
  EXPECT_EQ(resource.Strings.FileVersion, "2.5.0.16");
  EXPECT_EQ(resource.Strings.Comments, "c");
  EXPECT_EQ(WinVersionText(resource.FileVersionMS, resource.FileVersionLS), "Win:2.5.0.16");
  // Every proper prefix must fail, whether it stops inside the fixed header or inside a string
  // entry.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(ParseVersionSection(std::span(bytes.data(), cut), resource)) << cut;
  }
}

TEST(VersionText, WinTextKeepsTheLowEightBitsOfMinorAndBuild) {
  EXPECT_EQ(WinVersionText(2u << 16 | 5u, 0u << 16 | 16u), "Win:2.5.0.16");
  // 300 is 0x12C; only its low byte 0x2C, 44, is kept.
  EXPECT_EQ(WinVersionText(1u << 16 | 300u, 0u << 16 | 2u), "Win:1.44.0.2");
}

TEST(VersionText, DataTextOfAFileWithATrailer) {
  test::TTempFolder folder;
  const std::string path = folder.Path("DemoPack.zid");
  ASSERT_TRUE(WriteWholeFile("package", path));
  EXPECT_EQ(LocalVersionText(path), "");
  DataFileVersion_Struct info;
  info.SaveCount = 7;
  info.LastSaved = *EncodeDateTime({2026, 3, 4, 15, 45, 30, 0});
  ASSERT_TRUE(WriteVersionToFile(path, info, true));
  EXPECT_EQ(LocalVersionText(path), "Data:2026-03-04 15:45,7");
}

TEST(VersionText, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    bool comparable;
    int sign;
  };
  // Win texts compare numerically part by part, with a case-insensitive prefix, and need exactly
  // four numbers. Data texts compare the counter after the comma first, so an unreadable time
  // still compares when the counters differ.
  const Case cases[] = {
      {"Win:1.2.10.0", "Win:1.2.3.4", true, 1},
      {"Win:1.2.3.4", "Win:1.2.10.0", true, -1},
      {"win:1.2.3.4", "WIN:1.2.3.4", true, 0},
      {"Win:1.2.3.4", "Data:2026-01-01 10:00,1", false, 0},
      {"Win:1.2.3", "Win:1.2.3.4", false, 0},
      {"Win:1.2.x.4", "Win:1.2.3.4", false, 0},
      {"Win:1.2.3.4.5", "Win:1.2.3.4", false, 0},
      {"", "Win:1.2.3.4", false, 0},
      {"", "", false, 0},
      {"Data:2026-01-01 10:00,3", "Data:2027-01-01 10:00,2", true, 1},
      {"Data:2026-01-01 10:00,2", "Data:2026-01-01 09:59,2", true, 1},
      {"Data:2026-01-01 10:00,2", "Data:2026-01-01 10:00,2", true, 0},
      {"Data:2026-01-01 10:00,2", "Data:2026-02-01 10:00,2", true, -1},
      {"Data:2026-01-01 10:00,x", "Data:2026-01-01 10:00,2", false, 0},
      {"Data:someday,2", "Data:2026-01-01 10:00,2", false, 0},
      {"Data:someday,3", "Data:2026-01-01 10:00,2", true, 1},  // counters decide first
      {"Data:2026-01-01 10:00", "Data:2026-01-01 10:00,2", false, 0},
  };
  for (const Case& c : cases) {
    const VersionOrder order = CompareVersionTexts(c.a, c.b);
    EXPECT_EQ(order.comparable, c.comparable) << c.a << " vs " << c.b;
    if (c.comparable) {
      EXPECT_EQ((order.order > 0) - (order.order < 0), c.sign) << c.a << " vs " << c.b;
    }
  }
  // With equal times the order is the counter difference, 9 - 2.
  EXPECT_EQ(CompareVersionTexts("Data:2026-01-01 10:00,9", "Data:2026-01-01 10:00,2").order, 7);
}

}  // namespace
}  // namespace vqtts
