/*
 * Runs vqtts-cli update as a separate process against a local update server that serves a signed
 * release, then checks what it prints, what it installs into the program folder and its exit code.
 * Each fixture test gets a fresh temporary folder with signing keys, a release tree holding a
 * 200000-byte tool and a document, and a program folder holding an old tool. The fixture starts
 * the server and then writes the program folder's settings to point at it. Success exits with 0, a
 * failed check or connection with 1, and bad arguments with 2.
 */
#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

using test::CliRun;
using test::RunCli;

class UpdateCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys = test::MakeSigningKeys(temp.Path(""));
    ASSERT_TRUE(test::PutFile(temp.Path("release"), "V/tool", test::RandomBytes(200000, 3)));
    ASSERT_TRUE(test::PutFile(temp.Path("release"), "V/Doc/a.txt", "text"));
    // a.txt is listed with installIfMissing and the path Doc, and the program folder starts
    // without it, so an update is expected to create program/Doc/a.txt; serverDir V matches the
    // release subfolder holding both files.
    ASSERT_TRUE(test::PutFile(temp.Path("release"), "manifest.json", R"({
        "application": "VQTTS", "version": 3, "serverDir": "V",
        "files": [{"name": "tool"}, {"name": "a.txt", "path": "Doc", "installIfMissing": true}]})"));
    // The old content lets the first test check that the replaced tool survives as tool.bak.
    ASSERT_TRUE(test::PutFile(temp.Path("program"), "tool", "old"));
    ASSERT_TRUE(server.Start(temp.Path("release"), keys.SecretFile, temp.Path("server.log")))
        << server.Log();
    // The settings can only be written once the server runs, because its port is known only then.
    WriteSettings(keys.PublicKey, server.Port());
  }

  // The program folder's settings: the shipped pass phrases, this test's server and key.
  void WriteSettings(const std::string& publicKey, int port) {
    const std::string shipped = test::ReadFile(std::string(VQTTS_PROGRAM_DIR) + "/vqtts.ini");
    // Keeps everything before the shipped [Update] section, so the pass phrases stay and this
    // test's section replaces it; with no [Update], find gives npos and the whole file is kept.
    const std::string keys = shipped.substr(0, shipped.find("[Update]"));
    ASSERT_TRUE(test::PutFile(temp.Path("program"), "vqtts.ini",
                              keys + "[Update]\nHost=127.0.0.1\nPort=" + std::to_string(port) +
                                  "\nPublicKey=" + publicKey + "\n"));
  }

  std::string Folders() const {
    return "--data " + temp.Path("data") + " --program-dir " + temp.Path("program");
  }

  test::TTempFolder temp;
  test::TSigningKeys keys;
  test::TUpdateServerProcess server;
};

TEST_F(UpdateCliTest, UpdatesThenReportsTheSoftwareCurrent) {
  CliRun run = RunCli("update " + Folders());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("downloading 2 files"), std::string::npos) << run.out;
  // 200000 bytes / 1024 = 195.3, so the size is shown in units of 1024 bytes.
  EXPECT_NE(run.out.find("  tool 195.3k"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("updated: 2 downloads installed"), std::string::npos) << run.out;
  EXPECT_EQ(test::ReadFile(temp.Path("program/tool")), test::ReadFile(temp.Path("release/V/tool")));
  // The replaced tool is kept beside the new one with a .bak suffix.
  EXPECT_EQ(test::ReadFile(temp.Path("program/tool.bak")), "old");
  EXPECT_EQ(test::ReadFile(temp.Path("program/Doc/a.txt")), "text");

  // A second run finds nothing newer, and both the localized message and the English line report
  // it.
  run = RunCli("update " + Folders());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("当前软件版本已最新!"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("is up to date"), std::string::npos) << run.out;
}

TEST_F(UpdateCliTest, ThroughASocksProxyWithAUser) {
  test::TProxyProcess proxy;
  ASSERT_TRUE(proxy.StartMicrosocks(temp.Path(""), "teacher", "p@ss:word")) << proxy.Log();
  const std::string at = "127.0.0.1:" + std::to_string(proxy.Port());
  // %-escapes for the characters that separate the parts.
  CliRun run = RunCli("update --proxy socks5://teacher:p%40ss%3Aword@" + at + " " + Folders());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("p@ss"), std::string::npos);  // never shown
  EXPECT_EQ(test::ReadFile(temp.Path("program/Doc/a.txt")), "text");

  // The password may come from the environment instead of the command line.
  std::remove(temp.Path("program/Doc/a.txt").c_str());
  // With no colon after the user, the password comes from VQTTS_PROXY_PASSWORD; the document was
  // removed so that this run has a file to install again.
  run = RunCli("update --proxy socks5://teacher@" + at + " " + Folders(),
               "VQTTS_PROXY_PASSWORD='p@ss:word'");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(test::ReadFile(temp.Path("program/Doc/a.txt")), "text");
}

TEST_F(UpdateCliTest, FailuresExitWithOne) {
  // Keys made in another folder, so the program folder trusts a key that did not sign the server's
  // offer, and the tool must stay untouched.
  const test::TSigningKeys other = test::MakeSigningKeys(temp.Path("other"));
  WriteSettings(other.PublicKey, server.Port());
  CliRun run = RunCli("update " + Folders());
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("升级文件校验失败:VQTTS"), std::string::npos) << run.out;
  EXPECT_EQ(test::ReadFile(temp.Path("program/tool")), "old");

  // FreePort gives a port that nothing listens on, and --server overrides the settings' host and
  // port, so connecting fails.
  run = RunCli("update --server 127.0.0.1:" + std::to_string(test::FreePort()) + " " + Folders());
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("连接出错"), std::string::npos) << run.out;
}

TEST(UpdateCli, BadArgumentsExitWithTwo) {
  // Each case breaks one rule: no --data, an option without a value, an unsupported proxy scheme,
  // a server without a port, an unknown option.
  for (const char* arguments :
       {"update", "update --data", "update --data d --proxy ftp://x:1",
        "update --data d --server nohost", "update --data d --bogus 1"}) {
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.out;
    EXPECT_NE(run.out.find("usage: vqtts-cli update"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace vqtts
