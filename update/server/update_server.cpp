/*
 * Runs the update server on one asio io_context. Impl owns the acceptor and the connection counts,
 * and Accept admits or refuses each new socket against ServerLimits_Struct. Each admitted socket
 * becomes a TSession that is kept alive only by its pending handlers through shared_from_this. A
 * session feeds the bytes it reads to TReceiveBuffer, which calls its On* handlers. Those handlers
 * answer through Answer, which defers an answer while bytes are still being written. Read also
 * pauses while answers wait, so a client has at most one answer in the server. File pieces come
 * from pread on a descriptor kept open for the last file served. A timer per session sends PING
 * and closes sessions that stay silent.
 */
#include "update/server/update_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>

#include <fcntl.h>
#include <unistd.h>

#include <asio.hpp>

#include "Common/date_time.h"
#include "Common/object_list.h"
#include "update/receive_buffer.h"

namespace vqtts {

using asio::ip::tcp;

namespace {

// Sent as Param2 of "FileRes" whenever a file cannot be served: the path is not in the release,
// the file cannot be opened, or it cannot be read to its recorded size.
constexpr std::string_view kTextNoSuchFile = "文件不存在！";
// Silence longer than this many PING intervals ends a connection.
constexpr int kSilentPings = 3;

}  // namespace

struct TUpdateServer::Impl {
  // The release is held by reference, so the caller's Release_Struct must outlive the server.
  Impl(const Release_Struct& r, std::string offer, LogFunction l, int ping, ServerLimits_Struct lim)
      : release(r),
        encodedOffer(std::move(offer)),
        log(std::move(l)),
        pingIntervalMs(ping),
        limits(lim) {}

  const Release_Struct& release;
  std::string encodedOffer;
  LogFunction log;
  int pingIntervalMs;
  ServerLimits_Struct limits;
  // Connections in total and per client address. Declared before the I/O context, whose
  // destruction ends the last sessions, which count themselves out here.
  int connections = 0;
  // Counts per textual client address; an entry is erased when it drops to zero, so the map only
  // holds addresses with live sessions.
  std::map<std::string, int> perAddress;
  asio::io_context io;
  // Built from io, so it has to be declared after it.
  tcp::acceptor acceptor{io};

  void Log(const std::string& line) {
    // Each line gets a local timestamp prefix; with no log function set, nothing is formatted.
    if (log) log(FormatDateTime("yyyy-mm-dd hh:nn:ss ", NowDateTime()) + line);
  }

  void Accept();
};

namespace {

// One connected client.
class TSession final : public std::enable_shared_from_this<TSession>, private TMessageHandler {
 public:
  // The counts go up here and down in the destructor, so they follow live session objects: a
  // closed session still counts until its last pending handler lets go of it.
  TSession(tcp::socket socket, TUpdateServer::Impl& server, std::string address)
      : m_socket(std::move(socket)),
        m_server(server),
        m_ping(m_socket.get_executor()),
        m_address(std::move(address)) {
    asio::error_code error;
    const auto peer = m_socket.remote_endpoint(error);
    // The log prefix is "address:port", or "?" when the peer's endpoint cannot be read.
    m_peer = error ? std::string("?") : m_address + ":" + std::to_string(peer.port());
    // Turns off Nagle's delay so that small messages such as PING and FileRes go out at once.
    m_socket.set_option(tcp::no_delay(true), error);
    ++m_server.connections;
    ++m_server.perAddress[m_address];
  }
  ~TSession() override {
    CloseFile();
    --m_server.connections;
    // Erasing at zero keeps perAddress from growing with every address ever seen.
    if (--m_server.perAddress[m_address] <= 0) m_server.perAddress.erase(m_address);
  }

  // Must be called on a session already owned by a shared_ptr, because Read and SchedulePing call
  // shared_from_this; m_lastHeard starts at connect time so the silence check has a base.
  void Start() {
    Log("connected");
    m_lastHeard = std::chrono::steady_clock::now();
    Read();
    SchedulePing();
  }

 private:
  void Log(const std::string& what) { m_server.Log(m_peer + " " + what); }

  // Returns at once on a second call, so a session is logged as disconnected once; cancelling the
  // timer makes its handler run with an error and drop its reference, which lets the session be
  // destroyed.
  void Close(const std::string& why) {
    if (!m_socket.is_open()) return;
    Log("disconnected (" + why + ")");
    asio::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    m_ping.cancel();
  }

