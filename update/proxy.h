#pragma once
// The proxy handshakes that may run on a fresh connection before the first message: SOCKS 5
// (with or without user name and password), SOCKS 4 and HTTP CONNECT (with optional Basic
// authorisation). TProxy only produces and judges bytes; the caller owns the socket.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vqtts {

inline constexpr std::string_view kProxySocks5 = "SOCKS5";
inline constexpr std::string_view kProxySocks4 = "SOCKS4";
inline constexpr std::string_view kProxyHttp = "HTTP1.1";

struct Proxy_Struct {
  std::string ProxyType;  // kProxySocks5, kProxySocks4 or kProxyHttp
  std::string ProxyHost;
  std::int32_t ProxyPort = 0;
  std::string DestHost;  // dotted IPv4 for SOCKS (the caller resolves it), any name for HTTP
  std::int32_t DestPort = 0;
  std::string User;
  std::string Password;  // never logged or shown
};

class TProxy : public Proxy_Struct {
 public:
  // 0 idle; 1 waiting for the connection to the proxy; 2..6 waiting for a proxy reply.
  std::int32_t State = 0;

  void Init(const Proxy_Struct& settings);

  // Called once right after the connection to the proxy stands (with no bytes), then with the
  // bytes of each read until it reports connected or fails. send hands one request to the
  // socket. False with error set on failure (State 0); true otherwise, with connected set once
  // the tunnel to the destination stands.
  bool Step(const std::function<void(std::string_view)>& send, std::string_view received,
            bool& connected, std::string& error);

 private:
  std::string Socks5ConnectRequest() const;
  std::string HttpConnectRequest() const;
};

// The four address bytes of a dotted IPv4 text: at most four parts, a part that is not a
// number counts 0, missing parts are 0.
std::string DottedAddressBytes(std::string_view dotted);

// Looks a host name up and gives its first IPv4 address in dotted form; false when the lookup
// fails or yields nothing.
bool ResolveHostAddress(const std::string& host, std::string& dotted);

}  // namespace vqtts
