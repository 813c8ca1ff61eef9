/*
 * Runs the update client's network side on its own thread. An asio loop connects to the update
 * server directly or through a proxy, frames incoming bytes into messages, downloads the listed
 * files piece by piece with resumable partial and breakpoint files, and serves files from a base
 * folder to the peer. Other threads reach it only through the command queue, the notification
 * queue, the shared programme (locked for each access) and a few atomics. Wake posts an empty
 * handler so the waiting loop turns and reads commands. Every asynchronous handler captures the
 * connection generation, so handlers of a closed connection do nothing.
 */
#include "update/client_thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

#include <asio.hpp>

#include "Common/byte_stream.h"
#include "Common/file_utils.h"
#include "update/messages.h"
#include "update/net_file.h"
#include "update/proxy.h"
#include "update/receive_buffer.h"
#include "update/safe_path.h"

namespace vqtts {

using asio::ip::tcp;

namespace {

constexpr std::string_view kTextConnected = "已连接";
constexpr std::string_view kTextDisconnected = "已断开";
constexpr std::string_view kTextSocketError = "连接出错";
constexpr std::string_view kTextDnsError = "代理目标DNS解析错误！";
constexpr std::string_view kTextNoUpdateFiles = "无升级文件！";
constexpr std::string_view kTextPieceFailed = "组装文件出错！";
constexpr std::string_view kTextNoSuchFile = "文件不存在！";
constexpr std::string_view kTextOpenFailed = "打开文件出错！";
constexpr std::string_view kTextOtherFile = "下载文件不一致！";

std::string Suffixed(const std::string& path, std::string_view suffix) {
  return path + std::string(suffix);
}

}  // namespace

// Holds all of the client's state. As the TMessageHandler given to the receive buffer, its On...
// methods run for each framed message from inside OnRead, on this thread.
struct TVQUpdateClientSocketThread::Impl final : TMessageHandler {
  Impl(std::string base, TMsgNotify& commandQueue, TMsgNotify& notificationQueue,
       TUpdateProgFile& sharedProgramme)
      : baseFolder(std::move(base)),
        commands(commandQueue),
        notifications(notificationQueue),
        programme(sharedProgramme) {}

  // ---- shared with other threads ----
  std::string baseFolder;
  // The two queues and the programme belong to the caller and must outlive the thread.
  TMsgNotify& commands;
  TMsgNotify& notifications;
  TUpdateProgFile& programme;
  // This is read on this thread after each progress step, without any lock.
  std::function<void()> onProgress;
  std::atomic<bool> terminate{false};
  // StopDownload sets this from other threads. Pieces still arriving afterwards only update
  // progress.
  std::atomic<bool> stopped{false};  // the current download's Stopped
  std::atomic<bool> connected{false};
  std::thread thread;

  // ---- this thread only ----
  asio::io_context io;
  // The guard keeps run_one_for from returning at once for lack of work when no socket operation
  // is pending, so the loop waits instead of spinning.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::resolver resolver{io};
  tcp::socket socket{io};
  unsigned generation = 0;  // handlers of an older connection are ignored
  bool active = false;      // connecting or connected
  bool tcpUp = false;       // the TCP connection stands
  bool proxyDone = false;
  bool useProxy = false;
  Proxy_Struct proxySettings;
  TProxy proxy;
  std::string serverHost;
  std::int32_t serverPort = 0;
  TReceiveBuffer receive{StreamRole::Client};
  // Only one read is pending at a time and OnRead consumes its bytes before the next read starts,
  // so one buffer serves every read.
  std::array<char, 256 * 1024> readBuffer{};
  std::deque<std::string> writeQueue;
  bool writing = false;
  // These hold the file being served and the path the peer asked for, which later requests must
  // repeat.
  TStdioFile upload;
  std::string uploadPath;
  NetFile_Struct current;
  TStdioFile download;
  // Requests run ahead of the stored data: pipeNext is the next position to ask for, in steps
  // of the first piece's length.
  std::int64_t pipeNext = 0;
  std::int32_t pipeLength = 0;
  bool pipeEndAsked = false;
  // This is the number of pieces asked for beyond the one just received. SetPipelineDepth keeps it
  // at least one.
  int pipelineDepth = kPipelineDepth;

