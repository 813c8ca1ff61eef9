// The client against the real update server over loopback, directly and through real proxies.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "Common/file_utils.h"
#include "Common/settings.h"
#include "Common/tests/temp_folder.h"
#include "update/network_settings.h"
#include "update/offer_signature.h"
#include "update/tests/controller_harness.h"
#include "update/tests/release_fixture.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;

// Forwards one connection to a target and cuts it after a number of bytes from the target.
class TCuttingRelay {
 public:
  // Binds the listener to loopback port 0 so the kernel picks a free port, reads that port back
  // with getsockname, and only then starts the thread, because Run uses m_listener from the start.
  TCuttingRelay(int targetPort, std::size_t cutAfter) : m_target(targetPort), m_cutAfter(cutAfter) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Address(0);
    // getsockname reads and overwrites length, so it must start as the size of the address buffer.
    socklen_t length = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 1);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  // Setting m_stop makes Run leave whichever 50 ms poll loop it is in; the join comes before
  // closing the listener so the thread never polls a closed descriptor.
  ~TCuttingRelay() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
  }
  int Port() const { return m_port; }
  // Atomic because the relay thread adds to it while the test thread may read it.
  std::size_t Forwarded() const { return m_forwarded; }

 private:
  // Every address is loopback; port 0 asks the kernel to choose.
  static sockaddr_in Address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // Serves one connection only: waits for it, opens a connection to the target, then copies both
  // ways until a side closes, a send is short, the limit is hit or m_stop is set. Closing both
  // sockets at the end looks like a dropped connection to the client.
  void Run() {
    pollfd accepting{m_listener, POLLIN, 0};
    // Any nonzero poll result, an error included, ends the wait and goes on to accept.
    while (!m_stop && ::poll(&accepting, 1, 50) == 0) {
    }
    if (m_stop) return;
    const int client = ::accept(m_listener, nullptr, nullptr);
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Address(m_target);
    ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
    char buffer[16384];
    while (!m_stop) {
      pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      // A timeout or error only loops back to check m_stop.
      if (::poll(both, 2, 50) <= 0) continue;
      if (both[0].revents) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        // Bytes from the client are passed on but not counted, so only the target's bytes count
        // towards the cut. MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE.
        if (got <= 0 || ::send(server, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) break;
      }
      if (both[1].revents) {
        // room is never zero here, because the loop breaks once m_forwarded reaches m_cutAfter.
        // Capping each read by room makes the client get exactly m_cutAfter bytes. For example,
        // with 150000 and 147456 bytes already sent (nine full 16384-byte reads), the next read
        // asks for at most 2544.
        const std::size_t room = m_cutAfter - m_forwarded;
        const ssize_t got = ::recv(server, buffer, std::min(room, sizeof buffer), 0);
        if (got <= 0 || ::send(client, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) break;
        m_forwarded += static_cast<std::size_t>(got);
        if (m_forwarded >= m_cutAfter) break;
      }
    }
    ::close(client);
    ::close(server);
  }

  int m_listener = -1;
  int m_port = 0;
  int m_target;
  std::size_t m_cutAfter;
  std::atomic<std::size_t> m_forwarded{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class EndToEndTest : public test::TReleaseTest {
 protected:
  // Program and serve folders are the same folder. Automatic update and connection are off, so
  // only an explicit Connect starts work. With InstallAtOnce set, a run goes on to Installed; the
  // test that clears it stops at DownloadReady instead.
  std::unique_ptr<TUpdateController> MakeController(std::string publicKey) {
    UpdateControllerConfig_Struct config;
    config.DataFolder = data;
    config.ProgramFolder = program;
    config.ServeFolder = program;
    config.PublicKey = std::move(publicKey);
    config.PassPhrase = ProgramPassPhrases().Update;
    auto controller = std::make_unique<TUpdateController>(config, view);
    controller->Options.AutoUpdate = false;
    controller->Options.AutoConnect = false;
    controller->InstallAtOnce = true;
    return controller;
  }

  // Connects and runs until the update is installed or something ends it.
  void RunUpdate(TUpdateController& controller) {
    // The predicate lists every outcome that ends a run, so Drive returns as soon as any is
    // recorded. Drive's own result is ignored; callers check the outcomes afterwards.
    controller.Connect();
    test::Drive(controller, view, [&] {
      return view.Has(UpdateOutcome::Installed) || view.Has(UpdateOutcome::InstallFailed) ||
             view.Has(UpdateOutcome::UpToDate) || view.Has(UpdateOutcome::OfferRefused) ||
             view.Has(UpdateOutcome::ConnectionFailed) || view.Has(UpdateOutcome::ConnectionLost);
    });
  }

  // The streamed failure detail and message are printed only when the first expectation fails.
  // optional.dat is expected to stay uninstalled, and the two sample files come out of the package
  // into the data folder.
  void ExpectInstalled() {
    EXPECT_TRUE(view.Has(UpdateOutcome::Installed)) << view.Detail(UpdateOutcome::InstallFailed)
                                                    << view.message;
    EXPECT_EQ(test::ReadFile(program + "tool"), test::ReadFile(release + "/VQTTS/tool"));
    EXPECT_EQ(test::ReadFile(program + "tool.bak"), "old tool");
    EXPECT_EQ(test::ReadFile(program + "Doc/readme.txt"), "read me");
    EXPECT_EQ(test::ReadFile(data + "SysRes/m.dat"), test::ReadFile(release + "/VQTTS/m.dat"));
    EXPECT_FALSE(FileExists(program + "optional.dat"));
    EXPECT_TRUE(test::ReadFile(data + "Demo/one.vqtts") == test::ReadFile(temp.Path("samples/one.vqtts")));
    EXPECT_EQ(test::ReadFile(data + "Demo/two.vqtts"), "second sample");
  }

  test::TRecordingView view;
  test::TRecordingReporter reporter;
};

// The second pass builds a new controller over the same folders, so it sees the freshly installed
// files and must report UpToDate.
TEST_F(EndToEndTest, FullUpdateIsInstalledWithBackupsThenTheSoftwareIsCurrent) {
  StartServer(keys.SecretFile);
  auto controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  ExpectInstalled();
  EXPECT_EQ(view.Detail(UpdateOutcome::Installed), "restart");  // the tool asks for it
  EXPECT_TRUE(view.ended);
  // The reporter must have shown exactly one message box.
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"升级成功,请重启软件!"});
  EXPECT_EQ(view.rows.size(), 4u);  // three files and the package
  // The programme file is removed once installation has finished.
  EXPECT_FALSE(FileExists(controller->ProgrammePath()));
  std::vector<std::string> left;
  EXPECT_EQ(FindFiles(DownloadRootOf(data) + "*", left, true), 0);  // downloads cleared

  // Everything is current now.
  view.outcomes.clear();
  controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  EXPECT_TRUE(view.Has(UpdateOutcome::UpToDate));
  EXPECT_EQ(view.message, "当前软件版本已最新!");
}

