#include "update/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/byte_order.h"

namespace vqtts {
namespace {

std::string Le32(std::int32_t value) {
  std::string bytes;
  AppendLE(bytes, value);
  return bytes;
}

// "I" length, the bytes, 0x00.
std::string WireText(std::string_view bytes) {
  return "I" + Le32(static_cast<std::int32_t>(bytes.size())) + std::string(bytes) + std::string(1, '\0');
}

std::unique_ptr<AppUpdate_Struct> SampleOffer(bool withInherit) {
  auto owned = std::make_unique<AppUpdate_Struct>();
  AppUpdate_Struct& offer = *owned;
  offer.ServerDir = "VQTTS";
  offer.VersionNumber = 2.05f;
  offer.Info = "ed25519=abc";
  auto f = std::make_unique<UpdateFile_Struct>();
  f->Name = "示例.dat";
  f->Size = 1234;
  f->RelPath = "[APPDATA]\\SysRes";
  f->Version = "Data:2024-01-02 03:04,5";
  f->PackageName = "Pack.zid";
  f->PackageSize = 999;
  f->Info1 = "one";
  f->InstallIfMissing = true;
  f->RestartKind = 2;
  f->Info2 = "sha256=00ff";
  offer.Files.Add("示例.dat", std::move(f));
  if (withInherit) {
    auto inherit = std::make_unique<InheritAppUpdate_Struct>();
    inherit->Name = "Samples";
    inherit->App = std::make_unique<AppUpdate_Struct>();
    inherit->App->ServerDir = "Samples";
    auto nested = std::make_unique<UpdateFile_Struct>();
    nested->Name = "a.vqtts";
    inherit->App->Files.Add("a.vqtts", std::move(nested));
    auto o = std::make_unique<InheritUpdateFile_Struct>();
    o->Name = "a.vqtts";
    o->RelPath = "Demo";
    o->NewRelPath = "Demo2";
    o->InstallIfMissing = true;
    o->RestartKind = 1;
    inherit->Overrides.Add(OverrideKey("Demo", "a.vqtts"), std::move(o));
    offer.Inherits.Add("Samples", std::move(inherit));
    auto none = std::make_unique<InheritAppUpdate_Struct>();
    none->Name = "Old";
    offer.Inherits.Add("Old", std::move(none));
  }
  return owned;
}

TEST(Messages, FileReqBytesAreExact) {
  std::string bytes;
  ASSERT_TRUE(EncodeFileReq({"", "VQTTS\\中.dll", 51200}, bytes));
  // 中 is D6 D0 in GBK.
  const std::string expected = std::string(1, '\x05') + "FileReq" + WireText("") +
                               WireText("VQTTS\\\xD6\xD0.dll") + "I" + Le32(51200);
  EXPECT_EQ(bytes, expected);
}

TEST(Messages, EveryMessageRoundTrips) {
  std::string bytes;
  std::size_t pos = 1;

  CommonMsgReq_Struct req{"", "UpdateFilesReq", "VQTTS", "2.01"}, reqOut;
  ASSERT_TRUE(EncodeCommonMsgReq(req, bytes));
  ASSERT_EQ(DecodeCommonMsgReq(bytes, pos = 1, reqOut), DecodeStatus::Ok);
  EXPECT_EQ(pos, bytes.size());
  EXPECT_EQ(reqOut.Kind, "UpdateFilesReq");
  EXPECT_EQ(reqOut.Param2, "2.01");

  CommonMsgRes_Struct res{"", "FileRes", true, "路径", "文件不存在！"}, resOut;
  ASSERT_TRUE(EncodeCommonMsgRes(res, bytes));
  ASSERT_EQ(DecodeCommonMsgRes(bytes, pos = 1, resOut), DecodeStatus::Ok);
  EXPECT_TRUE(resOut.Ok);
  EXPECT_EQ(resOut.Param1, "路径");
  EXPECT_EQ(resOut.Param2, "文件不存在！");

  FilePointMsg_Struct point{"a\\b.dll", "a", 7, 100, 40}, pointOut;
  ASSERT_TRUE(EncodeFilePoint(point, bytes));
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 51);
  ASSERT_EQ(DecodeFilePoint(bytes, pos = 1, pointOut), DecodeStatus::Ok);
  EXPECT_EQ(pointOut.Path, "a\\b.dll");
  EXPECT_EQ(pointOut.Received, 40);