  // Reads the next requests, unless some still wait for the answer before them to be sent.
  void Read() {
    // At most one async_read_some is pending; while deferred answers exist, reading stops and the
    // Write completion calls Read again once they are sent.
    if (m_reading || !m_socket.is_open() || !m_deferred.empty()) return;
    m_reading = true;
    m_socket.async_read_some(asio::buffer(m_buffer),
                             [self = shared_from_this()](const asio::error_code& error,
                                                         std::size_t got) {
                               // Cleared before Feed so that the Read call at the end can post the
                               // next read.
                               self->m_reading = false;
                               if (error) {
                                 self->Close(error == asio::error::eof ? "closed by the client"
                                                                       : error.message());
                                 return;
                               }
                               self->m_lastHeard = std::chrono::steady_clock::now();
                               // Feed may call several On* handlers synchronously, one per
                               // complete message in these bytes, and keeps any partial message
                               // for the next read.
                               self->m_receive.Feed(std::string_view(self->m_buffer.data(), got),
                                                    *self);
                               self->Read();
                             });
  }

  // Bytes for a closed socket are dropped; only a Send into an empty queue starts Write, so one
  // async_write is in progress at a time and the chain picks up the rest in order.
  void Send(std::string bytes) {
    if (!m_socket.is_open()) return;
    m_writes.push_back(std::move(bytes));
    if (m_writes.size() == 1) Write();
  }

  // Answers a request now when nothing waits to be sent, else after what waits has gone: a
  // client holds at most one answer (a piece, the offer) in the server.
  void Answer(std::function<void()> answer) {
    // Runs the answer immediately when the line is idle; the answer normally calls Send, which
    // starts a write.
    if (m_writes.empty() && m_deferred.empty()) return answer();
    m_deferred.push_back(std::move(answer));
  }

  // The buffer points into the front string, which stays in the deque until the write completes,
  // so it stays valid.
  void Write() {
    asio::async_write(m_socket, asio::buffer(m_writes.front()),
                      [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                        if (error) return self->Close(error.message());
                        self->m_writes.pop_front();
                        if (!self->m_writes.empty()) return self->Write();
                        // Runs deferred answers in order; one that sends something refills
                        // m_writes and ends this loop, and one that sends nothing lets the next
                        // one run.
                        while (self->m_writes.empty() && !self->m_deferred.empty()) {
                          const std::function<void()> answer = std::move(self->m_deferred.front());
                          self->m_deferred.pop_front();
                          answer();
                        }
                        // Returns at once if answers are still deferred, so reading resumes only
                        // after they have all gone out.
                        self->Read();  // resumes a client that was not read from
                      });
  }

  // Re-armed only from a tick that did not close the session, so a cancelled or failed wait ends
  // the chain.
  void SchedulePing() {
    m_ping.expires_after(std::chrono::milliseconds(m_server.pingIntervalMs));
    m_ping.async_wait([self = shared_from_this()](const asio::error_code& error) {
      if (error || !self->m_socket.is_open()) return;
      const auto silent = std::chrono::steady_clock::now() - self->m_lastHeard;
      // Silence is checked before pinging, so a client that never answers gets at most
      // kSilentPings pings before it is closed.
      if (silent > std::chrono::milliseconds(self->m_server.pingIntervalMs * kSilentPings)) {
        return self->Close("silent");
      }
      // PING goes through Send rather than Answer, so it queues behind pending writes without
      // counting as the client's one answer.
      self->Send(EncodePing());
      self->SchedulePing();
    });
  }

  // Reports a problem with one path: Param1 echoes the path as the client sent it, and Param2
  // holds the problem text.
  void SendFileRes(const std::string& path, std::string_view problem) {
    CommonMsgRes_Struct message;
    message.Kind = "FileRes";
    message.Param1 = path;
    message.Param2 = problem;
    std::string bytes;
    if (EncodeCommonMsgRes(message, bytes)) Send(std::move(bytes));
  }

  // ---- messages ----

  void OnCommonMsgReq(const CommonMsgReq_Struct& request) override {
    // Other request kinds get no answer.
    if (request.Kind != "UpdateFilesReq") return;
    // Captures this and a copy of the request; the deferred queue lives in the session itself, so
    // this is valid whenever the answer runs.
    Answer([this, request] { AnswerUpdateFiles(request); });
  }

