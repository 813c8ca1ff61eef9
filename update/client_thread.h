#pragma once
// The update client's worker: owns the TCP connection to the update server, runs the proxy
// handshake, answers keep-alives, hands offers to the controller and downloads the programme's
// files piece by piece with a resume point on disk after every piece. It can also serve files
// from its base folder when the server asks.
//
// Commands arrive through one queue ("SOCKET_CONNECT" with a ConnectParam_Struct,
// "SEND_MSG" with an encoded message, "SOCKET_DISCONNECT", "Do_UpdateFileReq"); notifications
// leave through another ("SocketConnected", "SocketDisConnected", "SocketError", "ProxyError",
// "Proxy_DNS_ERROR", "NoUpdateFiles", "FileRes", "OnAppUpdateMsg" with the offer,
// "OnFinsihRcvFile"). The programme is shared under its lock.

#include <functional>
#include <memory>
#include <string>

#include "Common/object_list.h"
#include "update/msg_notify.h"
#include "update/network_settings.h"
#include "update/update_programme.h"

namespace vqtts {

// Command names.
inline constexpr std::string_view kCmdConnect = "SOCKET_CONNECT";
inline constexpr std::string_view kCmdSend = "SEND_MSG";
inline constexpr std::string_view kCmdDisconnect = "SOCKET_DISCONNECT";
inline constexpr std::string_view kCmdRequestFile = "Do_UpdateFileReq";
// Notification names.
inline constexpr std::string_view kNoteConnected = "SocketConnected";
inline constexpr std::string_view kNoteDisconnected = "SocketDisConnected";
inline constexpr std::string_view kNoteError = "SocketError";
inline constexpr std::string_view kNoteProxyError = "ProxyError";
inline constexpr std::string_view kNoteProxyDns = "Proxy_DNS_ERROR";
inline constexpr std::string_view kNoteNoUpdateFiles = "NoUpdateFiles";
inline constexpr std::string_view kNoteFileRes = "FileRes";
inline constexpr std::string_view kNoteOffer = "OnAppUpdateMsg";
inline constexpr std::string_view kNoteFileDone = "OnFinsihRcvFile";

// How long a piece whose data stopped arriving is waited for before it is asked for again.
inline constexpr int kPieceIdleLimitMs = 5000;
// Pieces asked for ahead of the stored data: the request for the next piece leaves before the
// current one is written. More in flight suit links with long round trips; the server answers
// requests in order, so any depth works with it.
inline constexpr int kPipelineDepth = 1;
// Pieces this side serves.
inline constexpr int kServePieceLength = 30 * 1024;

struct ConnectParam_Struct : TMyClassInfor {
  ConnectParam_Struct() : TMyClassInfor("ConnectParam_Struct") {}
  bool UseProxy = false;
  Proxy_Struct Proxy;
  std::string ServerHost;
  std::int32_t ServerPort = 0;
};

class TVQUpdateClientSocketThread {
 public:
  // baseFolder: where files asked for by the server are served from (empty: the program
  // folder). The queues and the programme belong to the caller and must outlive the thread.
  TVQUpdateClientSocketThread(std::string baseFolder, TMsgNotify& commands,
                              TMsgNotify& notifications, TUpdateProgFile& programme);
  // Terminates and waits.
  ~TVQUpdateClientSocketThread();
  TVQUpdateClientSocketThread(const TVQUpdateClientSocketThread&) = delete;
  TVQUpdateClientSocketThread& operator=(const TVQUpdateClientSocketThread&) = delete;

  // Called on the thread after every stored piece; set before Start.
  void SetProgressCallback(std::function<void()> callback);
  // Pieces asked for ahead (kPipelineDepth unless set); set before Start.
  void SetPipelineDepth(int pieces);
  void Start();
  // Asks the run loop to end; WaitFor returns once it has.
  void Terminate();
  void WaitFor();
  // Tells the run loop that a command is waiting.
  void Wake();

  // Any thread: stop requesting and storing pieces of the current download.
  void StopDownload();
  // Any thread: empties the programme under its lock.
  void ResetProgress();
  // Any thread: the TCP connection stands (and the proxy tunnel, with a proxy).
  bool Connected() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace vqtts
