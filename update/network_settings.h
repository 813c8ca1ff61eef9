#pragma once
// Where the update client connects: the process-wide network record, and the [Update] section
// of the program folder's vqtts.ini that fills it.

#include <cstdint>
#include <string>

#include "update/proxy.h"

namespace vqtts {

inline constexpr std::int32_t kDefaultUpdatePort = 9128;

struct NetworkSettings_Struct {
  bool UseProxy = false;
  Proxy_Struct Proxy;
  std::string ServerHost;
  std::int32_t ServerPort = kDefaultUpdatePort;
};

// The process-wide record. The program sets the server at start-up; the update controller
// copies it into every connect request. Main thread only.
NetworkSettings_Struct& NetworkSettings();

// [Update] Host, Port and PublicKey of vqtts.ini.
struct UpdateSettings_Struct {
  std::string Host;
  std::int32_t Port = kDefaultUpdatePort;
  std::string PublicKey;  // Base64 Ed25519 key that offers must be signed with; empty: none
};

// A missing section or key keeps its default (no key means every offer is refused). False with
// a message naming the file and the setting when the file cannot be read or a value is
// malformed.
bool LoadUpdateSettings(const std::string& path, UpdateSettings_Struct& settings,
                        std::string& error);

// Parses "HOST:PORT" (port 1..65535); false when malformed.
bool ParseHostPort(std::string_view text, std::string& host, std::int32_t& port);

}  // namespace vqtts
