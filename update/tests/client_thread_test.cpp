/*
 * Tests TVQUpdateClientSocketThread against a TScriptedPeer that listens on a local port and acts
 * as the server. The fixture starts the thread with a base folder, command and notification
 * queues, and a programme of downloads. Each test pushes commands and wakes the thread, then
 * checks the messages the peer receives (Kind, Path, Number), the notifications, and the files
 * under temp/dl. The cases cover pipelined and single-step piece requests, pieces split over reads
 * or cut short, and resuming from .fp breakpoint files next to .fr partial files. Others cover
 * stopping a download, ping and offer messages, serving files from the base folder, and connection
 * errors.
 */
#include "update/client_thread.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "update/tests/scripted_peer.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

using namespace std::chrono_literals;
using test::PieceMessage;
using test::TSentMessage;

class ClientThreadTest : public ::testing::Test {
 protected:
  // Allows up to four requests in flight, which several tests count.
  static constexpr int kDepth = 4;

  void SetUp() override {
    // The base folder must exist before the thread starts, since the thread serves FileReq from
    // it.
    ForceFolders(temp.Path("base"));
    thread = std::make_unique<TVQUpdateClientSocketThread>(temp.Path("base"), commands,
                                                           notifications, programme);
    // Counts every progress callback; some tests compare the count before and after a step.
    thread->SetProgressCallback([this] { ++progress; });
    thread->SetPipelineDepth(kDepth);  // several pieces in flight exercise the pipeline
    thread->Start();
  }

  void Push(std::string_view name, std::string text = {},
            std::unique_ptr<TMyClassInfor> object = nullptr) {
    commands.Push(std::string(name), std::move(text), std::move(object));
    // Pushing alone is not enough: Wake tells the thread to look at its command queue.
    thread->Wake();
  }

  // Polls the notification queue every 5 ms until the limit, giving nullopt on timeout.
  std::optional<NotifyMessage_Struct> WaitNote(std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (auto note = notifications.Pop()) return note;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  std::string NextNoteName(std::chrono::milliseconds limit = 5000ms) {
    auto note = WaitNote(limit);
    return note ? note->Name : "<none>";
  }

  void Connect() {
    auto params = std::make_unique<ConnectParam_Struct>();
    params->ServerHost = "127.0.0.1";
    params->ServerPort = peer.Port();
    Push(kCmdConnect, {}, std::move(params));
    // The peer has to accept the connection before the thread can report it as connected.
    ASSERT_TRUE(peer.Accept());
    ASSERT_EQ(NextNoteName(), kNoteConnected);
  }

  // One file to download into temp/dl/.
  void AddDownload(const std::string& name, std::int32_t size) {
    // The programme is shared with the thread, so it is changed only under its lock.
    auto lock = programme.Lock();
    auto entry = std::make_unique<NetFile_Struct>();
    entry->Name = name;
    entry->ServerDir = "R";
    entry->FileSize = size;
    entry->TargetDir = temp.Path("dl/");
    programme.NetFiles.Add(name, std::move(entry));
    programme.CurrentIndex = 0;
  }

  std::string Target(const std::string& name) const { return temp.Path("dl/" + name); }

  // Writes the target's .fp breakpoint with FileTag 7; the tests pair it with a .fr partial file,
  // or with none.
  void WriteBreakpoint(const std::string& name, std::int32_t size, std::int32_t received) {
    NetFile_Struct point;
    point.Name = name;
    point.ServerDir = "R";
    point.FileTag = 7;
    point.FileSize = size;
    point.Received = received;
    point.TargetPath = Target(name);
    point.TargetDir = temp.Path("dl/");
    ForceFolders(temp.Path("dl"));
    ASSERT_TRUE(WriteBreakpointFile(Target(name) + ".fp", point));
  }

  test::TTempFolder temp;
  TMsgNotify commands, notifications;
  TUpdateProgFile programme;
  test::TScriptedPeer peer;
  std::atomic<int> progress{0};
  std::unique_ptr<TVQUpdateClientSocketThread> thread;  // stopped first
};

TEST_F(ClientThreadTest, DownloadsPipelinedPiecesAndFinishesTheFile) {
  // 3 * 51200 + 10 = 153610 bytes: pieces start at 0, 51200, 102400 and 153600 (10 bytes), and the
  // end mark is at 153610.
  const std::string data = test::RandomBytes(3 * 51200 + 10, 1);
  const auto size = static_cast<std::int32_t>(data.size());
  AddDownload("f.bin", size);
  Connect();
  Push(kCmdRequestFile);
  auto sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, "FileReq");
  EXPECT_EQ(sent[0].Path, "R\\f.bin");
  EXPECT_EQ(sent[0].Number, 0);
  // The first piece brings requests for every later piece and for the end mark.
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", size, 0, data.substr(0, 51200))));
  // With depth 4, the first piece triggers requests for 51200, 102400 and 153600 and for the end
  // mark at 153610.
  sent = peer.Receive(4);
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].Kind, "FileReq");
    EXPECT_EQ(sent[i].Number, i < 3 ? 51200 * static_cast<std::int64_t>(i + 1) : size);
  }
  std::string answers;
  for (std::int32_t at = 51200; at < size; at += 51200) {
    answers += PieceMessage("R\\f.bin", size, at, data.substr(static_cast<std::size_t>(at), 51200));
  }
  // A piece at the file's size with no data is the end mark.
  answers += PieceMessage("R\\f.bin", size, size, "");
  ASSERT_TRUE(peer.Send(answers));
  EXPECT_EQ(NextNoteName(), kNoteFileDone);
  sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  // -1 tells the server that the client is done with this file.
  EXPECT_EQ(sent[0].Number, -1);  // done with the file
  EXPECT_TRUE(test::ReadFile(Target("f.bin")) == data);
  // The .fr partial is gone once the file is complete, while the .fp breakpoint remains.
  EXPECT_FALSE(FileExists(Target("f.bin.fr")));
  NetFile_Struct point;
  ASSERT_TRUE(ReadBreakpointFile(Target("f.bin.fp"), point));  // stays until installed
  EXPECT_EQ(point.Received, size);
  auto lock = programme.Lock();
  EXPECT_EQ(programme.CurrentIndex, 1);
  EXPECT_EQ(programme.NetFiles.Item(0)->Received, size);
  // At least one callback per message received: four pieces and the end mark.
  EXPECT_GE(progress.load(), 5);
}