  void Notify(std::string_view name, std::string_view text = {},
              std::unique_ptr<TMyClassInfor> object = nullptr) {
    notifications.Push(std::string(name), std::string(text), std::move(object));
  }

  // ---- run loop ----

  void Run() {
    while (!terminate) {
      // Blocks until a socket event or a Wake, so an idle client costs nothing.
      io.run_one_for(std::chrono::milliseconds(100));
      // Any other handlers that are ready also run, so a burst of socket events is handled before
      // the next command.
      io.poll();
      if (terminate) break;
      // At most one command runs per turn.
      if (auto command = commands.Pop()) Execute(*command);
    }
    // Closing bumps the generation, so handlers flushed by the final poll return at once. Dropping
    // the work guard lets that poll finish.
    CloseSocket();
    download.Close();
    upload.Close();
    work.reset();
    io.poll();
  }

  void Execute(NotifyMessage_Struct& command) {
    if (command.Name == kCmdConnect) {
      // A connect command without its parameter object is ignored.
      if (auto* params = dynamic_cast<ConnectParam_Struct*>(command.Object.get())) Connect(*params);
    } else if (command.Name == kCmdSend) {
      SendMessage(std::move(command.Text));
    } else if (command.Name == kCmdDisconnect) {
      // A disconnect while idle sends no notification.
      if (active) {
        CloseSocket();
        Notify(kNoteDisconnected, kTextDisconnected);
      }
    } else if (command.Name == kCmdRequestFile) {
      RequestCurrentFile();
    }
  }

  // ---- connection ----

  void Connect(const ConnectParam_Struct& params) {
    useProxy = params.UseProxy;
    proxySettings = params.Proxy;
    serverHost = params.ServerHost;
    serverPort = params.ServerPort;
    std::string host = serverHost;
    std::int32_t port = serverPort;
    proxyDone = false;
    // Through a proxy the socket goes to the proxy, and the server becomes the proxy's
    // destination.
    if (useProxy) {
      proxySettings.DestHost = serverHost;
      proxySettings.DestPort = serverPort;
      host = proxySettings.ProxyHost;
      port = proxySettings.ProxyPort;
      // For every proxy type other than HTTP, the destination is resolved to an address here. If
      // that fails, the client notifies and returns without connecting.
      if (proxySettings.ProxyType != kProxyHttp) {
        std::string dotted;
        if (!ResolveHostAddress(proxySettings.DestHost, dotted)) {
          Notify(kNoteProxyDns, kTextDnsError);
          return;
        }
        proxySettings.DestHost = dotted;
      }
      proxy.Init(proxySettings);
    }
    // Closing first bumps the generation, so late handlers of an earlier connect are ignored. The
    // value captured below is taken after that bump.
    CloseSocket();
    // No server configured: an empty name would resolve to this machine's own port.
    if (host.empty()) return OnSocketError();
    active = true;
    const unsigned connection = generation;
    resolver.async_resolve(
        host, std::to_string(port),
        [this, connection](const asio::error_code& error, tcp::resolver::results_type results) {
          // Results from a resolve belonging to a closed connection are dropped here.
          if (connection != generation) return;
          if (error) return OnSocketError();
          asio::async_connect(socket, results,
                              [this, connection](const asio::error_code& e, const tcp::endpoint&) {
                                if (connection != generation) return;
                                if (e) return OnSocketError();
                                OnConnected();
                              });
        });
  }

  // Called for every disconnect, error and new connect. It leaves the client unconnected, with an
  // empty write queue and a cleared receive buffer.
  void CloseSocket() {
    // The generation is bumped first so that the handlers cancelled by the closes below see a
    // newer value and return.
    ++generation;
    resolver.cancel();
    asio::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    writeQueue.clear();
    writing = false;
    active = tcpUp = proxyDone = false;
    connected = false;
    receive.Clear();
  }

  void OnSocketError() {
    CloseSocket();
    Notify(kNoteError, kTextSocketError);
  }

