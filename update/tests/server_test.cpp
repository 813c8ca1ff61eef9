/*
 * Tests the update server's release loading and its behaviour on the network. The Release tests
 * write a release folder with a manifest.json, call LoadRelease, and check the resulting offer,
 * the set of served paths and the error text for bad manifests. The ServerTest fixture loads a
 * one-file release, encodes its offer, runs a TUpdateServer on a loopback port in its own thread,
 * and stops and joins it in TearDown. TRawClient then speaks the wire protocol to it, checking
 * update answers, file pieces, breakpoint resumes and keep-alive pings.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/version_text.h"
#include "storage/package.h"
#include "update/offer_signature.h"
#include "update/receive_buffer.h"
#include "update/server/manifest.h"
#include "update/server/update_server.h"
#include "update/tests/raw_client.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;
using test::TRawClient;

// Sizes, versions and sha256 hashes come from the files on disk. The copied server program
// supplies a Win: version, and a file with no restart field gets RestartKind 2. A packaged file
// keeps its declared size of 1234, while PackageSize is the 13 bytes of the package.
TEST(Release, ManifestDescribesTheOffer) {
  test::TTempFolder temp;
  const std::string root = temp.Path("release");
  std::string program;
  ASSERT_TRUE(ReadWholeFile(std::string(VQTTS_PROGRAM_DIR) + "/vqtts-update-server", program));
  ASSERT_TRUE(test::PutFile(root, "files/VQTTS", program));
  ASSERT_TRUE(test::PutFile(root, "files/Doc/a.txt", "abc"));
  ASSERT_TRUE(test::PutFile(root, "files/Samples.zid", "package bytes"));
  ASSERT_TRUE(test::PutFile(root, "nested/s.vqtts", "sample"));
  ASSERT_TRUE(test::PutFile(root, "manifest.json", R"({
    "application": "VQTTS", "version": 2.5, "serverDir": "files",
    "packages": [{"name": "Samples.zid"}],
    "files": [
      {"name": "VQTTS", "restart": 1},
      {"name": "a.txt", "path": "Doc", "installIfMissing": true, "info": "note", "version": "Data:2024-01-01 10:00,2"},
      {"name": "one.vqtts", "path": "Demo", "package": "Samples.zid", "size": 1234}
    ],
    "inherits": [
      {"name": "Samples", "application": {"serverDir": "nested", "files": [{"name": "s.vqtts"}]},
       "overrides": [{"name": "s.vqtts", "newPath": "[APPDATA]\\Demo", "installIfMissing": true}]},
      {"name": "Retired"}
    ]})"));
  Release_Struct release;
  std::string error;
  ASSERT_TRUE(LoadRelease(root, release, error)) << error;
  EXPECT_EQ(release.Application, "VQTTS");
  EXPECT_FLOAT_EQ(release.Version, 2.5f);
  const AppUpdate_Struct& offer = release.Offer;
  EXPECT_EQ(offer.ServerDir, "files");
  ASSERT_EQ(offer.Files.Count(), 3);
  const UpdateFile_Struct& tool = *offer.Files.Item(0);
  EXPECT_EQ(tool.Size, static_cast<std::int32_t>(program.size()));
  EXPECT_EQ(tool.Version, LocalVersionText(root + "/files/VQTTS"));
  EXPECT_EQ(tool.Version.substr(0, 4), "Win:");
  EXPECT_EQ(tool.RestartKind, 1);
  EXPECT_EQ(tool.Info2, "sha256=" + Sha256Hex(program));
  const UpdateFile_Struct& text = *offer.Files.Item(1);
  EXPECT_EQ(text.RelPath, "Doc");
  EXPECT_TRUE(text.InstallIfMissing);
  EXPECT_EQ(text.Info1, "note");
  EXPECT_EQ(text.RestartKind, 2);
  EXPECT_EQ(text.Version, "Data:2024-01-01 10:00,2");
  const UpdateFile_Struct& packaged = *offer.Files.Item(2);
  EXPECT_EQ(packaged.Size, 1234);
  EXPECT_EQ(packaged.PackageSize, 13);
  EXPECT_EQ(packaged.Info2, "sha256=" + Sha256Hex("package bytes"));
  ASSERT_EQ(offer.Inherits.Count(), 2);
  // An inherit entry with no application is still listed, but with no App.
  EXPECT_TRUE(offer.Inherits.Item(0)->App);
  EXPECT_FALSE(offer.Inherits.Item(1)->App);
  // Every path a client will ask for, in the server's one form.
  for (const char* path : {"files\\VQTTS", "files\\Doc\\a.txt", "files\\Samples.zid",
                           "nested\\s.vqtts", "nested\\[APPDATA]\\Demo\\s.vqtts"}) {
    EXPECT_TRUE(release.Served.count(path)) << path;
  }
  EXPECT_EQ(release.Served.size(), 5u);
  // ServedKey collapses doubled separators, drops a leading separator and '.' segments, and turns
  // '/' into '\'. It returns an empty key for a path that climbs above the root.
  EXPECT_EQ(ServedKey("files\\\\VQTTS"), "files\\VQTTS");
  EXPECT_EQ(ServedKey("\\files/./Doc\\a.txt"), "files\\Doc\\a.txt");
  EXPECT_EQ(ServedKey("files\\..\\..\\etc\\passwd"), "");
}

// A packaged file with no declared size takes its size from the package entry, here 777 bytes at
// \Demo\s.vqtts. Naming a file the package does not hold fails, and the error names
// Demo\other.vqtts.
TEST(Release, PackagedSizesComeFromThePackage) {
  test::TTempFolder temp;
  const std::string root = temp.Path("release");
  ASSERT_TRUE(test::PutFile(temp.Path(""), "in/s.vqtts", std::string(777, 's')));
  ForceFolders(root + "/R");
  std::string error;
  ASSERT_TRUE(WritePackage(root + "/R/P.zid", {{temp.Path("in/s.vqtts"), "\\Demo\\", "s.vqtts"}},
                           {}, error))
      << error;
  ASSERT_TRUE(test::PutFile(root, "manifest.json", R"({"application": "A", "serverDir": "R",
      "files": [{"name": "s.vqtts", "path": "Demo", "package": "P.zid"}]})"));
  Release_Struct release;
  ASSERT_TRUE(LoadRelease(root, release, error)) << error;
  EXPECT_EQ(release.Offer.Files.Item(0)->Size, 777);
  ASSERT_TRUE(test::PutFile(root, "manifest.json", R"({"application": "A", "serverDir": "R",
      "files": [{"name": "other.vqtts", "path": "Demo", "package": "P.zid"}]})"));
  EXPECT_FALSE(LoadRelease(root, release, error));
  EXPECT_NE(error.find("holds no Demo\\other.vqtts"), std::string::npos) << error;
}

TEST(Release, BadManifestsSayWhatIsWrong) {
  struct Case {
    const char* manifest;
    const char* problem;
  };
  const Case cases[] = {
      {"{", "not valid JSON"},
      {R"({"version": 1, "files": []})", "\"application\" is missing"},
      {R"({"application": "A", "files": [{"name": "none.txt"}]})", "does not exist"},
      {R"({"application": "A", "files": [{"name": "x", "source": "../outside.txt"}]})", "inside"},
      {R"({"application": "A", "files": [{"name": "link.txt"}]})", "outside the release"},
      {R"({"application": "A", "files": [{"name": "a/b"}]})", "plain file name"},
      {R"({"application": "A", "files": [{"name": "x", "path": "..\\.."}]})", "stay inside"},
      {R"({"application": "A", "files": [{"name": "x", "package": "p.zid"}]})", "does not exist"},
      {R"({"application": "A", "packages": [{"name": "p.zid"}], "files": [{"name": "x", "package": "p.zid"}]})",
       "cannot read package"},
      {R"({"application": "A", "files": [{"name": "in.txt", "restart": 300}]})", "0 to 255"},
      {R"({"application": "A", "files": [{"name": "in.txt", "info": "\ud83d\ude00"}]})", "GBK"},
      {R"({"application": "A", "files": "x"})", "\"files\" must be a list"},
  };
  // Each manifest gets a fresh release holding in.txt and link.txt, a symlink to a file outside
  // the release, so the "source" and symlink cases have real targets to reject.
  for (const Case& c : cases) {
    test::TTempFolder temp;
    const std::string root = temp.Path("release");
    ASSERT_TRUE(test::PutFile(root, "in.txt", "x"));
    ASSERT_TRUE(test::PutFile(root, "p.zid", "x"));
    ASSERT_TRUE(test::PutFile(temp.Path(""), "outside.txt", "x"));
    ::symlink(temp.Path("outside.txt").c_str(), (root + "/link.txt").c_str());
    ASSERT_TRUE(test::PutFile(root, "manifest.json", c.manifest));
    // p.zid is removed so that a file naming an unlisted package finds nothing. Manifests that
    // list packages get the one-byte file back, which exists but cannot be read as a package.
    std::remove((root + "/p.zid").c_str());
    if (std::string(c.manifest).find("packages") != std::string::npos) {
      ASSERT_TRUE(test::PutFile(root, "p.zid", "x"));
    }
    Release_Struct release;
    std::string error;
    EXPECT_FALSE(LoadRelease(root, release, error)) << c.manifest;
    EXPECT_NE(error.find(c.problem), std::string::npos) << c.manifest << " gave: " << error;
  }
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp.Path("release");
    content = test::RandomBytes(120000, 9);
    ASSERT_TRUE(test::PutFile(root, "R/big.bin", content));
    ASSERT_TRUE(test::PutFile(root, "manifest.json", R"({"application": "VQTTS", "version": 2.5,
        "serverDir": "R", "files": [{"name": "big.bin"}]})"));
    std::string error;
    ASSERT_TRUE(LoadRelease(root, release, error)) << error;
    ASSERT_TRUE(EncodeAppUpdate(release.Offer, offer));
    server = std::make_unique<TUpdateServer>(release, offer, nullptr, 100);
    ASSERT_TRUE(server->Listen("127.0.0.1", 0, error)) << error;
    // Run blocks until Stop, so it gets its own thread. TearDown must call Stop before join, or
    // join would never return.
    thread = std::thread([this] { server->Run(); });
  }
  void TearDown() override {
    server->Stop();
    thread.join();
  }

  static std::string Request(const std::string& path, std::int32_t position) {
    std::string bytes;
    EncodeFileReq({"", path, position}, bytes);
    return bytes;
  }

  test::TTempFolder temp;
  std::string root, content, offer;
  Release_Struct release;
  std::unique_ptr<TUpdateServer> server;
  std::thread thread;
};

// Three update requests. The same application in lower case with an older version gets the offer,
// while the current version and an unknown application each get NoUpdateFiles.
TEST_F(ServerTest, AnswersRequestsAndServesPieces) {
  TRawClient client(server->Port());
  ASSERT_TRUE(client.connected);
  std::string bytes;
  ASSERT_TRUE(EncodeCommonMsgReq({"", "UpdateFilesReq", "vqtts", "2.01"}, bytes));
  client.Send(bytes);
  ASSERT_TRUE(EncodeCommonMsgReq({"", "UpdateFilesReq", "VQTTS", "2.50"}, bytes));
  client.Send(bytes);
  ASSERT_TRUE(EncodeCommonMsgReq({"", "UpdateFilesReq", "Other", "1.00"}, bytes));
  client.Send(bytes);
  client.Receive(3, 2s);
  ASSERT_GE(client.seen.size(), 3u);
  EXPECT_EQ(client.seen[0], "Offer:1");
  EXPECT_EQ(client.seen[1], "Res:NoUpdateFiles:");  // current
  EXPECT_EQ(client.seen[2], "Res:NoUpdateFiles:");  // not ours
  client.seen.clear();

  // Pieces of at most 51200 bytes, an end mark past the end, unknown and climbing paths refused.
  client.Send(Request("R\\\\big.bin", 0) + Request("R\\big.bin", 51200) +
              Request("R\\big.bin", 102400) + Request("R\\big.bin", 120000) +
              Request("R\\none.bin", 0) + Request("R\\..\\manifest.json", 0));
  // Expected: pieces capped at 51200 bytes (120000 splits as 51200, 51200 and 17600), an empty
  // piece at position 120000, and the same refusal text for the unknown file and for the path
  // climbing to the manifest. The doubled separator in the first request is still served.
  client.Receive(6, 2s);
  EXPECT_EQ(client.seen, (std::vector<std::string>{"FD:0:51200", "FD:51200:51200",
                                                   "FD:102400:17600", "FD:120000:0",
                                                   "Res:FileRes:文件不存在！",
                                                   "Res:FileRes:文件不存在！"}));
  // The raw client joins the piece data, so the three pieces must rebuild the file exactly.
  EXPECT_EQ(client.data, content);
  client.seen.clear();

  // A breakpoint of the same file resumes; one of another version starts over.
  const auto& served = release.Served.at("R\\big.bin");
  // A breakpoint carrying the served FileTag resumes at 100000 and gets the remaining 20000 bytes.
  // One carrying a different tag starts over at 0.
  ASSERT_TRUE(EncodeFilePoint({"R\\big.bin", "R", served.FileTag, served.Size, 100000}, bytes));
  client.Send(bytes);
  ASSERT_TRUE(EncodeFilePoint({"R\\big.bin", "R", served.FileTag + 1, served.Size, 100000}, bytes));
  client.Send(bytes);
  client.Receive(2, 2s);
  EXPECT_EQ(client.seen, (std::vector<std::string>{"FD:100000:20000", "FD:0:51200"}));
}

// The server pings every connection. The answering client replies with a pong to each of six pings
// and must stay open. The silent one must receive at least two pings and then be closed, all
// within three seconds.
TEST_F(ServerTest, PingsAndDropsSilentClients) {
  TRawClient silent(server->Port()), answering(server->Port());
  const auto start = std::chrono::steady_clock::now();
  // Each Receive waits for one more message than has been seen so far, so every round takes
  // exactly one ping before the pong goes out.
  for (int i = 0; i < 6; ++i) {
    answering.Receive(answering.seen.size() + 1, 1s);
    answering.Send(EncodePong());
  }
  EXPECT_EQ(answering.seen, std::vector<std::string>(6, "PING"));
  EXPECT_FALSE(answering.closed);
  silent.Receive(100, 2s);
  EXPECT_TRUE(silent.closed);
  EXPECT_GE(silent.seen.size(), 2u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

}  // namespace
}  // namespace vqtts