  void AnswerUpdateFiles(const CommonMsgReq_Struct& request) {
    // A version that cannot be parsed reads as 0, so such a client is offered the release if its
    // application matches.
    const double clientVersion = std::strtod(request.Param2.c_str(), nullptr);
    // Versions are compared in hundredths: a client sending "1.2" against a release Version of
    // 1.2f gives 120 on both sides, although the float holds a little more than 1.2. A client
    // naming another application is also told there is nothing to offer.
    const bool current = !SameKey(request.Param1, m_server.release.Application) ||
                         std::llround(clientVersion * 100) >=
                             std::llround(static_cast<double>(m_server.release.Version) * 100);
    if (current) {
      Log("asks for " + request.Param1 + " " + request.Param2 + ": nothing to offer");
      CommonMsgRes_Struct answer;
      answer.Kind = "NoUpdateFiles";
      answer.Ok = true;
      std::string bytes;
      if (EncodeCommonMsgRes(answer, bytes)) Send(std::move(bytes));
      return;
    }
    Log("asks for " + request.Param1 + " " + request.Param2 + ": offer sent");
    // The offer was encoded once at construction; each client gets a copy of the same bytes.
    Send(m_server.encodedOffer);
  }

  void OnCommonMsgRes(const CommonMsgRes_Struct& message) override {
    // Reports from clients about files are only logged.
    if (message.Kind == "FileRes") Log("reports " + message.Param1 + ": " + message.Param2);
  }

  void OnFileReq(const FileReq_Struct& request) override {
    // A negative position means the client is done with a file; the descriptor is closed only when
    // that file is the one open, and no answer is sent.
    if (request.Position < 0) {
      if (m_fileKey == ServedKey(request.Path)) {
        Log("received " + ServedKey(request.Path));
        CloseFile();
      }
      return;
    }
    // Position 0 marks the start of a download in the log; later positions are served silently.
    Answer([this, request] {
      if (request.Position == 0) Log("downloads " + ServedKey(request.Path));
      ServePiece(request.Path, request.Position);
    });
  }

  void OnFilePoint(const FilePointMsg_Struct& point) override {
    Answer([this, point] { AnswerFilePoint(point); });
  }

  // Resumes at Received only when the client's tag and size match the served file and Received
  // lies within 0..Size. For example, Size 100000, matching tag and Received 40960 give a piece
  // from 40960; any mismatch restarts at 0.
  void AnswerFilePoint(const FilePointMsg_Struct& point) {
    const ServedFile_Struct* file = Find(point.Path);
    if (file == nullptr) return SendFileRes(point.Path, kTextNoSuchFile);
    const bool same = point.FileTag == file->FileTag && point.FileSize == file->Size &&
                      point.Received >= 0 && point.Received <= file->Size;
    if (same) {
      Log("resumes " + ServedKey(point.Path) + " at " + std::to_string(point.Received));
    } else {
      Log("restarts " + ServedKey(point.Path) + " (the file changed)");
    }
    ServePiece(point.Path, same ? point.Received : 0);
  }

  // Looks the file up by its ServedKey, so wire paths that differ only in empty or "." parts find
  // the same entry.
  const ServedFile_Struct* Find(const std::string& path) const {
    const auto found = m_server.release.Served.find(ServedKey(path));
    return found == m_server.release.Served.end() ? nullptr : &found->second;
  }

  void CloseFile() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_fileKey.clear();
  }

  // Reuses the open descriptor while the same key is asked for, so a pipelined download opens its
  // file once.
  void ServePiece(const std::string& path, std::int32_t position) {
    const ServedFile_Struct* file = Find(path);
    if (file == nullptr) return SendFileRes(path, kTextNoSuchFile);
    const std::string key = ServedKey(path);
    if (m_fileKey != key) {
      CloseFile();
      // The source opened is the native path recorded at load time, not anything built from the
      // wire path.
      m_fd = ::open(file->Source.c_str(), O_RDONLY | O_CLOEXEC);
      if (m_fd < 0) return SendFileRes(path, kTextNoSuchFile);
      m_fileKey = key;
    }
    // For Size 100000 at position 92160, length = 7840; at or past the end it clamps to 0 (a
    // 5-byte file asked at 99 gives 5 - 99, clamped to 0), which is the end mark with no data.
    const std::int32_t length =
        std::clamp<std::int32_t>(file->Size - std::max(position, 0), 0, kMaxPieceLength);
    FileData_Struct piece;
    piece.Path = path;
    piece.FileTag = file->FileTag;
    piece.FileSize = file->Size;
    piece.Position = position;
    piece.DataLength = length;
    piece.EndPosition = position + length;
    std::string bytes;
    // If the header cannot be encoded, nothing is sent for this request.
    if (!EncodeFileDataHead(piece, bytes)) return;
    const std::size_t head = bytes.size();
    // The header and the data go into one string, so the piece leaves in one write.
    bytes.resize(head + static_cast<std::size_t>(length));
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so it loops; a return of 0 means the file ends
    // before the size recorded at load, which is reported as the file missing.
    while (done < static_cast<std::size_t>(length)) {
      const ssize_t got = ::pread(m_fd, bytes.data() + head + done, length - done,
                                  static_cast<off_t>(position) + static_cast<off_t>(done));
      if (got <= 0) {
        Log("cannot read " + file->Source);
        return SendFileRes(path, kTextNoSuchFile);
      }
      done += static_cast<std::size_t>(got);
    }
    Send(std::move(bytes));
  }