  void OnConnected() {
    tcpUp = true;
    asio::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);  // requests are small and latency-bound
    const unsigned connection = generation;
    // Reading starts before any proxy handshake so that the proxy's replies come in through
    // OnRead.
    StartRead(connection);
    if (!useProxy) {
      connected = true;
      Notify(kNoteConnected, kTextConnected);
      return;
    }
    StepProxy({});
  }

  // Feeds received bytes to the proxy handshake, whose own requests go out raw. A failure closes
  // the socket and notifies with the proxy's error. A completed tunnel sets connected and
  // announces the connection.
  void StepProxy(std::string_view bytes) {
    bool tunnel = false;
    std::string error;
    const bool ok = proxy.Step([this](std::string_view request) { SendRaw(std::string(request)); },
                               bytes, tunnel, error);
    if (!ok) {
      CloseSocket();
      Notify(kNoteProxyError, error);
    } else if (tunnel) {
      proxyDone = true;
      connected = true;
      Notify(kNoteConnected, kTextConnected);
    }
  }

  void StartRead(unsigned connection) {
    socket.async_read_some(asio::buffer(readBuffer),
                           [this, connection](const asio::error_code& error, std::size_t got) {
                             if (connection != generation) return;
                             if (error == asio::error::eof) {
                               CloseSocket();
                               Notify(kNoteDisconnected, kTextDisconnected);
                               return;
                             }
                             if (error) return OnSocketError();
                             OnRead(std::string_view(readBuffer.data(), got));
                             // Handling the bytes may have closed or replaced the connection, so
                             // the next read starts only if this connection is still current and
                             // up.
                             if (connection == generation && tcpUp) StartRead(connection);
                           });
  }

  void OnRead(std::string_view bytes) {
    if (useProxy && !proxyDone) {
      StepProxy(bytes);  // bytes after the proxy's reply in the same read are not kept
      return;
    }
    // The buffer calls back into this object, through the On... methods and FetchMissingData, for
    // each complete message.
    receive.Feed(bytes, *this);
  }

  // ---- sending ----

  void SendRaw(std::string bytes) {
    // Bytes are dropped until TCP is up. The proxy handshake uses this path because connected is
    // still false during it.
    if (!tcpUp) return;
    writeQueue.push_back(std::move(bytes));
    // Only one async_write may run at a time. The queue holds the rest and PumpWrites chains them
    // in order.
    if (!writing) PumpWrites();
  }

  void SendMessage(std::string bytes) {
    // Messages are dropped until the connection is fully up, including any proxy tunnel.
    if (connected) SendRaw(std::move(bytes));
  }

  void PumpWrites() {
    writing = true;
    const unsigned connection = generation;
    // The front string stays in the queue until its write finishes, so the buffer stays valid
    // during the write.
    asio::async_write(socket, asio::buffer(writeQueue.front()),
                      [this, connection](const asio::error_code& error, std::size_t) {
                        if (connection != generation) return;
                        if (error) return OnSocketError();
                        writeQueue.pop_front();
                        if (writeQueue.empty()) {
                          writing = false;
                        } else {
                          PumpWrites();
                        }
                      });
  }

  void SendFileReq(const std::string& path, std::int32_t position) {
    std::string bytes;
    // If encoding fails, nothing is sent.
    if (EncodeFileReq({"", path, position}, bytes)) SendMessage(std::move(bytes));
  }

  // Tells the peer that a file operation failed, giving the path and a reason.
  void SendFileRes(const std::string& path, std::string_view problem) {
    CommonMsgRes_Struct message;
    message.Kind = "FileRes";
    message.Ok = false;
    message.Param1 = path;
    message.Param2 = problem;
    std::string bytes;
    if (EncodeCommonMsgRes(message, bytes)) SendMessage(std::move(bytes));
  }

  // ---- messages ----

  void OnPing() override {
    if (connected) SendMessage(EncodePong());
  }

  void OnCommonMsgRes(const CommonMsgRes_Struct& message) override {
    if (message.Kind == "NoUpdateFiles") {
      ResetProgress();
      Notify(kNoteNoUpdateFiles, kTextNoUpdateFiles);
    } else if (message.Kind == "FileRes") {
      // The notification text gives the reason before the path.
      Notify(kNoteFileRes, message.Param2 + message.Param1);
    }
  }

