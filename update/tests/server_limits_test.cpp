// vqtts-update-server under clients that do not play by the rules, run as the real program:
// clients that ask and never read, floods of connections, a secret key others can read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "Common/tests/temp_folder.h"
#include "cli/tests/run_cli.h"
#include "update/messages.h"
#include "update/tests/raw_client.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;
using test::TRawClient;

// The peak resident memory of a process (VmHWM), in KiB; -1 when unknown.
long PeakMemoryKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::string Request(const std::string& path, std::int32_t position) {
  std::string bytes;
  EncodeFileReq({"", path, position}, bytes);
  return bytes;
}

class ServerLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp.Path("release");
    content = test::RandomBytes(4u << 20, 5);
    ASSERT_TRUE(test::PutFile(root, "R/big.bin", content));
    ASSERT_TRUE(test::PutFile(root, "manifest.json", R"({"application": "VQTTS", "version": 2.5,
        "serverDir": "R", "files": [{"name": "big.bin"}]})"));
  }

  // A client that downloads the whole file piece by piece, as the update client does.
  static bool Download(int port, const std::string& expected) {
    TRawClient client(port);
    if (!client.connected) return false;
    for (std::size_t at = 0; at < expected.size();) {
      const std::size_t before = client.data.size();
      client.Send(Request("R\\big.bin", static_cast<std::int32_t>(at)));
      // Pings may come first; the piece within a minute (a loaded machine, the sanitizers).
      const auto end = std::chrono::steady_clock::now() + 60s;
      while (client.data.size() == before && !client.closed &&
             std::chrono::steady_clock::now() < end) {
        client.Receive(client.seen.size() + 1, 1s);
      }
      if (client.data.size() == before) return false;
      at = client.data.size();
    }
    return client.data == expected;
  }

  test::TTempFolder temp;
  std::string root, content;
};

// Five hundred clients ask for pieces as fast as they can and never read one.
TEST_F(ServerLimits, ClientsThatNeverReadHoldLittleMemoryWhileOthersAreServed) {
  test::TUpdateServerProcess server;
  ASSERT_TRUE(server.Start(root, {}, temp.Path("server.log"),
                           {"--max-connections", "1000", "--max-per-address", "1000"}))
      << server.Log();
  std::string requests;
  for (int i = 0; requests.size() < (64u << 10); ++i) {
    requests += Request("R\\big.bin", (i % 80) * 51200);
  }
  std::vector<std::unique_ptr<TRawClient>> greedy;
  for (int i = 0; i < 500; ++i) {
    greedy.push_back(std::make_unique<TRawClient>(server.Port(), "127.0.0.2"));
    ASSERT_TRUE(greedy.back()->connected) << i;
    greedy.back()->SendWithoutWaiting(requests);
  }
  // More requests while the server is busy with the others, until nobody takes any more.
  for (int round = 0; round < 5; ++round) {
    std::size_t taken = 0;
    for (auto& client : greedy) taken += client->SendWithoutWaiting(requests);
    if (taken == 0) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(Download(server.Port(), content));
  const long peak = PeakMemoryKiB(server.Pid());
  ASSERT_GT(peak, 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (The sanitizers' own bookkeeping would be counted too.)
  EXPECT_LT(peak, 100 * 1024) << "KiB";
#endif
  std::printf("[ server peak memory with 500 clients that never read: %ld KiB ]\n", peak);
}

TEST_F(ServerLimits, ConnectionsBeyondTheCapsAreClosedAtOnce) {
  test::TUpdateServerProcess server;
  ASSERT_TRUE(server.Start(root, {}, temp.Path("server.log"),
                           {"--max-connections", "12", "--max-per-address", "5"}))
      << server.Log();
  struct Source {
    const char* address;
    int connections;
    int kept;  // the rest are closed by the server
  };
  const Source sources[] = {{"127.0.0.2", 8, 5}, {"127.0.0.3", 5, 5}, {"127.0.0.4", 4, 2}};
  std::vector<std::unique_ptr<TRawClient>> clients;
  for (const Source& source : sources) {
    for (int i = 0; i < source.connections; ++i) {
      clients.push_back(std::make_unique<TRawClient>(server.Port(), source.address));
      ASSERT_TRUE(clients.back()->connected);
    }
  }
  std::this_thread::sleep_for(300ms);
  std::size_t at = 0;
  for (const Source& source : sources) {
    int kept = 0;
    for (int i = 0; i < source.connections; ++i, ++at) {
      clients[at]->Receive(1, 5ms);
      kept += clients[at]->closed ? 0 : 1;
    }
    EXPECT_EQ(kept, source.kept) << source.address;
  }
  // A place freed is taken again.
  clients.front().reset();
  std::this_thread::sleep_for(200ms);
  TRawClient again(server.Port(), "127.0.0.4");
  again.Receive(1, 300ms);
  EXPECT_FALSE(again.closed);
  EXPECT_NE(server.Log().find("refused (too many connections from there)"), std::string::npos);
  EXPECT_NE(server.Log().find("refused (server full)"), std::string::npos);
}

TEST_F(ServerLimits, AKeyFileOthersCanReadIsRefused) {
  const test::TSigningKeys keys = test::MakeSigningKeys(temp.Path(""));
  struct Case {
    mode_t mode;
    bool starts;
  };
  const Case cases[] = {{0600, true},  {0400, true},  {0640, false},
                        {0604, false}, {0620, false}, {0644, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(keys.SecretFile.c_str(), c.mode), 0);
    if (c.starts) {
      test::TUpdateServerProcess server;
      EXPECT_TRUE(server.Start(root, keys.SecretFile, temp.Path(std::to_string(c.mode) + ".log")))
          << server.Log();
      continue;
    }
    const test::CliRun run = test::RunShellCommand(
        "timeout 20 " + std::string(VQTTS_PROGRAM_DIR) + "/vqtts-update-server --root '" + root +
        "' --port 0 --listen 127.0.0.1 --key '" + keys.SecretFile + "' 2>&1");
    EXPECT_EQ(run.exitCode, 1) << std::oct << c.mode;
    EXPECT_NE(run.out.find("can be read or changed by others"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace vqtts