  FileData_Struct piece;
  piece.Path = "a\\b.dll";
  piece.FileTag = 3;
  piece.FileSize = 10;
  piece.Position = 4;
  piece.DataLength = 3;
  piece.EndPosition = 7;
  ASSERT_TRUE(EncodeFileDataHead(piece, bytes));
  bytes += "xyz";
  FileData_Struct pieceOut;
  std::size_t dataStart = 0, missing = 9;
  ASSERT_EQ(DecodeFileData(bytes, pos = 1, pieceOut, dataStart, missing), DecodeStatus::Ok);
  EXPECT_EQ(pieceOut.Data, "xyz");
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(dataStart, bytes.size() - 3);
  EXPECT_EQ(pos, bytes.size());

  EXPECT_EQ(DecodePing(EncodePing(), pos = 1), DecodeStatus::Ok);
  EXPECT_EQ(DecodePong(EncodePong(), pos = 1), DecodeStatus::Ok);
}

TEST(Messages, OffersRoundTripWithInheritsAndOverrides) {
  for (const bool withInherit : {false, true}) {
    const auto offer = SampleOffer(withInherit);
    std::string bytes;
    ASSERT_TRUE(EncodeAppUpdate(*offer, bytes));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), withInherit ? 60 : 50);
    AppUpdate_Struct out;
    std::size_t pos = 1;
    const DecodeStatus status =
        withInherit ? DecodeAppUpdate2(bytes, pos, out) : DecodeAppUpdate(bytes, pos, out);
    ASSERT_EQ(status, DecodeStatus::Ok);
    EXPECT_EQ(pos, bytes.size());
    EXPECT_EQ(out.ServerDir, "VQTTS");
    EXPECT_FLOAT_EQ(out.VersionNumber, 2.05f);
    EXPECT_EQ(out.Info, "ed25519=abc");
    ASSERT_EQ(out.Files.Count(), 1);
    const UpdateFile_Struct& f = *out.Files.Item(0);
    EXPECT_EQ(out.Files.Key(0), "示例.dat");
    EXPECT_EQ(f.RelPath, "[APPDATA]\\SysRes");
    EXPECT_EQ(f.Version, "Data:2024-01-02 03:04,5");
    EXPECT_EQ(f.Size, 1234);
    EXPECT_EQ(f.PackageSize, 999);
    EXPECT_TRUE(f.InstallIfMissing);
    EXPECT_EQ(f.RestartKind, 2);
    EXPECT_EQ(f.Info2, "sha256=00ff");
    ASSERT_EQ(out.Inherits.Count(), withInherit ? 2 : 0);
    if (!withInherit) continue;
    const InheritAppUpdate_Struct& samples = *out.Inherits.Item(0);
    ASSERT_TRUE(samples.App);
    EXPECT_EQ(samples.App->ServerDir, "Samples");
    EXPECT_EQ(samples.App->Files.Count(), 1);
    InheritUpdateFile_Struct* o = nullptr;
    ASSERT_GE(samples.Overrides.IndexOf("demo\\A.VQTTS", o), 0);  // keys ignore case
    EXPECT_EQ(o->NewRelPath, "Demo2");
    EXPECT_EQ(o->RestartKind, 1);
    EXPECT_FALSE(out.Inherits.Item(1)->App);
  }
}

// Every proper prefix of a message is Incomplete and leaves the position alone.
TEST(Messages, EveryPrefixIsIncomplete) {
  std::string offer2;
  ASSERT_TRUE(EncodeAppUpdate(*SampleOffer(true), offer2));
  std::string res;
  ASSERT_TRUE(EncodeCommonMsgRes({"", "FileRes", false, "p", "q"}, res));
  for (std::size_t cut = 1; cut < offer2.size(); ++cut) {
    AppUpdate_Struct out;
    std::size_t pos = 1;
    ASSERT_EQ(DecodeAppUpdate2(std::string_view(offer2).substr(0, cut), pos, out),
              DecodeStatus::Incomplete)
        << cut;
    ASSERT_EQ(pos, 1u);
  }
  for (std::size_t cut = 1; cut < res.size(); ++cut) {
    CommonMsgRes_Struct out;
    std::size_t pos = 1;
    ASSERT_EQ(DecodeCommonMsgRes(std::string_view(res).substr(0, cut), pos, out),
              DecodeStatus::Incomplete)
        << cut;
    ASSERT_EQ(pos, 1u);
  }
}

