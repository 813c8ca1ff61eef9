/*
 * Tests the package reader against files built field by field, so a test can choose the version,
 * entry names, folders and trailing bytes freely. Each built package is opened with OpenPackage
 * and unpacked by ExtractEntry into a root folder, with a scratch folder for temporary files.
 * Cases cover fields that depend on the version, keeping paths inside the root, passwords and
 * levels, damaged data, truncated or retagged files, and closed or out-of-range use. The last test
 * round-trips a real folder through CollectPackageItems and WritePackage.
 */
#include "storage/package.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/settings.h"
#include "Common/tests/temp_folder.h"
#include "Common/text_codec.h"
#include "Common/version_text.h"
#include "storage/compressed_stream.h"

namespace vqtts {
namespace {

namespace fs = std::filesystem;

// The same pass phrase seals the file head and keys the record cipher for the entry strings.
const std::string& PassPhrase() { return ProgramPassPhrases().Package; }

// Entry names and folders are stored as GBK bytes, so expected values are converted before
// comparing.
std::string Gbk(std::string_view utf8) {
  std::string gbk;
  EXPECT_TRUE(Utf8ToGbk(utf8, gbk));
  return gbk;
}

std::string Read(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// An entry written field by field, so a test can give it any name, folder or extra bytes.
struct RawEntry {
  // Defaults: content "content", level 4, no password.
  RawEntry(std::string n, std::string f, std::string c = "content", int l = 4, std::string p = {})
      : name(std::move(n)), folder(std::move(f)), content(std::move(c)), level(l),
        password(std::move(p)) {}

  std::string name;    // GBK bytes as stored
  std::string folder;  // GBK bytes as stored
  std::string content;
  int level;
  std::string password;
  // Written only for version 1.1 and later.
  std::string text4;
  std::string extra;  // bytes between the last field and the end mark
};

// Writes the four bytes of v in host byte order. An ASSERT failure here returns from PutInt only,
// not from the test.
void PutInt(TByteStream& s, std::int32_t v) {
  std::uint8_t b[4];
  std::memcpy(b, &v, 4);
  ASSERT_TRUE(s.WriteAll(b));
}

// Layout: file head, cipher head with fresh random key bytes, the int 1, the entry count, and an
// end mark. Then each entry: head tag and id, four ciphered strings (name, folder, a fixed "text
// 3", password), three ints, text4 from 1.1 on, extra bytes, end mark, data, end mark. Ids count
// from 1, so the second entry has id 2.
std::string WriteRawPackage(const std::string& path, float version,
                            const std::vector<RawEntry>& entries) {
  TMemoryStream out;
  FileCommonHead_Struct head(std::string(kPackageTag), version);
  EnCryptHead_Struct cipherHead;
  cipherHead.KeyBytes = RandomKeyBytes();
  const RecordCipher_Struct cipher = MakeRecordCipher(cipherHead, PassPhrase());
  EXPECT_TRUE(WriteFileHead(out, head, true, true, PassPhrase()));
  EXPECT_TRUE(WriteEnCryptHead(out, cipherHead));
  PutInt(out, 1);
  PutInt(out, static_cast<std::int32_t>(entries.size()));
  EXPECT_TRUE(WriteEndMark(out));
  int id = 1;
  for (const RawEntry& e : entries) {
    std::vector<std::uint8_t> data;
    std::string error;
    // Compression comes first because the compressed size goes into the entry head before the
    // data.
    EXPECT_TRUE(CompressBytes(AsBytes(e.content), e.level, e.password, data, error)) << error;
    EXPECT_TRUE(out.WriteAll(kEntryHeadTag));
    PutInt(out, id++);
    EXPECT_TRUE(WriteRecordString(out, e.name, true, cipher));
    EXPECT_TRUE(WriteRecordString(out, e.folder, true, cipher));
    EXPECT_TRUE(WriteRecordString(out, "text 3", true, cipher));
    EXPECT_TRUE(WriteRecordString(out, e.password, true, cipher));
    PutInt(out, static_cast<std::int32_t>(e.content.size()));
    PutInt(out, e.level);
    PutInt(out, static_cast<std::int32_t>(data.size()));
    if (version >= 1.1f) {
      EXPECT_TRUE(WriteRecordString(out, e.text4, true, cipher));
    }
    EXPECT_TRUE(out.WriteAll(e.extra));
    EXPECT_TRUE(WriteEndMark(out));
    EXPECT_TRUE(out.WriteAll(data));
    EXPECT_TRUE(WriteEndMark(out));
  }
  EXPECT_TRUE(WriteWholeFile(out.View(), path));
  return path;
}

class PackageTest : public testing::Test {
 protected:
  // Extract writes into root and scratch, so both folders must exist before each test.
  void SetUp() override {
    ASSERT_TRUE(ForceFolders(folder.Path("root")));
    ASSERT_TRUE(ForceFolders(folder.Path("scratch")));
  }
  bool Extract(FCompFileData_Struct& package, int index, std::string& target) {
    return ExtractEntry(package, index, folder.Path("root"), folder.Path("scratch"), target);
  }

  test::TTempFolder folder;
};

// Entry 1 has id 2, keyed "2". Its OriginalSize is 10, the length of "ten bytes!". An empty folder
// puts it directly under root.
TEST_F(PackageTest, VersionOneZeroHasNoTextFourAndOneOneHasIt) {
  for (const float version : {1.0f, 1.1f}) {
    RawEntry e("a.txt", "", "ten bytes!");
    e.text4 = "fourth";
    const std::string path = WriteRawPackage(folder.Path("p.zid"), version, {e, e});
    FCompFileData_Struct package;
    ASSERT_TRUE(OpenPackage(package, path)) << version << package.LastError;
    ASSERT_EQ(EntryCount(package), 2);
    EXPECT_EQ(Entry(package, 0)->Text4, version >= 1.1f ? "fourth" : "");
    EXPECT_EQ(Entry(package, 0)->Text3, "text 3");
    EXPECT_EQ(Entry(package, 1)->Id, 2);
    EXPECT_EQ(package.Entries.Key(1), "2");
    EXPECT_EQ(Entry(package, 1)->Compression.OriginalSize, 10);
    std::string target;
    ASSERT_TRUE(Extract(package, 1, target)) << package.LastError;
    EXPECT_EQ(target, folder.Path("root") + "/a.txt");
    EXPECT_EQ(Read(target), "ten bytes!");
  }
}

// The reader must skip unknown bytes up to the end mark; otherwise the second entry's data would
// be read from the wrong place.
TEST_F(PackageTest, BytesBeforeTheEntryEndMarkAreSkipped) {
  RawEntry e("x.bin", "", "payload");
  e.extra = "later field";
  const std::string path = WriteRawPackage(folder.Path("p.zid"), 1.1f, {e, e});
  FCompFileData_Struct package;
  ASSERT_TRUE(OpenPackage(package, path)) << package.LastError;
  std::string target;
  ASSERT_TRUE(Extract(package, 1, target)) << package.LastError;
  EXPECT_EQ(Read(target), "payload");
}

// Folders use backslashes. For example, "a\\..\\b" enters a, steps back to root, then enters b,
// giving "b/". Steps that would leave root fail. So do a doubled leading backslash, "/etc" and a
// drive letter. A single leading backslash is ignored, and spaces around a segment are trimmed.
TEST_F(PackageTest, FoldersStayInsideTheRoot) {
  struct Case {
    const char* folder;
    const char* landsIn;  // relative to root; null: the entry fails
  };
  const Case cases[] = {
      {"", ""},
      {"a\\..\\b", "b/"},
      {"\\\\sub\\\\deep\\", nullptr},  // a network path
      {"\\sub\\", "sub/"},           // a leading backslash is a redundant one
      {"sub\\\\ deep \\", "sub/deep/"},
      {"..", nullptr},
      {"..\\x", nullptr},
      {"a\\..\\..\\x", nullptr},
      {"a/../../x", nullptr},
      {"/etc", nullptr},
      {"C:\\Windows", nullptr},
  };
  // Each case overwrites the same p.zid.
  for (const Case& c : cases) {
    const std::string path = WriteRawPackage(folder.Path("p.zid"), 1.1f,
                                             {RawEntry("f.txt", c.folder)});
    FCompFileData_Struct package;
    ASSERT_TRUE(OpenPackage(package, path)) << package.LastError;
    std::string target;
    const bool ok = Extract(package, 0, target);
    if (c.landsIn == nullptr) {
      EXPECT_FALSE(ok) << c.folder;
    } else {
      EXPECT_TRUE(ok) << c.folder << ": " << package.LastError;
      EXPECT_EQ(target, folder.Path("root") + "/" + c.landsIn + "f.txt");
      EXPECT_EQ(Read(target), "content");
    }
  }
  // Nothing was written next to the root.
  std::vector<std::string> outside;
  // Only one entry, p.zid, may show up, and no "x" from the ".." cases.
  FindFiles(folder.Path("*"), outside, false);
  EXPECT_EQ(outside.size(), 1u) << "only the package itself";
  EXPECT_FALSE(fs::exists(folder.Path("x")));
}

// The NUL case is built with an explicit length so its three bytes survive. The folder "d" must
// not even be created.
TEST_F(PackageTest, UnusableNamesFail) {
  for (const std::string& name :
       {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
        std::string("a\\b"), std::string("..\\..\\x"), std::string("x\0y", 3)}) {
    const std::string path =
        WriteRawPackage(folder.Path("p.zid"), 1.1f, {RawEntry(name, "d")});
    FCompFileData_Struct package;
    ASSERT_TRUE(OpenPackage(package, path));
    std::string target;
    EXPECT_FALSE(Extract(package, 0, target)) << name;
  }
  EXPECT_FALSE(fs::exists(folder.Path("root/d")));
}

// The link is inside root and points to a folder beside it; following it would write outside root.
TEST_F(PackageTest, ALinkInsideTheRootDoesNotCarryFilesOut) {
  ASSERT_TRUE(ForceFolders(folder.Path("elsewhere")));
  fs::create_directory_symlink(folder.Path("elsewhere"), folder.Path("root/link"));
  const std::string path =
      WriteRawPackage(folder.Path("p.zid"), 1.1f, {RawEntry("f.txt", "link")});
  FCompFileData_Struct package;
  ASSERT_TRUE(OpenPackage(package, path));
  std::string target;
  EXPECT_FALSE(Extract(package, 0, target));
  EXPECT_FALSE(fs::exists(folder.Path("elsewhere/f.txt")));
}

// Levels 0, 9 with a password, and 2 must all unpack, and scratch must be empty afterwards.
TEST_F(PackageTest, PasswordsAndLevels) {
  const std::string path = WriteRawPackage(
      folder.Path("p.zid"), 1.1f,
      {RawEntry("plain", "", "level zero", 0), RawEntry("sealed", "", "with password", 9, "pw"),
       RawEntry("zlib", "", "zlib", 2)});
  FCompFileData_Struct package;
  ASSERT_TRUE(OpenPackage(package, path));
  for (int i = 0; i < 3; ++i) {
    std::string target;
    ASSERT_TRUE(Extract(package, i, target)) << i << package.LastError;
  }
  EXPECT_EQ(Read(folder.Path("root/plain")), "level zero");
  EXPECT_EQ(Read(folder.Path("root/sealed")), "with password");
  EXPECT_TRUE(fs::is_empty(folder.Path("scratch"))) << "temporary files are removed";
}

TEST_F(PackageTest, DamagedEntryDataFailsAndKeepsTheOldFile) {
  const std::string path = WriteRawPackage(
      folder.Path("p.zid"), 1.1f,
      {RawEntry("f.txt", "", std::string(5000, 'q'), 4, "pw")});
  std::string bytes = Read(path);
  // Flips one bit before the last end mark, in the sealed data.
  const std::size_t data = bytes.rfind("!END!") - 100;  // inside the sealed data
  bytes[data] ^= 1;
  ASSERT_TRUE(WriteWholeFile(bytes, path));
  ASSERT_TRUE(WriteWholeFile("teacher's file", folder.Path("root/f.txt")));
  FCompFileData_Struct package;
  ASSERT_TRUE(OpenPackage(package, path));
  std::string target;
  // The target path is still reported on failure, and the teacher's file there keeps its content.
  EXPECT_FALSE(Extract(package, 0, target));
  EXPECT_EQ(target, folder.Path("root") + "/f.txt");
  EXPECT_EQ(package.LastError, "wrong password or damaged data");
  EXPECT_EQ(Read(target), "teacher's file");
}

TEST_F(PackageTest, BadPackagesDoNotOpen) {
  const std::string good = WriteRawPackage(folder.Path("good.zid"), 1.1f,
                                           {RawEntry("a", ""), RawEntry("b", "")});
  const std::string bytes = Read(good);
  FCompFileData_Struct package;
  EXPECT_FALSE(OpenPackage(package, folder.Path("missing.zid")));
  // Cut at 0, 10 and 100 bytes, and 6 short of the end; each must fail and leave the file closed.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{100}, bytes.size() - 6}) {
    ASSERT_TRUE(WriteWholeFile(bytes.substr(0, cut), folder.Path("cut.zid")));
    EXPECT_FALSE(OpenPackage(package, folder.Path("cut.zid"))) << cut;
    EXPECT_FALSE(package.File.IsOpen());
  }
  std::string retagged = bytes;
  retagged[0] = 'X';
  ASSERT_TRUE(WriteWholeFile(retagged, folder.Path("tag.zid")));
  EXPECT_FALSE(OpenPackage(package, folder.Path("tag.zid")));
  std::string target;
  // A failed open leaves the package unusable, as do out-of-range indexes and ClosePackage.
  EXPECT_FALSE(Extract(package, 0, target)) << "closed";
  ASSERT_TRUE(OpenPackage(package, good));
  EXPECT_FALSE(Extract(package, 2, target));
  EXPECT_FALSE(Extract(package, -1, target));
  ClosePackage(package);
  EXPECT_FALSE(Extract(package, 0, target));
}

// Collected folders are relative to src, with backslashes and a trailing backslash, stored in GBK.
TEST_F(PackageTest, WriterRoundTripsAFolderWithChineseNamesAndATrailer) {
  ASSERT_TRUE(ForceFolders(folder.Path("src/对话/第一节")));
  ASSERT_TRUE(WriteWholeFile("root file", folder.Path("src/readme.txt")));
  ASSERT_TRUE(WriteWholeFile(std::string(300000, 'w'), folder.Path("src/对话/长对话.vqtts")));
  ASSERT_TRUE(WriteWholeFile("", folder.Path("src/对话/第一节/empty")));
  std::vector<PackageItem_Struct> items;
  std::string error;
  ASSERT_TRUE(CollectPackageItems(folder.Path("src"), items, error));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].Folder, "对话\\");
  EXPECT_EQ(items[2].Folder, "对话\\第一节\\");

