/*
 * Checks how TReceiveBuffer splits a byte stream, fed in arbitrary chunks, into messages and hands
 * each one to a TMessageHandler. TRecorder plays the handler: it logs every call as a short
 * string, so each test can compare the order and content of what was dispatched, and it answers
 * FetchMissingData with a FetchResult the test chooses. Res and Piece build encoded messages with
 * the project's encoders. Tests feed them whole, split or damaged, then inspect both the log and
 * Pending(), the bytes kept for the next Feed.
 */
#include "update/receive_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vqtts {
namespace {

// Records what it is handed, in order.
class TRecorder : public TMessageHandler {
 public:
  void OnPing() override { seen.push_back("PING"); }
  void OnPong() override { seen.push_back("PONG"); }
  void OnCommonMsgReq(const CommonMsgReq_Struct& m) override { seen.push_back("Req:" + m.Kind); }
  void OnCommonMsgRes(const CommonMsgRes_Struct& m) override { seen.push_back("Res:" + m.Kind); }
  void OnFileReq(const FileReq_Struct& m) override {
    seen.push_back("FileReq:" + std::to_string(m.Position));
  }
  void OnFilePoint(const FilePointMsg_Struct& m) override { seen.push_back("FilePoint:" + m.Path); }
  void OnFileData(const FileData_Struct& m) override {
    seen.push_back("FD:" + std::to_string(m.Position) + ":" + std::to_string(m.Data.size()));
  }
  void OnAppUpdate(std::unique_ptr<AppUpdate_Struct> offer) override {
    seen.push_back("Offer:" + offer->ServerDir);
  }
  // Counts every call. Only a Complete answer appends exactly `missing` 'f' bytes to header.Data,
  // so the buffer then holds a full piece; Wait and Drop return with the data untouched.
  FetchResult FetchMissingData(FileData_Struct& header, std::size_t missing) override {
    ++fetches;
    if (fetchAnswer == FetchResult::Complete) header.Data.append(missing, 'f');
    return fetchAnswer;
  }

  std::vector<std::string> seen;
  FetchResult fetchAnswer = FetchResult::Wait;
  int fetches = 0;
};

std::string Res(std::string kind) {
  std::string bytes;
  EncodeCommonMsgRes({"", std::move(kind), true, "", ""}, bytes);
  return bytes;
}

// Encoded head followed by `length` 'd' bytes, with EndPosition set to position + length. For
// example, Piece(0, 10) covers bytes 0 to 10, and the recorder logs it as FD:0:10.
std::string Piece(std::int32_t position, std::int32_t length) {
  FileData_Struct piece;
  piece.Path = "f.bin";
  piece.Position = position;
  piece.DataLength = length;
  piece.EndPosition = position + length;
  std::string bytes;
  EncodeFileDataHead(piece, bytes);
  return bytes + std::string(static_cast<std::size_t>(length), 'd');
}

// Two complete messages in one read must both be dispatched, in stream order, with nothing left
// pending.
TEST(ReceiveBuffer, TwoMessagesInOneReadAreHandledInOrder) {
  TReceiveBuffer buffer(StreamRole::Client);
  TRecorder recorder;
  buffer.Feed(Res("A") + EncodePing(), recorder);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Res:A", "PING"}));
  EXPECT_TRUE(buffer.Pending().empty());
}

// The incomplete second message must be kept byte for byte in Pending() and not dispatched. The
// next Feed completes it, and it must then be dispatched exactly once.
TEST(ReceiveBuffer, HalfAMessageStaysPendingAndTheWholeOneIsHandledOnce) {
  TReceiveBuffer buffer(StreamRole::Client);
  TRecorder recorder;
  const std::string second = Res("B");
  const std::string half = second.substr(0, second.size() / 2);
  buffer.Feed(Res("A") + half, recorder);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"Res:A"});
  EXPECT_EQ(buffer.Pending(), half);
  buffer.Feed(second.substr(half.size()), recorder);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Res:A", "Res:B"}));
  EXPECT_TRUE(buffer.Pending().empty());
}

TEST(ReceiveBuffer, UnknownTypeBytesAreSkippedOneAtATime) {
  // Each of these type bytes is placed before a ping and is expected to be discarded, so the ping
  // behind it is still found.
  for (const char type : {'\x04', '\x07', '\x63'}) {
    TReceiveBuffer buffer(StreamRole::Client);
    TRecorder recorder;
    buffer.Feed(std::string(1, type) + EncodePing(), recorder);
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"PING"}) << int(type);
  }
  // A type byte alone at the end is dropped, not kept.
  TReceiveBuffer buffer(StreamRole::Client);
  TRecorder recorder;
  buffer.Feed(std::string(1, '\x04'), recorder);
  EXPECT_TRUE(buffer.Pending().empty());
}

