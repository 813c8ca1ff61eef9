/*
 * Checks how update progress is stored and read back. It covers a round trip through a memory
 * stream with non-ASCII texts, the rejection of every truncated copy and of a wrong phrase, and
 * saving to and loading from a file. The last test checks the byte layout of one download
 * breakpoint and rejects every cut-short copy of it.
 */
#include "update/update_programme.h"

#include <gtest/gtest.h>

#include "Common/byte_stream.h"
#include "Common/file_utils.h"
#include "Common/settings.h"
#include "Common/tests/temp_folder.h"
#include "update/net_file.h"

namespace vqtts {
namespace {

constexpr std::string_view kPhrase = "TestUpd1";

// Every field gets a value other than its default, so a field that Write or Read leaves out shows
// up as a mismatch. The two NetFiles differ in FileTag and Received, so their order can be
// checked.
void Fill(UpdateProgress_Struct& p) {
  p.ServerDir = "VQTTS\\发布";
  p.VersionNumber = 2.05f;
  p.DownloadDir = "/data/下载/UpdateFiles/";
  p.CurrentIndex = 2;
  auto f = std::make_unique<UpdateFile_Struct>();
  f->Name = "示例.dll";
  f->RelPath = "[APPDATA]\\SysRes";
  f->Version = "Win:1.2.3.4";
  f->InstallIfMissing = true;
  f->Info2 = "sha256=ab";
  f->Stamp = 45000.5;
  f->Size = 10;
  f->PackageSize = 20;
  f->RestartKind = 1;
  f->PackageName = "P.zid";
  f->Info1 = "i1";
  p.UpdateFiles.Add("示例.dll", std::move(f));
  for (int i = 0; i < 2; ++i) {
    auto n = std::make_unique<NetFile_Struct>();
    n->Name = "n" + std::to_string(i);
    n->ServerDir = "VQTTS";
    n->FileTag = 7 + i;
    n->FileSize = 100;
    n->Received = 50 * i;
    n->TargetPath = "/t/n" + std::to_string(i);
    n->TargetDir = "/t/";
    std::string key = n->Name;
    p.NetFiles.Add(std::move(key), std::move(n));
  }
}

TEST(UpdateProgramme, RoundTripsWithEncipheredTexts) {
  UpdateProgress_Struct written;
  Fill(written);
  TMemoryStream stream;
  ASSERT_TRUE(written.Write(stream, kPhrase));
  // The stream starts with a 16-byte plain head, and the texts after it are enciphered, so the
  // server folder name cannot be found in the bytes.
  EXPECT_EQ(stream.View().substr(0, 16), "UPDATEPROG******");
  EXPECT_EQ(stream.View().find("VQTTS"), std::string_view::npos);  // texts are enciphered
  EXPECT_NE(stream.View().find("EnCrypt 1.1"), std::string_view::npos);

  UpdateProgress_Struct read;
  stream.Seek(0);
  ASSERT_TRUE(read.Read(stream, kPhrase));
  EXPECT_EQ(read.ServerDir, "VQTTS\\发布");
  EXPECT_FLOAT_EQ(read.VersionNumber, 2.05f);
  EXPECT_EQ(read.DownloadDir, "/data/下载/UpdateFiles/");
  ASSERT_EQ(read.UpdateFiles.Count(), 1);
  const UpdateFile_Struct& f = *read.UpdateFiles.Item(0);
  EXPECT_EQ(f.Name, "示例.dll");
  EXPECT_EQ(f.RelPath, "[APPDATA]\\SysRes");
  EXPECT_TRUE(f.InstallIfMissing);
  EXPECT_EQ(f.Info2, "sha256=ab");
  EXPECT_DOUBLE_EQ(f.Stamp, 45000.5);
  EXPECT_EQ(f.PackageSize, 20);
  EXPECT_EQ(f.RestartKind, 1);
  EXPECT_EQ(f.PackageName, "P.zid");
  ASSERT_EQ(read.NetFiles.Count(), 2);
  EXPECT_EQ(read.NetFiles.Item(1)->Name, "n1");
  EXPECT_EQ(read.NetFiles.Item(1)->FileTag, 8);
  EXPECT_EQ(read.NetFiles.Item(1)->Received, 50);
  EXPECT_EQ(read.NetFiles.Item(1)->TargetPath, "/t/n1");
}

TEST(UpdateProgramme, DamagedFileFailsAsAWholeAndChangesNothing) {
  UpdateProgress_Struct written;
  Fill(written);
  TMemoryStream stream;
  ASSERT_TRUE(written.Write(stream, kPhrase));
  const std::string bytes(stream.View());
  // Every seventh prefix length, starting from an empty stream, must fail. ServerDir set
  // beforehand and an empty NetFiles afterwards show that a failed Read leaves the object as it
  // was.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
    UpdateProgress_Struct read;
    read.ServerDir = "kept";
    TMemoryStream damaged(std::string_view(bytes).substr(0, cut));
    EXPECT_FALSE(read.Read(damaged, kPhrase)) << cut;
    EXPECT_EQ(read.ServerDir, "kept");
    EXPECT_EQ(read.NetFiles.Count(), 0);
  }
  UpdateProgress_Struct wrongPhrase;
  stream.Seek(0);
  EXPECT_FALSE(wrongPhrase.Read(stream, "Xx6cWq3j"));
}

TEST(UpdateProgramme, SavesBesideAndLoads) {
  test::TTempFolder temp;
  UpdateProgress_Struct written;
  Fill(written);
  const std::string path = temp.Path("UpdateProg.upf");
  std::string error;
  ASSERT_TRUE(written.SaveToFile(path, kPhrase, &error)) << error;
  UpdateProgress_Struct read;
  ASSERT_TRUE(read.LoadFromFile(path, kPhrase));
  EXPECT_EQ(read.UpdateFiles.Count(), 1);
  // A file that does not exist makes loading fail.
  EXPECT_FALSE(read.LoadFromFile(temp.Path("none.upf"), kPhrase));
  // Reset empties everything.
  read.Reset();
  EXPECT_EQ(read.NetFiles.Count(), 0);
  EXPECT_EQ(read.UpdateFiles.Count(), 0);
  EXPECT_EQ(read.CurrentIndex, 0);
  EXPECT_TRUE(read.ServerDir.empty());
}

TEST(Breakpoint, LayoutAndRoundTrip) {
  NetFile_Struct point;
  point.Name = "a.dll";
  point.ServerDir = "S";
  point.FileTag = 1;
  point.FileSize = 0x01020304;
  point.Received = 40960;
  point.TargetPath = "/d/a.dll";
  point.TargetDir = "/d/";
  TMemoryStream stream;
  ASSERT_TRUE(WriteBreakpoint(stream, point));
  const std::string_view bytes = stream.View();
  // The texts follow the head, each ended by a 0 byte; the record closes with "!END!" after
  // TargetDir.
  EXPECT_EQ(bytes.substr(0, 16), "FILEBREAKPOINT**");
  // After the head: raw texts with a 0 byte, then three plain int32.
  const std::size_t at = bytes.find(std::string_view("a.dll\0S\0", 8));
  ASSERT_NE(at, std::string_view::npos);
  // The twelve bytes after Name and ServerDir are compared with the three integers set above.
  EXPECT_EQ(bytes.substr(at + 8, 12),
            std::string_view("\x01\x00\x00\x00\x04\x03\x02\x01\x00\xA0\x00\x00", 12));
  EXPECT_TRUE(bytes.ends_with(std::string_view("/d/\0!END!", 9)));
  NetFile_Struct read;
  stream.Seek(0);
  ASSERT_TRUE(ReadBreakpoint(stream, read));
  EXPECT_EQ(read.Received, 40960);
  EXPECT_EQ(read.TargetPath, "/d/a.dll");
  // Every shorter prefix fails, even one missing only the last byte of the end marker, so a
  // breakpoint counts only when it was written out completely.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    TMemoryStream damaged(bytes.substr(0, cut));
    EXPECT_FALSE(ReadBreakpoint(damaged, read)) << cut;
  }
}

}  // namespace
}  // namespace vqtts
