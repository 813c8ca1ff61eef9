/*
 * Splits a growing byte buffer into messages. Feed joins the pending bytes with the new read, then
 * calls DecodeOne at each type byte. DecodeOne picks the decoder this side's role allows and hands
 * a decoded message to the handler. The returned status decides the next step: Ok jumps past the
 * message, Malformed tries the next byte, and Incomplete keeps the rest pending for the next Feed.
 * An FD whose data is short can instead be finished or dropped by the handler.
 */
#include "update/receive_buffer.h"

namespace vqtts {

DecodeStatus TReceiveBuffer::DecodeOne(std::string_view buffer, std::size_t typeAt,
                                       std::size_t& pos, TMessageHandler& handler,
                                       bool& dropAll) {
  const auto type = static_cast<MessageType>(static_cast<std::uint8_t>(buffer[typeAt]));
  const bool client = m_role == StreamRole::Client;
  // Starts as Malformed, so a type this role does not read, or an unknown type byte, makes Feed
  // skip one byte.
  DecodeStatus status = DecodeStatus::Malformed;
  switch (type) {
    case MessageType::Ping:
      if (!client) break;
      status = DecodePing(buffer, pos);
      if (status == DecodeStatus::Ok) handler.OnPing();
      break;
    case MessageType::Pong:
      if (client) break;
      status = DecodePong(buffer, pos);
      if (status == DecodeStatus::Ok) handler.OnPong();
      break;
    case MessageType::CommonMsgReq: {
      CommonMsgReq_Struct message;
      status = DecodeCommonMsgReq(buffer, pos, message);
      if (status == DecodeStatus::Ok) handler.OnCommonMsgReq(message);
      break;
    }
    case MessageType::CommonMsgRes: {
      CommonMsgRes_Struct message;
      status = DecodeCommonMsgRes(buffer, pos, message);
      if (status == DecodeStatus::Ok) handler.OnCommonMsgRes(message);
      break;
    }
    case MessageType::FileReq: {
      FileReq_Struct message;
      status = DecodeFileReq(buffer, pos, message);
      if (status == DecodeStatus::Ok) handler.OnFileReq(message);
      break;
    }
    case MessageType::FilePoint: {
      if (client) break;
      FilePointMsg_Struct message;
      status = DecodeFilePoint(buffer, pos, message);
      if (status == DecodeStatus::Ok) handler.OnFilePoint(message);
      break;
    }
    case MessageType::FileData: {
      FileData_Struct piece;
      std::size_t dataStart = 0, missing = 0;
      status = DecodeFileData(buffer, pos, piece, dataStart, missing);
      // missing > 0 means the header decoded and only data bytes are short; the bytes from
      // dataStart on are handed over as what arrived.
      if (status == DecodeStatus::Incomplete && missing > 0) {
        piece.Data.assign(buffer.substr(dataStart));
        switch (handler.FetchMissingData(piece, missing)) {
          // Status stays Incomplete, so Feed keeps everything from the type byte on pending.
          case FetchResult::Wait:
            break;
          case FetchResult::Drop:
            dropAll = true;
            status = DecodeStatus::Malformed;
            break;
          case FetchResult::Complete:
            // A handler that appended more or fewer bytes than were missing leaves the piece
            // unusable, and the whole buffer is dropped.
            if (piece.Data.size() != static_cast<std::size_t>(piece.DataLength)) {
              dropAll = true;
              status = DecodeStatus::Malformed;
              break;
            }
            status = DecodeStatus::Ok;
            pos = buffer.size();  // the piece ended the buffer
            handler.OnFileData(piece);
            break;
        }
      } else if (status == DecodeStatus::Ok) {
        handler.OnFileData(piece);
      }
      break;
    }
    case MessageType::AppUpdate:
    case MessageType::AppUpdate2: {
      if (!client) break;
      auto offer = std::make_unique<AppUpdate_Struct>();
      status = type == MessageType::AppUpdate ? DecodeAppUpdate(buffer, pos, *offer)
                                              : DecodeAppUpdate2(buffer, pos, *offer);
      if (status == DecodeStatus::Ok) handler.OnAppUpdate(std::move(offer));
      break;
    }
  }
  return status;
}

void TReceiveBuffer::Feed(std::string_view bytes, TMessageHandler& handler) {
  // Moving out leaves m_pending in an unspecified state, so it is cleared; on every return path
  // m_pending then holds only what this call chooses to keep.
  std::string buffer = std::move(m_pending);
  m_pending.clear();
  buffer.append(bytes);
  std::size_t typeAt = 0;
  while (typeAt < buffer.size()) {
    std::size_t pos = typeAt + 1;
    bool dropAll = false;
    DecodeStatus status = DecodeOne(buffer, typeAt, pos, handler, dropAll);
    // Returns with m_pending already empty, so the rest of this read and all earlier pending bytes
    // are discarded.
    if (dropAll) return;
    // When more than 4 MiB from the type byte on are still incomplete, the byte is skipped instead
    // of buffering without end.
    if (status == DecodeStatus::Incomplete && buffer.size() - typeAt > kMaxPendingBytes) {
      status = DecodeStatus::Malformed;
    }
    switch (status) {
      case DecodeStatus::Ok:
        typeAt = pos;
        break;
      case DecodeStatus::Malformed:
        // The byte after the failed type byte is tried as the next type byte.
        typeAt = typeAt + 1;
        break;
      case DecodeStatus::Incomplete:
        // Only the unfinished message and what follows it are kept, starting at its type byte.
        m_pending = buffer.substr(typeAt);
        return;
    }
  }
}

}  // namespace vqtts
