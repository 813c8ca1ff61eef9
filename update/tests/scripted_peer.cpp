/*
 * Loopback peer that tests use as the far end of a client connection. The constructor binds a
 * listener to port 0 on loopback and reads back the port the kernel chose. Accept takes one
 * connection at a time, replacing any earlier one and resetting the receive state. Send writes raw
 * bytes, and Receive polls the socket and feeds what arrives into a Server-role TReceiveBuffer,
 * whose TCollector turns each decoded message into a TSentMessage. PieceMessage builds a file-data
 * message to pass to Send.
 */
#include "update/tests/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vqtts::test {
namespace {

// Flattens each decoded client message into a TSentMessage appended to the referenced vector.
// Receive passes m_messages, so messages gather there until Receive hands them over.
class TCollector final : public TMessageHandler {
 public:
  explicit TCollector(std::vector<TSentMessage>& out) : m_out(out) {}
  void OnPong() override { m_out.push_back({"PONG", "", 0, ""}); }
  void OnCommonMsgReq(const CommonMsgReq_Struct& m) override {
    m_out.push_back({"CommonMsgReq", m.Param1, 0, m.Kind});
  }
  void OnCommonMsgRes(const CommonMsgRes_Struct& m) override {
    // Ok is stored as 1 or 0 in Number, and Param2 goes in Text.
    m_out.push_back({"CommonMsgRes", m.Param1, m.Ok ? 1 : 0, m.Param2});
  }
  void OnFileReq(const FileReq_Struct& m) override {
    m_out.push_back({"FileReq", m.Path, m.Position, ""});
  }
  void OnFilePoint(const FilePointMsg_Struct& m) override {
    m_out.push_back({"FilePoint", m.Path, m.Received, ""});
  }
  void OnFileData(const FileData_Struct& m) override {
    m_out.push_back({"FD", m.Path, m.Position, m.Data});
  }

 private:
  std::vector<TSentMessage>& m_out;
};

}  // namespace

TScriptedPeer::TScriptedPeer() {
  m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(m_listener, 4);
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  // Port 0 was requested, so the real port comes from getsockname; tests connect the client to
  // Port().
  m_port = ntohs(address.sin_port);
}

TScriptedPeer::~TScriptedPeer() {
  Close();
  ::close(m_listener);
}

// On a poll timeout, returns false and leaves the current connection as it is. Otherwise it closes
// the old connection and clears the buffer and unread messages, so bytes from an earlier client
// are never mixed with the new one.
bool TScriptedPeer::Accept(int timeoutMs) {
  pollfd waiting{m_listener, POLLIN, 0};
  if (::poll(&waiting, 1, timeoutMs) != 1) return false;
  Close();
  m_connection = ::accept(m_listener, nullptr, nullptr);
  // Disables Nagle's algorithm, so small scripted messages go out at once instead of being
  // coalesced.
  const int on = 1;
  ::setsockopt(m_connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  m_buffer.Clear();
  m_messages.clear();
  return m_connection >= 0;
}

bool TScriptedPeer::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE. Partial
    // sends loop until every byte is written.
    const ssize_t sent = ::send(m_connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

void TScriptedPeer::Close() {
  if (m_connection >= 0) ::close(m_connection);
  m_connection = -1;
}

// Stops at the deadline, once count messages are held, on a poll timeout, or when recv reports
// close or error. Whatever has been decoded is returned, possibly fewer than count.
std::vector<TSentMessage> TScriptedPeer::Receive(std::size_t count, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  TCollector collector(m_messages);
  char chunk[65536];
  while (m_messages.size() < count && m_connection >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd waiting{m_connection, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left)) != 1) break;
    const ssize_t got = ::recv(m_connection, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    m_buffer.Feed(std::string_view(chunk, static_cast<std::size_t>(got)), collector);
  }
  std::vector<TSentMessage> out;
  // The swap hands the messages over and leaves m_messages empty, while incomplete bytes stay in
  // m_buffer for the next call.
  out.swap(m_messages);
  return out;
}

// DataLength is data.size() and EndPosition is position plus that. For example, 5 bytes at 100
// give an EndPosition of 105.
std::string PieceMessage(const std::string& path, std::int32_t fileSize, std::int32_t position,
                         const std::string& data, std::int32_t fileTag) {
  FileData_Struct piece;
  piece.Path = path;
  piece.FileTag = fileTag;
  piece.FileSize = fileSize;
  piece.Position = position;
  piece.DataLength = static_cast<std::int32_t>(data.size());
  piece.EndPosition = position + piece.DataLength;
  std::string bytes;
  EncodeFileDataHead(piece, bytes);
  return bytes + data;
}

}  // namespace vqtts::test