  // Nothing to do: the read that brought the PONG has already refreshed m_lastHeard.
  void OnPong() override {}

  tcp::socket m_socket;
  TUpdateServer::Impl& m_server;
  asio::steady_timer m_ping;
  std::string m_peer;
  TReceiveBuffer m_receive{StreamRole::Server};
  // Small: requests are small, and what one read brings may all have to wait.
  std::array<char, 4096> m_buffer{};
  std::string m_address;
  bool m_reading = false;
  std::deque<std::string> m_writes;
  std::deque<std::function<void()>> m_deferred;  // answers waiting for the writes to go
  std::chrono::steady_clock::time_point m_lastHeard;
  // -1 when no file is open; m_fileKey names the ServedKey of the open file and is empty
  // otherwise.
  int m_fd = -1;
  std::string m_fileKey;
};

}  // namespace

// Keeps exactly one accept pending: each completion re-arms it, and a closed acceptor ends the
// chain.
void TUpdateServer::Impl::Accept() {
  acceptor.async_accept([this](const asio::error_code& error, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (!error) {
      asio::error_code ignored;
      const auto peer = socket.remote_endpoint(ignored);
      // Peers whose address cannot be read all share the "?" entry and its per-address limit.
      const std::string address = ignored ? std::string("?") : peer.address().to_string();
      const auto same = perAddress.find(address);
      // The total limit is checked before the per-address one; a refused socket is closed at once
      // and no session is created.
      if (connections >= limits.MaxConnections ||
          (same != perAddress.end() && same->second >= limits.MaxConnectionsPerAddress)) {
        Log(address + " refused (" +
            (connections >= limits.MaxConnections ? std::string("server full")
                                                  : "too many connections from there") +
            ")");
        socket.close(ignored);
      } else {
        std::make_shared<TSession>(std::move(socket), *this, address)->Start();
      }
      Accept();
      return;
    }
    // Out of descriptors and the like: try again shortly instead of spinning.
    Log("accept failed: " + error.message());
    // The timer is captured by its own handler, which keeps it alive until it fires; the handler
    // ignores the wait result and accepts again after 100 ms.
    auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(100));
    timer->async_wait([this, timer](const asio::error_code&) { Accept(); });
  });
}

TUpdateServer::TUpdateServer(const Release_Struct& release, std::string encodedOffer,
                             LogFunction log, int pingIntervalMs, ServerLimits_Struct limits)
    : m_impl(std::make_unique<Impl>(release, std::move(encodedOffer), std::move(log),
                                    pingIntervalMs, limits)) {}

TUpdateServer::~TUpdateServer() = default;

// Must come before Run; make_address accepts only an IPv4 or IPv6 literal, not a host name.
bool TUpdateServer::Listen(const std::string& address, int port, std::string& error) {
  asio::error_code problem;
  const auto ip = asio::ip::make_address(address, problem);
  if (problem) {
    error = "\"" + address + "\" is not an IP address";
    return false;
  }
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  auto& acceptor = m_impl->acceptor;
  acceptor.open(endpoint.protocol(), problem);
  // Each step runs only if the previous ones succeeded, so the message names the first failure.
  if (!problem) acceptor.set_option(tcp::acceptor::reuse_address(true), problem);
  if (!problem) acceptor.bind(endpoint, problem);
  if (!problem) acceptor.listen(asio::socket_base::max_listen_connections, problem);
  if (problem) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + problem.message();
    return false;
  }
  return true;
}

// Gives the port actually bound, which is how a caller learns the port after Listen with port 0;
// on error it reports the default endpoint's port.
int TUpdateServer::Port() const {
  asio::error_code ignored;
  return m_impl->acceptor.local_endpoint(ignored).port();
}

void TUpdateServer::Run() {
  // The signal set lives only while Run does; a signal ends serving through Stop like any other
  // caller.
  asio::signal_set signals(m_impl->io, SIGINT, SIGTERM);
  signals.async_wait([this](const asio::error_code& error, int) {
    if (!error) Stop();
  });
  m_impl->Accept();
  // Blocks the calling thread, and all handlers run on it, so the sessions and counters need no
  // locks.
  m_impl->io.run();
}

// io_context::stop may be called from any thread; run returns once the handler that is running
// finishes.
void TUpdateServer::Stop() { m_impl->io.stop(); }

}  // namespace vqtts