TEST(Messages, MalformedCases) {
  struct Case {
    const char* name;
    std::string bytes;
    DecodeStatus expected;
  };
  std::string tooLong, atLimit;
  FileData_Struct piece;
  piece.DataLength = 51201;
  ASSERT_TRUE(EncodeFileDataHead(piece, tooLong));
  piece.DataLength = 51200;
  ASSERT_TRUE(EncodeFileDataHead(piece, atLimit));
  const std::string fullAtLimit = atLimit + std::string(51200, 'd');
  std::string plainOffer;
  ASSERT_TRUE(EncodeAppUpdate(*SampleOffer(false), plainOffer));
  const Case cases[] = {
      {"six letters of the tag", "\x03" "Common", DecodeStatus::Incomplete},
      {"a seventh byte that does not continue the tag", "\x03" "CommonX", DecodeStatus::Malformed},
      {"DataLength 51201", tooLong + std::string(51201, 'd'), DecodeStatus::Malformed},
      {"DataLength 51200", fullAtLimit, DecodeStatus::Ok},
      {"AppUpdate2 ending after its tag", "<AppUpdate2", DecodeStatus::Incomplete},
      {"AppUpdate2 nesting something else", "<AppUpdate2\x33" + plainOffer.substr(1),
       DecodeStatus::Malformed},
      {"AppUpdate2 with an unknown inherit kind",
       "<AppUpdate2" + plainOffer + "I" + Le32(1) + WireText("x") + WireText("Xyz"),
       DecodeStatus::Malformed},
      {"a text that is not GBK", "\x05" "FileReq" + WireText("") + WireText("\xFF\xFF") + "I" + Le32(0),
       DecodeStatus::Malformed},
      {"a negative file count", "2AppUpdate" + WireText("") + "F" + std::string(4, '\0') +
                                    WireText("") + "I" + Le32(-1),
       DecodeStatus::Malformed},
  };
  for (const Case& c : cases) {
    std::size_t pos = 1;
    DecodeStatus status = DecodeStatus::Ok;
    switch (static_cast<std::uint8_t>(c.bytes[0])) {
      case 3: {
        CommonMsgRes_Struct out;
        status = DecodeCommonMsgRes(c.bytes, pos, out);
        break;
      }
      case 5: {
        FileReq_Struct out;
        status = DecodeFileReq(c.bytes, pos, out);
        break;
      }
      case 6: {
        FileData_Struct out;
        std::size_t dataStart = 0, missing = 0;
        status = DecodeFileData(c.bytes, pos, out, dataStart, missing);
        break;
      }
      case 50: {
        AppUpdate_Struct out;
        status = DecodeAppUpdate(c.bytes, pos, out);
        break;
      }
      case 60: {
        AppUpdate_Struct out;
        status = DecodeAppUpdate2(c.bytes, pos, out);
        break;
      }
    }
    EXPECT_EQ(status, c.expected) << c.name;
    if (status != DecodeStatus::Ok) {
      EXPECT_EQ(pos, 1u) << c.name;
    }
  }
}

TEST(Messages, OkByteIsAnyNonZeroAndMissingDataIsCounted) {
  std::string bytes;
  ASSERT_TRUE(EncodeCommonMsgRes({"", "K", true, "", ""}, bytes));
  const std::size_t okAt = bytes.find('C', 1 + 12);
  ASSERT_NE(okAt, std::string::npos);
  bytes[okAt + 1] = '\x7F';
  CommonMsgRes_Struct out;
  std::size_t pos = 1;
  ASSERT_EQ(DecodeCommonMsgRes(bytes, pos, out), DecodeStatus::Ok);
  EXPECT_TRUE(out.Ok);

  FileData_Struct piece;
  piece.Path = "f";
  piece.DataLength = 100;
  ASSERT_TRUE(EncodeFileDataHead(piece, bytes));
  const std::size_t headSize = bytes.size();
  bytes += std::string(30, 'x');
  FileData_Struct header;
  std::size_t dataStart = 0, missing = 0;
  pos = 1;
  ASSERT_EQ(DecodeFileData(bytes, pos, header, dataStart, missing), DecodeStatus::Incomplete);
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(dataStart, headSize);
  EXPECT_EQ(missing, 70u);
  EXPECT_EQ(header.Path, "f");
}

TEST(Messages, TextsWithoutGbkFormCannotBeSent) {
  std::string bytes = "unchanged";
  EXPECT_FALSE(EncodeFileReq({"", "emoji \xF0\x9F\x98\x80", 0}, bytes));
  EXPECT_EQ(bytes, "unchanged");
}

}  // namespace
}  // namespace vqtts