  void OnAppUpdate(std::unique_ptr<AppUpdate_Struct> offer) override {
    Notify(kNoteOffer, {}, std::move(offer));
  }

  void ResetProgress() {
    auto lock = programme.Lock();
    programme.Reset();
  }

  // ---- downloading ----

  void RequestCurrentFile() {
    {
      // The shared entry is copied under the lock, so the rest of the request works on the private
      // copy.
      auto lock = programme.Lock();
      NetFile_Struct* entry = programme.NetFiles.Item(programme.CurrentIndex);
      if (entry == nullptr) return;
      const std::string_view name = FileNamePart(entry->Name);
      // A name that is not plain is refused. Nothing is asked for and no notification is sent.
      if (!IsPlainFileName(name)) return;
      entry->LastActive = NowDateTime();
      download.Close();
      current = NetFile_Struct{};
      current.Name = entry->Name;
      current.ServerDir = entry->ServerDir;
      current.FileSize = entry->FileSize;
      current.Received = entry->Received;
      current.FileTag = entry->FileTag;
      current.LastActive = entry->LastActive;
      current.TargetDir = WithSlash(entry->TargetDir);
      // The target folder is made now so the partial and breakpoint files have a place.
      ForceFolders(current.TargetDir);
      current.TargetPath = current.TargetDir + std::string(name);
      entry->TargetPath = current.TargetPath;
    }
    // A new request clears any stop left from the previous file.
    stopped = false;
    ResetPipeline();
    // A matching breakpoint with its partial file resumes the download by sending a file point
    // with the stored byte count. Otherwise the file is asked for from position 0.
    if (ResumeCheck()) {
      FilePointMsg_Struct point{current.ServerPath(), current.ServerDir, current.FileTag,
                                current.FileSize, current.Received};
      std::string bytes;
      if (EncodeFilePoint(point, bytes)) SendMessage(std::move(bytes));
    } else {
      current.Received = 0;
      SendFileReq(current.ServerPath(), 0);
    }
  }

  bool ResumeCheck() {
    NetFile_Struct point;
    // The breakpoint must describe the same file, folder and target, or the download starts over.
    if (!ReadBreakpointFile(Suffixed(current.TargetPath, kBreakpointSuffix), point)) return false;
    if (point.Name != current.Name || point.ServerDir != current.ServerDir ||
        point.TargetPath != current.TargetPath || point.TargetDir != current.TargetDir) {
      return false;
    }
    std::string partial = Suffixed(current.TargetPath, kPartialSuffix);
    // When the breakpoint counts the whole file and its partial file has already been renamed, the
    // final file is checked instead.
    if (point.Received == point.FileSize && !FileExists(partial)) partial = current.TargetPath;
    if (!FileExists(partial)) return false;
    TStdioFile file;
    // The file's length must equal the breakpoint count exactly. For example, a breakpoint of
    // 65536 with a 70000-byte partial file starts over, because the extra bytes were never
    // recorded.
    if (!file.Open(partial, TStdioFile::Mode::ReadWrite) || !file.SeekToEnd() ||
        file.Size() != point.Received) {
      return false;
    }
    current.FileTag = point.FileTag;
    current.Received = point.Received;
    current.FileSize = point.FileSize;
    // The open file is kept, positioned at its end, for the pieces that follow.
    download = std::move(file);
    return true;
  }

  void ProgressStep() {
    current.LastActive = NowDateTime();
    {
      auto lock = programme.Lock();
      NetFile_Struct* entry = programme.NetFiles.Item(programme.CurrentIndex);
      // The entry is updated only if the shared current entry still names this file.
      if (entry != nullptr && entry->Name == current.Name && entry->ServerDir == current.ServerDir) {
        entry->FileSize = current.FileSize;
        entry->Received = current.Received;
        entry->LastActive = current.LastActive;
      }
    }
    // The callback runs after the lock is released.
    if (onProgress) onProgress();
  }