  // Written twice to the same path, first without a password, then with one.
  for (const char* password : {"", "口令"}) {
    PackageOptions_Struct options;
    options.Level = 6;
    options.Password = password;
    const std::string path = folder.Path("out.zid");
    ASSERT_TRUE(WritePackage(path, items, options, error)) << error;
    FCompFileData_Struct package;
    ASSERT_TRUE(OpenPackage(package, path)) << package.LastError;
    ASSERT_EQ(EntryCount(package), 3);
    EXPECT_EQ(Entry(package, 1)->Folder, Gbk("对话\\"));
    EXPECT_EQ(Entry(package, 1)->FileName, Gbk("长对话.vqtts"));
    std::vector<int> percents;
    package.Progress = [&](int p) {
      percents.push_back(p);
      return true;
    };
    for (int i = 0; i < 3; ++i) {
      std::string target;
      ASSERT_TRUE(Extract(package, i, target)) << package.LastError;
      EXPECT_EQ(Read(target), Read(items[static_cast<std::size_t>(i)].SourcePath));
    }
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(Read(folder.Path("root/对话/第一节/empty")), "");
    EXPECT_EQ(DataVersionText(package.VersionInfo).substr(0, 5), "Data:");
  }
  // The second write continued the save count of the first.
  DataFileVersion_Struct info;
  ASSERT_TRUE(ReadVersionOfFile(folder.Path("out.zid"), info));
  // The second write read the first file's count and raised it to 2.
  EXPECT_EQ(info.SaveCount, 2);
}

}  // namespace
}  // namespace vqtts
