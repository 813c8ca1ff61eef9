#pragma once
// The far end of a client connection, played by the test on loopback: it accepts one
// connection, sends the bytes the test gives it and decodes what the client sends.

#include <string>
#include <vector>

#include "update/messages.h"
#include "update/receive_buffer.h"

namespace vqtts::test {

// One message the client sent, in a form easy to compare.
struct TSentMessage {
  std::string Kind;  // "PONG", "FileReq", "FilePoint", "CommonMsgReq", "CommonMsgRes", "FD"
  std::string Path;
  std::int64_t Number = 0;  // FileReq Position, FilePoint Received, FD Position
  std::string Text;         // CommonMsgReq/Res Kind, FD data, CommonMsgRes Param2
};

class TScriptedPeer {
 public:
  TScriptedPeer();
  ~TScriptedPeer();
  TScriptedPeer(const TScriptedPeer&) = delete;
  TScriptedPeer& operator=(const TScriptedPeer&) = delete;

  int Port() const { return m_port; }
  bool Accept(int timeoutMs = 5000);
  bool Send(const std::string& bytes);
  void Close();
  // Reads for up to timeoutMs until at least count messages have come; returns all of them
  // and forgets them.
  std::vector<TSentMessage> Receive(std::size_t count, int timeoutMs = 5000);

 private:
  int m_listener = -1;
  int m_connection = -1;
  int m_port = 0;
  TReceiveBuffer m_buffer{StreamRole::Server};
  std::vector<TSentMessage> m_messages;
};

// An "FD" message with its data.
std::string PieceMessage(const std::string& path, std::int32_t fileSize, std::int32_t position,
                         const std::string& data, std::int32_t fileTag = 7);

}  // namespace vqtts::test