TEST_F(EndToEndTest, ProgressAfterTheLastFileLeavesTheDownloadReady) {
  StartServer(keys.SecretFile);
  auto controller = MakeController(keys.PublicKey);
  controller->InstallAtOnce = false;
  controller->Connect();
  ASSERT_TRUE(
      test::Drive(*controller, view, [&] { return view.Has(UpdateOutcome::DownloadReady); }));
  EXPECT_EQ(view.status, "就绪!");
  // The thread's last progress request may come after the last file was finished.
  controller->OnProgress();
  EXPECT_EQ(view.status, "就绪!");
  // With InstallAtOnce off, the programme file stays on disk for a later installation.
  EXPECT_TRUE(FileExists(controller->ProgrammePath()));
}

// A manifest with an empty file list makes the server send no files, which the client shows as a
// distinct message.
TEST_F(EndToEndTest, ServerSaysNoUpdateFilesToCurrentOrOtherClients) {
  ASSERT_TRUE(test::PutFile(release, "manifest.json", R"({
      "application": "VQTTS", "version": 2.01, "files": []})"));
  StartServer(keys.SecretFile);
  auto controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  EXPECT_TRUE(view.Has(UpdateOutcome::UpToDate));
  EXPECT_EQ(view.message, "无升级文件！");
}