// By default one piece ahead: every piece asks for the one after it, the last one for the end
// mark.
TEST(ClientThreadDepthOne, AsksForThePieceAfterEachOne) {
  test::TTempFolder temp;
  TMsgNotify commands, notifications;
  TUpdateProgFile programme;
  test::TScriptedPeer peer;
  // 2 * 51200 + 3200 = 105600 bytes: pieces at 0, 51200 and 102400; after the last one,
  // min(153600, 105600) = 105600, which asks for the end mark.
  const std::string data = test::RandomBytes(2 * 51200 + 3200, 6);
  const auto size = static_cast<std::int32_t>(data.size());
  {
    auto entry = std::make_unique<NetFile_Struct>();
    entry->Name = "f.bin";
    entry->ServerDir = "R";
    entry->TargetDir = temp.Path("dl/");
    programme.NetFiles.Add("f.bin", std::move(entry));
  }
  // An empty base folder, and no SetPipelineDepth call, so the default depth is tested.
  TVQUpdateClientSocketThread thread("", commands, notifications, programme);
  thread.Start();
  auto params = std::make_unique<ConnectParam_Struct>();
  params->ServerHost = "127.0.0.1";
  params->ServerPort = peer.Port();
  commands.Push(std::string(kCmdConnect), {}, std::move(params));
  thread.Wake();
  ASSERT_TRUE(peer.Accept());
  commands.Push(std::string(kCmdRequestFile));
  thread.Wake();
  auto sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  for (std::int32_t at = 0; at < size; at += 51200) {
    EXPECT_EQ(sent[0].Number, at);
    ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", size, at,
                                       data.substr(static_cast<std::size_t>(at), 51200))));
    sent = peer.Receive(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Number, std::min(at + 51200, size));
  }
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", size, size, "")));
  sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Number, -1);
  bool done = false;
  // Waits up to 500 × 10 ms for the file-done notification among any others.
  for (int i = 0; i < 500 && !done; ++i) {
    std::this_thread::sleep_for(10ms);
    while (auto note = notifications.Pop()) done = done || note->Name == kNoteFileDone;
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(test::ReadFile(temp.Path("dl/f.bin")) == data);
}