  void OnFileData(const FileData_Struct& piece) override {
    if (current.TargetPath.empty()) return;  // nothing was asked for
    // A piece at position 0 starts the file over, so an earlier stop no longer applies.
    if (piece.Position == 0) stopped = false;
    // A piece of length 0 is the end mark.
    if (piece.DataLength == 0) return FinishFile(piece);
    // The next pieces are asked for while this one is stored.
    if (!stopped && (piece.Position == 0 || piece.Position == current.Received)) RequestAhead(piece);
    // While stopped, pieces are not stored but progress is still reported.
    if (stopped) return ProgressStep();
    switch (StorePiece(piece)) {
      case PieceResult::Stored:
        ProgressStep();
        break;
      case PieceResult::Ignored:
        break;
      // A store failure stops the download, tells the peer, closes the file and removes the file
      // at the target path.
      case PieceResult::Failed:
        stopped = true;
        SendFileRes(piece.Path, kTextPieceFailed);
        download.Close();
        std::remove(current.TargetPath.c_str());
        break;
    }
  }

  void ResetPipeline() {
    pipeNext = 0;
    pipeLength = 0;
    pipeEndAsked = false;
  }

  // Keeps pipelineDepth pieces asked for beyond the one that arrived; with a depth of one this is
  // a request for the piece after it. Past the end of the file it asks once for the end mark.
  void RequestAhead(const FileData_Struct& piece) {
    // The pipeline restarts from this piece when the file starts over, when no piece length is
    // known yet, or when the requests have fallen behind what has arrived.
    if (piece.Position == 0 || pipeLength <= 0 || pipeNext < piece.EndPosition) {
      pipeLength = piece.DataLength;
      pipeNext = piece.EndPosition;
      pipeEndAsked = false;
    }
    // For example, take depth 3, a piece length of 1000, the first piece ending at 1000 and a
    // 2500-byte file. Then top is 3000, and requests go out for 1000 and 2000. After that comes
    // 2500, capped at the file size, asked for once as the end.
    const std::int64_t top = static_cast<std::int64_t>(piece.EndPosition) +
                             std::int64_t{pipelineDepth - 1} * pipeLength;
    while (!pipeEndAsked) {
      // The cap makes the last request point at the end of the file. Serving answers such a
      // request with an empty piece, the end mark.
      const std::int64_t next = std::min<std::int64_t>(pipeNext, piece.FileSize);
      if (next > top) break;
      SendFileReq(piece.Path, static_cast<std::int32_t>(next));
      if (next >= piece.FileSize) {
        pipeEndAsked = true;
      } else {
        pipeNext += pipeLength;
      }
    }
  }

  void FinishFile(const FileData_Struct& piece) {
    // An end mark for another file must not finish this one.
    if (FileNamePart(piece.Path) != FileNamePart(current.TargetPath)) return;
    download.Close();
    ProgressStep();
    // A request at position -1 follows the end mark. OnFileReq, when serving here, answers no
    // negative position.
    SendFileReq(piece.Path, -1);
    const std::string partial = Suffixed(current.TargetPath, kPartialSuffix);
    // Renaming is the copy-and-delete of the partial file in one step.
    if (FileExists(partial) && std::rename(partial.c_str(), current.TargetPath.c_str()) != 0) {
      return;  // not finished; the controller's dead-connection rule restarts it
    }
    {
      auto lock = programme.Lock();
      // The shared list moves to the next file under the lock, and that file gets a fresh activity
      // time.
      ++programme.CurrentIndex;
      if (NetFile_Struct* next = programme.NetFiles.Item(programme.CurrentIndex)) {
        next->LastActive = NowDateTime();
      }
    }
    Notify(kNoteFileDone);
  }

  enum class PieceResult { Stored, Ignored, Failed };

