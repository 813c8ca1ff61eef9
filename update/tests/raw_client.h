#pragma once
// A bare client socket for the server's tests: connects to the server on loopback (from a
// source address of its choice), sends raw bytes, and collects what the server sends.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "update/receive_buffer.h"

namespace vqtts::test {

// A bare client socket that collects what the server sends.
class TRawClient final : public TMessageHandler {
 public:
  // source: the loopback address to connect from (127.0.0.1 when empty).
  explicit TRawClient(int port, const char* source = nullptr) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source != nullptr) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, source, &from.sin_addr);
      ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TRawClient() override { ::close(m_fd); }

  void Send(const std::string& bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Sends as much of bytes as the connection takes without waiting; the bytes it took.
  std::size_t SendWithoutWaiting(const std::string& bytes) {
    const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
  }
  // Reads until count messages have come, the server closes, or the time is up.
  void Receive(std::size_t count, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char chunk[65536];
    while (seen.size() < count && !closed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      pollfd waiting{m_fd, POLLIN, 0};
      if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) != 1) return;
      const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        closed = true;
        return;
      }
      m_buffer.Feed(std::string_view(chunk, static_cast<std::size_t>(got)), *this);
    }
  }

  void OnPing() override { seen.push_back("PING"); }
  void OnCommonMsgRes(const CommonMsgRes_Struct& m) override {
    seen.push_back("Res:" + m.Kind + ":" + m.Param2);
  }
  void OnFileData(const FileData_Struct& m) override {
    seen.push_back("FD:" + std::to_string(m.Position) + ":" + std::to_string(m.DataLength));
    data += m.Data;
  }
  void OnAppUpdate(std::unique_ptr<AppUpdate_Struct> offer) override {
    seen.push_back("Offer:" + std::to_string(offer->Files.Count()));
  }

  bool connected = false;
  bool closed = false;
  std::vector<std::string> seen;
  std::string data;

 private:
  int m_fd = -1;
  TReceiveBuffer m_buffer{StreamRole::Client};
};

}  // namespace vqtts::test