TEST_F(ClientThreadTest, PieceSplitOverThreeReadsIsStoredOnce) {
  const std::string data = test::RandomBytes(51200, 2);
  AddDownload("f.bin", 51200);
  Connect();
  Push(kCmdRequestFile);
  ASSERT_EQ(peer.Receive(1).size(), 1u);
  const std::string message = PieceMessage("R\\f.bin", 51200, 0, data);
  // Three parts, 100 ms apart, make the thread see the piece over separate reads.
  const std::size_t third = message.size() / 3;
  for (int part = 0; part < 3; ++part) {
    ASSERT_TRUE(peer.Send(message.substr(part * third, part < 2 ? third : std::string::npos)));
    std::this_thread::sleep_for(100ms);
  }
  auto sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Number, 51200);  // the end mark, asked for once
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", 51200, 51200, "")));
  EXPECT_EQ(NextNoteName(), kNoteFileDone);
  EXPECT_TRUE(test::ReadFile(Target("f.bin")) == data);
}

TEST_F(ClientThreadTest, PieceWhoseDataStopsIsAskedForAgainAfterFiveSeconds) {
  const std::string data = test::RandomBytes(2 * 51200, 3);
  AddDownload("f.bin", 2 * 51200);
  Connect();
  Push(kCmdRequestFile);
  ASSERT_EQ(peer.Receive(1).size(), 1u);
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", 2 * 51200, 0, data.substr(0, 51200))));
  // The file has only two pieces, so depth 4 leaves just the second piece and the end mark to ask
  // for.
  ASSERT_EQ(peer.Receive(2).size(), 2u);  // the second piece and the end mark
  const std::string second = PieceMessage("R\\f.bin", 2 * 51200, 51200, data.substr(51200));
  const auto start = std::chrono::steady_clock::now();
  // 1000 bytes short leaves the message incomplete; the client must ask for the piece again after
  // about five seconds, and the test accepts 4.9 to 7 s.
  ASSERT_TRUE(peer.Send(second.substr(0, second.size() - 1000)));
  auto sent = peer.Receive(1, 8000);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, "FileReq");
  EXPECT_EQ(sent[0].Number, 51200);
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 7000ms);
  // The piece sent again completes the file; the dropped bytes left no trace.
  ASSERT_TRUE(peer.Send(second));
  sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  // Once the full piece arrives, the end mark is asked for.
  EXPECT_EQ(sent[0].Number, 2 * 51200);
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", 2 * 51200, 2 * 51200, "")));
  EXPECT_EQ(NextNoteName(), kNoteFileDone);
  EXPECT_TRUE(test::ReadFile(Target("f.bin")) == data);
}

TEST_F(ClientThreadTest, ResumesFromAMatchingBreakpoint) {
  const std::string data = test::RandomBytes(100000, 4);
  AddDownload("f.bin", 100000);
  // The breakpoint's 40960 matches the 40960-byte partial, so the thread resumes with FilePoint.
  WriteBreakpoint("f.bin", 100000, 40960);
  ASSERT_TRUE(WriteWholeFile(data.substr(0, 40960), Target("f.bin.fr")));
  Connect();
  Push(kCmdRequestFile);
  auto sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, "FilePoint");
  EXPECT_EQ(sent[0].Path, "R\\f.bin");
  EXPECT_EQ(sent[0].Number, 40960);
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", 100000, 40960, data.substr(40960, 51200))));
  sent = peer.Receive(2);
  ASSERT_EQ(sent.size(), 2u);
  // The piece from 40960 carries 51200 bytes and ends at 92160; the second request is for the end
  // mark at 100000.
  EXPECT_EQ(sent[0].Number, 92160);
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", 100000, 92160, data.substr(92160)) +
                        PieceMessage("R\\f.bin", 100000, 100000, "")));
  EXPECT_EQ(NextNoteName(), kNoteFileDone);
  EXPECT_TRUE(test::ReadFile(Target("f.bin")) == data);
}