  PieceResult StorePiece(const FileData_Struct& piece) {
    const std::string_view name = FileNamePart(piece.Path);
    // The piece's own file name decides the target, and that name must be plain.
    if (!IsPlainFileName(name) || !ForceFolders(current.TargetDir)) return PieceResult::Failed;
    const std::string target = current.TargetDir + std::string(name);
    // Position 0 starts the file over. The old partial and breakpoint files are removed and a new
    // partial file is created.
    if (piece.Position == 0) {
      download.Close();
      current.TargetPath = target;
      current.FileTag = piece.FileTag;
      current.Received = 0;
      const std::string partial = Suffixed(target, kPartialSuffix);
      // If an old partial file cannot be removed, the piece fails, since the new file could not
      // start empty.
      if (FileExists(partial) && std::remove(partial.c_str()) != 0) return PieceResult::Failed;
      std::remove(Suffixed(target, kBreakpointSuffix).c_str());
      if (!download.Open(partial, TStdioFile::Mode::Create)) return PieceResult::Failed;
    }
    // A later piece is stored only into the open file of the same target.
    if (!download.IsOpen() || target != current.TargetPath) return PieceResult::Failed;
    // A piece that does not continue the stored bytes (a duplicate answer) would corrupt the
    // file; it is left out.
    if (piece.Position != current.Received) return PieceResult::Ignored;
    if (!download.SeekToEnd() || !download.WriteAll(piece.Data) ||
        std::fflush(download.Handle()) != 0) {
      return PieceResult::Failed;
    }
    current.FileSize = piece.FileSize;
    current.Received = piece.EndPosition;
    // The breakpoint records Received after each stored piece. ResumeCheck compares it with the
    // partial file's length.
    WriteBreakpointFile(Suffixed(current.TargetPath, kBreakpointSuffix), current);
    return PieceResult::Stored;
  }

  // Called by the receive buffer when a piece still lacks missing bytes of its data. It reads them
  // straight from the socket, blocking this thread, until they are all in or the idle limit
  // passes.
  FetchResult FetchMissingData(FileData_Struct& piece, std::size_t missing) override {
    // Without a TCP connection the buffer is told to wait.
    if (!tcpUp) return FetchResult::Wait;
    const int fd = socket.native_handle();
    std::array<char, kMaxPieceLength> side{};
    auto lastByte = std::chrono::steady_clock::now();
    while (missing > 0) {
      const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - lastByte);
      // The limit counts from the last byte received, so each arriving byte renews it.
      const auto left = kPieceIdleLimitMs - idle.count();
      if (left <= 0) {
        // Give the piece up and ask for it again from its start; the pieces asked for after it
        // are asked for again once it has come.
        SendFileReq(piece.Path, piece.EndPosition - piece.DataLength);
        // Requests restart one piece length after the dropped piece's start, so RequestAhead asks
        // again for the pieces after it once the dropped piece arrives.
        pipeNext = static_cast<std::int64_t>(piece.EndPosition - piece.DataLength) + pipeLength;
        pipeEndAsked = false;
        return FetchResult::Drop;
      }
      pollfd waiting{fd, POLLIN, 0};
      // Each poll waits at most for the idle time that is left.
      const int ready = ::poll(&waiting, 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return FetchResult::Wait;
      // A timeout or an interrupted poll goes back round to check the idle limit.
      if (ready <= 0) continue;
      // Never reads more than this piece still needs, so the next message stays in the socket for
      // the asio read.
      const ssize_t got = ::recv(fd, side.data(), std::min(missing, side.size()), MSG_DONTWAIT);
      if (got == 0) return FetchResult::Wait;  // closed: the read handler reports it
      if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return FetchResult::Wait;
      }
      piece.Data.append(side.data(), static_cast<std::size_t>(got));
      missing -= static_cast<std::size_t>(got);
      lastByte = std::chrono::steady_clock::now();
    }
    return FetchResult::Complete;
  }

  // ---- serving ----

  bool ServedPath(const std::string& requested, std::string& full) const {
    // Paths are resolved below the base folder, or below the program folder when no base folder
    // was given.
    const std::string base = WithSlash(baseFolder.empty() ? ProgramFolder() : baseFolder);
    std::vector<std::string> parts;
    // The requested path must split into relative parts, and the last part is the file name.
    if (!SplitRelativePath(requested, parts) || parts.empty()) return false;
    const std::string name = parts.back();
    parts.pop_back();
    full = JoinFolder(base, parts) + name;
    // The joined path must still lie inside the base folder, so a path leading out of it is
    // refused.
    return ResolvesInside(base, full);
  }

  void OnFileReq(const FileReq_Struct& request) override {
    // Negative positions, such as the -1 sent after a file ends, get no answer.
    if (request.Position < 0) return;
    // Position 0 starts serving afresh, even for the same file.
    if (request.Position == 0 && upload.IsOpen()) upload.Close();
    if (!upload.IsOpen()) {
      std::string full;
      if (!ServedPath(request.Path, full) || !FileExists(full)) {
        return SendFileRes(request.Path, kTextNoSuchFile);
      }
      // Files over INT32_MAX bytes are refused because sizes and positions go out as 32-bit
      // values.
      if (!upload.Open(full, TStdioFile::Mode::Read) || upload.Size() > INT32_MAX) {
        upload.Close();
        return SendFileRes(request.Path, kTextOpenFailed);
      }
      uploadPath = request.Path;
    }
    // While a file is open, only requests for its own path are served. Any other path closes it
    // and is refused.
    if (request.Path != uploadPath) {
      upload.Close();
      return SendFileRes(request.Path, kTextOtherFile);
    }
    const std::int64_t size = upload.Size();
    // Each answer carries at most kServePieceLength bytes, and at or past the end it is empty. For
    // example, with a 2500-byte file and a piece length of 1000, position 2000 gets 500 bytes and
    // 2500 gets 0.
    const std::int64_t length =
        std::clamp<std::int64_t>(size - request.Position, 0, kServePieceLength);
    std::string data(static_cast<std::size_t>(length), '\0');
    if (length > 0 && (!upload.Seek(request.Position) ||
                       !upload.ReadExact({reinterpret_cast<std::uint8_t*>(data.data()), data.size()}))) {
      upload.Close();
      return SendFileRes(request.Path, kTextOpenFailed);
    }
    FileData_Struct piece;
    piece.Path = request.Path;
    piece.FileSize = static_cast<std::int32_t>(size);
    piece.Position = request.Position;
    piece.DataLength = static_cast<std::int32_t>(length);
    piece.EndPosition = piece.Position + piece.DataLength;
    std::string bytes;
    // The head and the data go out as one queued write.
    if (EncodeFileDataHead(piece, bytes)) SendMessage(bytes + data);
    // After the empty end piece the file is closed, so the next request opens it again.
    if (length == 0) upload.Close();
  }
};