// AutoConnect is on so the dead-connection rule may reconnect. The relay lives in its own block,
// so its destructor stops the thread and closes the listener before the retry, which goes straight
// to the server port.
TEST_F(EndToEndTest, DownloadResumesAfterTheConnectionIsCut) {
  StartServer(keys.SecretFile);
  auto controller = MakeController(keys.PublicKey);
  controller->Options.AutoConnect = true;
  {
    // The first connection dies inside the first file (the offer takes a few hundred bytes).
    TCuttingRelay relay(server.Port(), 150000);
    NetworkSettings().ServerPort = relay.Port();
    RunUpdate(*controller);
    ASSERT_TRUE(view.Has(UpdateOutcome::ConnectionLost));
    // After the loss the controller must have no worker thread left, or the later DeadDetectTick
    // could not start a new connection.
    EXPECT_FALSE(controller->HasThread());
  }
  // The partly downloaded file keeps its ".fr" name until it is complete.
  const std::string partial = DownloadRootOf(data) + "tool.fr";
  ASSERT_TRUE(FileExists(partial));
  std::string bytes;
  ReadWholeFile(partial, bytes);
  EXPECT_GT(bytes.size(), 0u);
  // Some bytes arrived before the cut at 150000 target bytes, but less than 300000.
  EXPECT_LT(bytes.size(), 300000u);

  // The dead-connection rule brings the connection back a minute later.
  NetworkSettings().ServerPort = server.Port();
  // Adding 61/86400 to a day-based clock moves it 61 seconds ahead, past the one-minute rule, so
  // DeadDetectTick reconnects without waiting.
  controller->Clock = [] { return NowDateTime() + 61.0 / 86400.0; };
  controller->DeadDetectTick();
  test::Drive(*controller, view,
              [&] { return view.Has(UpdateOutcome::Installed) || view.Has(UpdateOutcome::InstallFailed); });
  ExpectInstalled();
  // The server must log a resume at exactly the partial file's size, which shows the client asked
  // only for the rest.
  EXPECT_NE(server.Log().find("resumes VQTTS\\tool at " + std::to_string(bytes.size())),
            std::string::npos)
      << server.Log();
}

// Only readme.txt changed, yet tool stays old too, so verification must fail before any file is
// installed.
TEST_F(EndToEndTest, ChangedFileIsRefusedAndNothingInstalled) {
  StartServer(keys.SecretFile);
  // The server hashed the file at start; what it now serves differs.
  ASSERT_TRUE(test::PutFile(release, "VQTTS/Doc/readme.txt", "evil me"));
  auto controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  ASSERT_TRUE(view.Has(UpdateOutcome::InstallFailed));
  EXPECT_EQ(view.Detail(UpdateOutcome::InstallFailed), "升级文件校验失败:readme.txt\r\n");
  EXPECT_EQ(test::ReadFile(program + "tool"), "old tool");
  EXPECT_FALSE(FileExists(program + "Doc/readme.txt"));
  EXPECT_EQ(view.message, "升级失败!");
}

// First the server sends unsigned offers, then offers signed with another key pair; both are
// refused, and no file or programme file is written.
TEST_F(EndToEndTest, OffersNotSignedWithTheSettingsKeyAreRefused) {
  StartServer("");  // unsigned
  auto controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  EXPECT_TRUE(view.Has(UpdateOutcome::OfferRefused));
  EXPECT_EQ(view.message, "升级文件校验失败:VQTTS");
  // Stopped so the next StartServer can start a server with the other key.
  server.Stop();

  const test::TSigningKeys other = test::MakeSigningKeys(temp.Path("other"));
  StartServer(other.SecretFile);
  view.outcomes.clear();
  controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  EXPECT_TRUE(view.Has(UpdateOutcome::OfferRefused));
  EXPECT_EQ(test::ReadFile(program + "tool"), "old tool");
  EXPECT_FALSE(FileExists(controller->ProgrammePath()));
}