TEST_F(ClientThreadTest, BreakpointThatDoesNotMatchThePartialFileStartsOver) {
  AddDownload("f.bin", 100000);
  WriteBreakpoint("f.bin", 100000, 40960);
  // A 40000-byte partial does not match the breakpoint's 40960, so the download starts over with
  // FileReq 0.
  ASSERT_TRUE(WriteWholeFile(std::string(40000, 'x'), Target("f.bin.fr")));
  Connect();
  Push(kCmdRequestFile);
  auto sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, "FileReq");
  EXPECT_EQ(sent[0].Number, 0);
  // The first piece recreates the partial file.
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", 100000, 0, std::string(51200, 'a'))));
  // Waiting for the next requests makes sure the piece has been stored before the partial file is
  // read.
  peer.Receive(2);
  EXPECT_EQ(test::ReadFile(Target("f.bin.fr")), std::string(51200, 'a'));
}

TEST_F(ClientThreadTest, FinishedFileWithoutPartialResumesOnItself) {
  const std::string data = test::RandomBytes(5000, 5);
  AddDownload("f.bin", 5000);
  // Received equals the size and no .fr exists, but the finished target does, so the thread
  // resumes at 5000 and only needs the end mark.
  WriteBreakpoint("f.bin", 5000, 5000);
  ASSERT_TRUE(WriteWholeFile(data, Target("f.bin")));
  Connect();
  Push(kCmdRequestFile);
  auto sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, "FilePoint");
  EXPECT_EQ(sent[0].Number, 5000);
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", 5000, 5000, "")));
  EXPECT_EQ(NextNoteName(), kNoteFileDone);
  EXPECT_TRUE(test::ReadFile(Target("f.bin")) == data);
}

TEST_F(ClientThreadTest, StoppedDownloadAsksForNothingAndWritesNothing) {
  // Twenty pieces, so the download is far from done when it is stopped.
  const std::int32_t size = 20 * 51200;
  AddDownload("f.bin", size);
  Connect();
  Push(kCmdRequestFile);
  ASSERT_EQ(peer.Receive(1).size(), 1u);
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", size, 0, std::string(51200, 'a'))));
  // After the first piece, a full pipeline of kDepth requests is outstanding.
  ASSERT_EQ(peer.Receive(kDepth).size(), static_cast<std::size_t>(kDepth));
  thread->StopDownload();
  const int before = progress;
  // A piece that was already requested still arrives after the stop.
  ASSERT_TRUE(peer.Send(PieceMessage("R\\f.bin", size, 51200, std::string(51200, 'b'))));
  // Within 500 ms nothing more is asked for, and the arriving piece is not written to the partial.
  EXPECT_TRUE(peer.Receive(1, 500).empty());
  EXPECT_EQ(test::ReadFile(Target("f.bin.fr")), std::string(51200, 'a'));
  // Progress is still reported for the discarded piece.
  EXPECT_GT(progress.load(), before);
}

TEST_F(ClientThreadTest, PingIsAnsweredAndNoUpdateFilesEmptiesTheProgramme) {
  AddDownload("f.bin", 10);
  Connect();
  ASSERT_TRUE(peer.Send(EncodePing()));
  auto sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, "PONG");
  std::string bytes;
  // A NoUpdateFiles answer must empty the programme's file list.
  ASSERT_TRUE(EncodeCommonMsgRes({"", "NoUpdateFiles", true, "", ""}, bytes));
  ASSERT_TRUE(peer.Send(bytes));
  auto note = WaitNote();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->Name, kNoteNoUpdateFiles);
  EXPECT_EQ(note->Text, "无升级文件！");
  auto lock = programme.Lock();
  EXPECT_EQ(programme.NetFiles.Count(), 0);
}

TEST_F(ClientThreadTest, OfferAndFileReportsBecomeNotifications) {
  Connect();
  AppUpdate_Struct offer;
  offer.ServerDir = "VQTTS";
  std::string bytes, report;
  ASSERT_TRUE(EncodeAppUpdate(offer, bytes));
  // A failed file report; the expected notification text is the problem text followed by the path.
  ASSERT_TRUE(EncodeCommonMsgRes({"", "FileRes", false, "a.dll", "文件不存在！"}, report));
  // Both messages go in one send, and the notifications must come out in the same order.
  ASSERT_TRUE(peer.Send(bytes + report));
  auto note = WaitNote();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->Name, kNoteOffer);
  auto* received = dynamic_cast<AppUpdate_Struct*>(note->Object.get());
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->ServerDir, "VQTTS");
  note = WaitNote();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->Name, kNoteFileRes);
  EXPECT_EQ(note->Text, "文件不存在！a.dll");
}

