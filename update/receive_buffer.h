#pragma once
// Cuts messages out of a byte stream that arrives in arbitrary pieces. Bytes of a message that
// is not complete yet stay pending until the next read; a byte that cannot start a message is
// skipped, so a damaged stream picks up again at the next valid message.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "update/messages.h"

namespace vqtts {

// Which side reads: each understands the messages the other side sends.
enum class StreamRole {
  Client,  // PING, CommonMsgReq, CommonMsgRes, FileReq, FD, AppUpdate, AppUpdate2
  Server,  // PONG, CommonMsgReq, CommonMsgRes, FileReq, FD, FilePoint
};

// What to do with an "FD" whose header is there but whose data is not all there yet.
enum class FetchResult {
  Wait,      // keep it pending until more bytes arrive
  Complete,  // the missing bytes were fetched; handle the piece now
  Drop,      // give the piece up and empty the buffer
};

// Receives the messages in stream order; each is handled before the next is cut out.
class TMessageHandler {
 public:
  virtual ~TMessageHandler() = default;
  virtual void OnPing() {}
  virtual void OnPong() {}
  virtual void OnCommonMsgReq(const CommonMsgReq_Struct&) {}
  virtual void OnCommonMsgRes(const CommonMsgRes_Struct&) {}
  virtual void OnFileReq(const FileReq_Struct&) {}
  virtual void OnFilePoint(const FilePointMsg_Struct&) {}
  // piece.Data holds exactly DataLength bytes.
  virtual void OnFileData(const FileData_Struct&) {}
  // The handler owns the offer from here on.
  virtual void OnAppUpdate(std::unique_ptr<AppUpdate_Struct>) {}
  // header.Data holds the data bytes that did arrive; Complete means the handler appended the
  // missing ones to it.
  virtual FetchResult FetchMissingData(FileData_Struct& /*header*/, std::size_t /*missing*/) {
    return FetchResult::Wait;
  }
};

// More pending bytes than this cannot be one sensible message: the bytes are skipped as
// malformed instead of waiting for more.
inline constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;

class TReceiveBuffer {
 public:
  explicit TReceiveBuffer(StreamRole role) : m_role(role) {}

  // Appends bytes to what is pending and handles every complete message in order.
  void Feed(std::string_view bytes, TMessageHandler& handler);
  const std::string& Pending() const { return m_pending; }
  void Clear() { m_pending.clear(); }

 private:
  // Decodes one message whose type byte is at typeAt; on Ok moves pos past it and hands it over.
  DecodeStatus DecodeOne(std::string_view buffer, std::size_t typeAt, std::size_t& pos,
                         TMessageHandler& handler, bool& dropAll);

  StreamRole m_role;
  std::string m_pending;
};

}  // namespace vqtts
