// Proxy handshakes against hostile replies: the first byte picks the proxy kind, then each reply
// is a length byte and that many bytes. Every step ends in a known state.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/proxy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vqtts::Proxy_Struct settings;
  static const char* kTypes[] = {"SOCKS5", "SOCKS5", "SOCKS4", "HTTP1.1", "OTHER"};
  settings.ProxyType = kTypes[data[0] % 5];
  settings.User = data[0] % 5 == 1 || data[0] % 5 == 3 ? std::string(300, 'u') : "";
  settings.Password = "p";
  settings.DestHost = "10.0.0.1";
  settings.DestPort = 9128;
  vqtts::TProxy proxy;
  proxy.Init(settings);
  bool connected = false;
  std::string error;
  std::size_t sent = 0;
  auto send = [&](std::string_view bytes) { sent += bytes.size(); };
  proxy.Step(send, {}, connected, error);
  std::size_t at = 1;
  while (at < size && !connected && proxy.State != 0) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    const std::string_view reply(reinterpret_cast<const char*>(data) + at + 1, length);
    at += 1 + length;
    const bool ok = proxy.Step(send, reply, connected, error);
    if (!ok && (proxy.State != 0 || error.empty())) std::abort();
    if (connected && proxy.State != 0) std::abort();
    if (proxy.State < 0 || proxy.State > 6) std::abort();
  }
  return 0;
}