TVQUpdateClientSocketThread::TVQUpdateClientSocketThread(std::string baseFolder,
                                                         TMsgNotify& commands,
                                                         TMsgNotify& notifications,
                                                         TUpdateProgFile& programme)
    : m_impl(std::make_unique<Impl>(std::move(baseFolder), commands, notifications, programme)) {}

// Terminating and joining before m_impl is freed keeps the thread from touching freed state.
TVQUpdateClientSocketThread::~TVQUpdateClientSocketThread() {
  Terminate();
  WaitFor();
}

void TVQUpdateClientSocketThread::SetProgressCallback(std::function<void()> callback) {
  m_impl->onProgress = std::move(callback);
}

void TVQUpdateClientSocketThread::SetPipelineDepth(int pieces) {
  // Depths below one become one.
  m_impl->pipelineDepth = std::max(1, pieces);
}

void TVQUpdateClientSocketThread::Start() {
  // A second Start while the thread exists does nothing.
  if (!m_impl->thread.joinable()) m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

void TVQUpdateClientSocketThread::Terminate() {
  m_impl->terminate = true;
  Wake();
}

void TVQUpdateClientSocketThread::WaitFor() {
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

void TVQUpdateClientSocketThread::Wake() {
  // An empty handler makes run_one_for return at once, so the loop sees terminate or a new command
  // without waiting out the 100 ms.
  asio::post(m_impl->io, [] {});
}

// This only sets the flag, which the thread checks as each piece arrives.
void TVQUpdateClientSocketThread::StopDownload() { m_impl->stopped = true; }

// Runs on the caller's thread, under the programme lock.
void TVQUpdateClientSocketThread::ResetProgress() { m_impl->ResetProgress(); }

bool TVQUpdateClientSocketThread::Connected() const { return m_impl->connected; }

}  // namespace vqtts