TEST_F(ClientThreadTest, ServesOnlyFilesInsideTheBaseFolder) {
  ASSERT_TRUE(test::PutFile(temp.Path("base"), "sub/a.txt", "hello"));
  ASSERT_TRUE(test::PutFile(temp.Path(""), "secret.txt", "secret"));
  // The link lies inside base but points outside it, and it must be refused like the climbing and
  // absolute paths.
  ASSERT_EQ(::symlink(temp.Path("secret.txt").c_str(), temp.Path("base/link.txt").c_str()), 0);
  Connect();
  // Each refused path must come back as a CommonMsgRes whose path echoes the request unchanged.
  for (const std::string path : {"..\\secret.txt", "sub\\..\\..\\secret.txt", "/etc/passwd",
                                 "\\etc\\passwd", "C:\\Windows\\win.ini", "link.txt", "none.txt"}) {
    std::string request;
    ASSERT_TRUE(EncodeFileReq({"", path, 0}, request));
    ASSERT_TRUE(peer.Send(request));
    auto sent = peer.Receive(1);
    ASSERT_EQ(sent.size(), 1u) << path;
    EXPECT_EQ(sent[0].Kind, "CommonMsgRes") << path;
    EXPECT_EQ(sent[0].Text, "文件不存在！") << path;
    EXPECT_EQ(sent[0].Path, path);
  }
  std::string request;
  ASSERT_TRUE(EncodeFileReq({"", "sub\\a.txt", 0}, request));
  ASSERT_TRUE(peer.Send(request));
  auto sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, "FD");
  EXPECT_EQ(sent[0].Text, "hello");
  // Position 99 is past the 5-byte file, so the answer is an empty piece at 99.
  ASSERT_TRUE(EncodeFileReq({"", "sub\\a.txt", 99}, request));
  ASSERT_TRUE(peer.Send(request));
  sent = peer.Receive(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, "FD");
  EXPECT_EQ(sent[0].Number, 99);
  EXPECT_EQ(sent[0].Text, "");  // past the end: the end mark
}

TEST_F(ClientThreadTest, ConnectionStates) {
  Connect();
  // The peer closing the connection must produce a disconnected notification and clear Connected.
  peer.Close();
  auto note = WaitNote();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->Name, kNoteDisconnected);
  EXPECT_EQ(note->Text, "已断开");
  EXPECT_FALSE(thread->Connected());

  auto params = std::make_unique<ConnectParam_Struct>();
  params->ServerHost = "127.0.0.1";
  // Nothing listens on a free port, so connecting fails with an error notification.
  params->ServerPort = test::FreePort();
  Push(kCmdConnect, {}, std::move(params));
  note = WaitNote();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->Name, kNoteError);
  EXPECT_EQ(note->Text, "连接出错");

  // No server named: an error, never a connection to this machine.
  params = std::make_unique<ConnectParam_Struct>();
  params->ServerPort = peer.Port();
  Push(kCmdConnect, {}, std::move(params));
  note = WaitNote();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->Name, kNoteError);

  params = std::make_unique<ConnectParam_Struct>();
  // The proxy is the scripted peer, and the target name lies under the reserved .invalid domain;
  // the thread must report a proxy DNS error.
  params->UseProxy = true;
  params->Proxy.ProxyType = "SOCKS5";
  params->Proxy.ProxyHost = "127.0.0.1";
  params->Proxy.ProxyPort = peer.Port();
  params->ServerHost = "no-such-host.invalid";
  params->ServerPort = 9128;
  Push(kCmdConnect, {}, std::move(params));
  note = WaitNote();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->Name, kNoteProxyDns);
  EXPECT_EQ(note->Text, "代理目标DNS解析错误！");
}

}  // namespace
}  // namespace vqtts
