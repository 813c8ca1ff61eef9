#pragma once
// The server side of the update protocol for one release: answers "UpdateFilesReq" with the
// signed offer (or "NoUpdateFiles"), serves "FileReq" and "FilePoint" in pieces of at most
// 51200 bytes, sends PING every 10 s and drops clients that stay silent for three of them.
// One thread serves every client.
//
// Its memory stays bounded whatever clients do: a connection holds at most one answer waiting
// to be sent (a client that asks faster than it reads is not read from meanwhile, and counts
// as silent), and connections are capped in total and per client address.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "update/server/manifest.h"

namespace vqtts {

struct ServerLimits_Struct {
  int MaxConnections = 256;           // clients served at once
  int MaxConnectionsPerAddress = 32;  // of them from one address (a school's router, say)
};

class TUpdateServer {
 public:
  using LogFunction = std::function<void(std::string_view line)>;

  // encodedOffer: the release's offer as it goes on the wire (signed by the caller). A client
  // beyond the limits is closed as soon as it connects.
  TUpdateServer(const Release_Struct& release, std::string encodedOffer, LogFunction log,
                int pingIntervalMs = 10000, ServerLimits_Struct limits = {});
  ~TUpdateServer();
  TUpdateServer(const TUpdateServer&) = delete;
  TUpdateServer& operator=(const TUpdateServer&) = delete;

  // Binds address:port (port 0 picks a free one); false with a message.
  bool Listen(const std::string& address, int port, std::string& error);
  int Port() const;
  // Serves until Stop is called or the process receives SIGINT or SIGTERM.
  void Run();
  // Any thread.
  void Stop();

  struct Impl;  // the sessions share it

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace vqtts