// Six clients, each with its own folders, share one server and are ticked in turn on one thread,
// within 60 seconds. AutoConnect keeps its default here.
TEST_F(EndToEndTest, ManyClientsAtOnce) {
  StartServer(keys.SecretFile);
  constexpr int kClients = 6;
  std::vector<std::unique_ptr<test::TRecordingView>> views;
  std::vector<std::unique_ptr<TUpdateController>> controllers;
  for (int i = 0; i < kClients; ++i) {
    views.push_back(std::make_unique<test::TRecordingView>());
    const std::string folder = temp.Path("client" + std::to_string(i) + "/");
    ASSERT_TRUE(test::PutFile(folder + "program", "tool", "old tool"));
    UpdateControllerConfig_Struct config;
    config.DataFolder = folder + "data";
    config.ProgramFolder = folder + "program";
    config.PublicKey = keys.PublicKey;
    config.PassPhrase = ProgramPassPhrases().Update;
    controllers.push_back(std::make_unique<TUpdateController>(config, *views.back()));
    controllers.back()->Options.AutoUpdate = false;
    controllers.back()->InstallAtOnce = true;
    controllers.back()->Connect();
  }
  const auto end = std::chrono::steady_clock::now() + 60s;
  int installed = 0;
  while (installed < kClients && std::chrono::steady_clock::now() < end) {
    // Recounted from zero on each pass, so the loop ends only when all six show Installed in the
    // same pass.
    installed = 0;
    for (int i = 0; i < kClients; ++i) {
      if (views[i]->progress.exchange(false)) controllers[i]->OnProgress();
      controllers[i]->MessageTick();
      installed += views[i]->Has(UpdateOutcome::Installed) ? 1 : 0;
    }
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(installed, kClients);
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(test::ReadFile(temp.Path("client" + std::to_string(i) + "/program/tool")),
              test::ReadFile(release + "/VQTTS/tool"));
  }
}

// Each kind of proxy, as a real server on loopback.
class ProxyTest : public EndToEndTest {
 protected:
  // Writes the shared network settings, so every later controller in the test uses this proxy; the
  // host is always 127.0.0.1.
  void UseProxy(std::string type, int port, std::string user = {}, std::string password = {}) {
    NetworkSettings().UseProxy = true;
    NetworkSettings().Proxy.ProxyType = std::move(type);
    NetworkSettings().Proxy.ProxyHost = "127.0.0.1";
    NetworkSettings().Proxy.ProxyPort = port;
    NetworkSettings().Proxy.User = std::move(user);
    NetworkSettings().Proxy.Password = std::move(password);
  }

  test::TProxyProcess proxy;
};

TEST_F(ProxyTest, Socks5ThroughDante) {
  StartServer(keys.SecretFile);
  ASSERT_TRUE(proxy.StartDante(temp.Path(""))) << proxy.Log();
  UseProxy("SOCKS5", proxy.Port());
  auto controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  ExpectInstalled();
}

TEST_F(ProxyTest, Socks4ThroughDante) {
  StartServer(keys.SecretFile);
  ASSERT_TRUE(proxy.StartDante(temp.Path(""))) << proxy.Log();
  UseProxy("SOCKS4", proxy.Port());
  NetworkSettings().ServerHost = "localhost";  // resolved by the client for SOCKS
  auto controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  ExpectInstalled();
}

TEST_F(ProxyTest, Socks5WithUserThroughMicrosocks) {
  StartServer(keys.SecretFile);
  // The ':' and '@' in the password check that credentials are sent as given. A wrong password
  // must fail with the authentication message, and the right one must install.
  ASSERT_TRUE(proxy.StartMicrosocks(temp.Path(""), "teacher", "pa:ss@word")) << proxy.Log();
  UseProxy("SOCKS5", proxy.Port(), "teacher", "wrong");
  auto controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  ASSERT_TRUE(view.Has(UpdateOutcome::ConnectionFailed));
  EXPECT_EQ(view.message, "代理身份验证失败!");

  view.outcomes.clear();
  UseProxy("SOCKS5", proxy.Port(), "teacher", "pa:ss@word");
  controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  ExpectInstalled();
}

// The proxy is started pointing at the server's port. Without credentials it answers 407; rfind
// with position 0 checks that the message begins with the refusal text.
TEST_F(ProxyTest, HttpConnectThroughTinyproxyWithBasicAuthorisation) {
  StartServer(keys.SecretFile);
  ASSERT_TRUE(proxy.StartTinyproxy(temp.Path(""), server.Port(), "teacher", "secret"))
      << proxy.Log();
  UseProxy("HTTP1.1", proxy.Port());
  auto controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  ASSERT_TRUE(view.Has(UpdateOutcome::ConnectionFailed));
  EXPECT_EQ(view.message.rfind("代理拒绝:HTTP/1.0 407", 0), 0u) << view.message;

  view.outcomes.clear();
  UseProxy("HTTP1.1", proxy.Port(), "teacher", "secret");
  controller = MakeController(keys.PublicKey);
  RunUpdate(*controller);
  ExpectInstalled();
}

}  // namespace
}  // namespace vqtts