TEST(ReceiveBuffer, PingSplitOverTwoReadsIsHandledOnce) {
  TReceiveBuffer buffer(StreamRole::Client);
  TRecorder recorder;
  // The first read holds only three bytes, so nothing may be dispatched until the last two arrive;
  // the two reads together form one ping.
  buffer.Feed(std::string("\x00PI", 3), recorder);
  EXPECT_TRUE(recorder.seen.empty());
  buffer.Feed("NG", recorder);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"PING"});
}

TEST(ReceiveBuffer, DamagedStreamPicksUpAtTheNextMessage) {
  TReceiveBuffer buffer(StreamRole::Client);
  TRecorder recorder;
  std::string damaged = Res("A");
  damaged[5] = 'X';  // inside the tag
  // Leading garbage and the damaged response are expected to be skipped and the intact piece
  // dispatched. The trailing fragment is kept as pending because it could still be the start of a
  // valid message.
  buffer.Feed("garbage" + damaged + Piece(0, 10) + "\x03" "Comm", recorder);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"FD:0:10"});
  EXPECT_EQ(buffer.Pending(), "\x03" "Comm");
}

// The same stream is read from both sides. A Client buffer dispatches the ping and the response
// but neither the pong nor the file point; a Server buffer dispatches the pong, the file point and
// the response but not the ping.
TEST(ReceiveBuffer, EachRoleReadsOnlyWhatTheOtherSideSends) {
  std::string point;
  EncodeFilePoint({"a\\b", "a", 0, 1, 0}, point);
  const std::string stream = EncodePing() + EncodePong() + point + Res("X");
  TRecorder client, server;
  TReceiveBuffer(StreamRole::Client).Feed(stream, client);
  TReceiveBuffer(StreamRole::Server).Feed(stream, server);
  EXPECT_EQ(client.seen, (std::vector<std::string>{"PING", "Res:X"}));
  EXPECT_EQ(server.seen, (std::vector<std::string>{"PONG", "FilePoint:a\\b", "Res:X"}));
}

TEST(ReceiveBuffer, PieceWithMissingDataFollowsTheHandlersAnswer) {
  // A 51200-byte piece at offset 51200, cut 20000 bytes short: its head is complete but its data
  // is not, so the buffer must ask the handler what to do.
  const std::string piece = Piece(51200, 51200);
  const std::string firstPart = piece.substr(0, piece.size() - 20000);
  {
    TReceiveBuffer buffer(StreamRole::Client);
    TRecorder recorder;  // waits
    buffer.Feed(firstPart, recorder);
    // With Wait, the handler is asked once and the whole partial piece stays pending; it is
    // dispatched at full size when the rest arrives.
    EXPECT_EQ(recorder.fetches, 1);
    EXPECT_EQ(buffer.Pending(), firstPart);
    buffer.Feed(piece.substr(firstPart.size()), recorder);
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"FD:51200:51200"});
  }
  {
    TReceiveBuffer buffer(StreamRole::Client);
    TRecorder recorder;
    // With Complete, the recorder appends the 20000 missing bytes, so the piece is dispatched as
    // 51200 bytes and nothing stays pending.
    recorder.fetchAnswer = FetchResult::Complete;
    buffer.Feed(firstPart, recorder);
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"FD:51200:51200"});
    EXPECT_TRUE(buffer.Pending().empty());
  }
  {
    TReceiveBuffer buffer(StreamRole::Client);
    TRecorder recorder;
    // With Drop, the partial piece is discarded without being dispatched, while the ping ahead of
    // it is still handled.
    recorder.fetchAnswer = FetchResult::Drop;
    buffer.Feed(EncodePing() + firstPart, recorder);
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"PING"});
    EXPECT_TRUE(buffer.Pending().empty());
  }
}

TEST(ReceiveBuffer, PendingBytesAreBounded) {
  TReceiveBuffer buffer(StreamRole::Client);
  TRecorder recorder;
  // A text that claims almost 2 GB never completes; the bytes are skipped instead of kept.
  std::string hostile = "\x03" "CommonMsgResI";
  hostile += std::string("\xF0\xFF\xFF\x7F", 4);
  buffer.Feed(hostile, recorder);
  // The claimed length alone does not get the bytes discarded: right after the first Feed the
  // whole text is still pending.
  EXPECT_EQ(buffer.Pending(), hostile);
  const std::string chunk(1 << 20, 'z');
  // Six MiB of filler must not let Pending() grow past kMaxPendingBytes.
  for (int i = 0; i < 6; ++i) buffer.Feed(chunk, recorder);
  EXPECT_LE(buffer.Pending().size(), kMaxPendingBytes);
}

}  // namespace
}  // namespace vqtts
