/*
 * Runs the client side of a proxy handshake as a small state machine over bytes the caller moves.
 * Init copies the settings and sets State to 1. Each Step call then checks the proxy's last reply
 * for the current State, hands the next request to send and moves State on. SOCKS 5 goes 1, 2,
 * optionally 4, then 3; SOCKS 4 goes 1, 5; HTTP goes 1, 6. Success or failure returns State to 0.
 * ResolveHostAddress lets a caller turn a host name into the dotted form the SOCKS requests need.
 */
#include "update/proxy.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "update/base64.h"

namespace vqtts {
namespace {

// Writes the port high byte first, as SOCKS requests expect: 1080 (0x0438) becomes 0x04, 0x38.
void AppendPort(std::string& out, std::int32_t port) {
  out.push_back(static_cast<char>((port >> 8) & 0xFF));
  out.push_back(static_cast<char>(port & 0xFF));
}

// A length byte and the text, cut to 255 bytes.
void AppendShortText(std::string& out, std::string_view text) {
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  out.push_back(static_cast<char>(length));
  out.append(text.substr(0, length));
}

std::uint8_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  return upper;
}

}  // namespace

std::string DottedAddressBytes(std::string_view dotted) {
  std::string bytes(4, '\0');
  for (std::size_t part = 0; part < 4; ++part) {
    // find returns npos when no dot is left; min turns that into the text's end, so the last part
    // takes the rest.
    const std::size_t dot = std::min(dotted.find('.'), dotted.size());
    const std::string_view text = dotted.substr(0, dot);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A part with letters, a sign or nothing at all counts 0: "10.x.0.1" gives 10, 0, 0, 1.
    if (error != std::errc() || end != text.data() + text.size()) value = 0;
    bytes[part] = static_cast<char>(value & 0xFF);
    // With no dot left the remaining bytes stay 0, so "10.1" gives 10, 1, 0, 0.
    if (dot >= dotted.size()) break;
    dotted.remove_prefix(dot + 1);
  }
  return bytes;
}

void TProxy::Init(const Proxy_Struct& settings) {
  // Assigns through the base class, so only the settings fields are replaced; State is set
  // afterwards.
  static_cast<Proxy_Struct&>(*this) = settings;
  State = 1;
}

std::string TProxy::Socks5ConnectRequest() const {
  // Version 5, command CONNECT, a reserved zero and address type IPv4, followed by the four
  // address bytes and the port.
  std::string request = {0x05, 0x01, 0x00, 0x01};
  request += DottedAddressBytes(DestHost);
  AppendPort(request, DestPort);
  return request;
}

std::string TProxy::HttpConnectRequest() const {
  const std::string target = DestHost + ":" + std::to_string(DestPort);
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target;
  if (!User.empty()) {
    const std::string basic = Base64(User + ":" + Password);
    // The same Basic credentials go out under both header names.
    request += "\r\nAuthorization: Basic " + basic + "\r\nProxy-Authorization: Basic " + basic;
  }
  request += "\r\n\r\n";
  return request;
}

bool TProxy::Step(const std::function<void(std::string_view)>& send, std::string_view received,
                  bool& connected, std::string& error) {
  connected = false;
  // Every failure ends the handshake: State returns to idle, so later calls send nothing until
  // Init runs again.
  auto fail = [&](std::string text) {
    State = 0;
    error = std::move(text);
    return false;
  };
  switch (State) {
    // received is not looked at here; the first request depends only on ProxyType.
    case 1:
      if (ProxyType == kProxySocks5) {
        // The greeting offers exactly one method: 0x00 without credentials, 0x02 for user name and
        // password.
        send(std::string{0x05, 0x01, static_cast<char>(User.empty() ? 0x00 : 0x02)});
        State = 2;
      } else if (ProxyType == kProxySocks4) {
        // Version 4 and command CONNECT, then the port before the address, the reverse of the
        // SOCKS 5 order.
        std::string request = {0x04, 0x01};
        AppendPort(request, DestPort);
        request += DottedAddressBytes(DestHost);
        request.push_back('\0');  // empty user id
        send(request);
        State = 5;
      } else if (ProxyType == kProxyHttp) {
        send(HttpConnectRequest());
        State = 6;
      }
      return true;
    case 2:
      // Byte 1 is the method the proxy chose: 0x00 goes straight to the connect request, 0x02
      // first sends the credentials.
      if (received.size() < 2 || Byte(received, 0) != 0x05) return fail("代理拒绝!");
      if (Byte(received, 1) == 0x00) {
        send(Socks5ConnectRequest());
        State = 3;
      } else if (Byte(received, 1) == 0x02) {
        // The credentials message starts with its own version byte 1, then each text behind a
        // length byte.
        std::string request(1, 0x01);
        AppendShortText(request, User);
        AppendShortText(request, Password);
        send(request);
        State = 4;
      }
      return true;
    case 3:
      // Byte 1 of 0x00 means the proxy reached the destination; only the first three bytes are
      // looked at.
      if (received.size() < 3 || Byte(received, 0) != 0x05 || Byte(received, 1) != 0x00) {
        return fail("代理目的连接失败！");
      }
      connected = true;
      State = 0;
      return true;
    case 4:
      // Only byte 1, the status, is checked; 0x00 means the credentials were accepted, and the
      // connect request follows.
      if (received.size() < 2 || Byte(received, 1) != 0x00) return fail("代理身份验证失败!");
      send(Socks5ConnectRequest());
      State = 3;
      return true;
    case 5:
      // A SOCKS 4 reply starts with 0x00, and 0x5A in byte 1 means the request was granted.
      if (received.size() < 3 || Byte(received, 0) != 0x00 || Byte(received, 1) != 0x5A) {
        return fail("代理拒绝！");
      }
      connected = true;
      State = 0;
      return true;
    case 6: {
      // Upper-casing lets "http/1.1 200" pass; both texts may appear anywhere in the received
      // bytes, and the whole reply goes into the error text on failure.
      const std::string reply = Upper(received);
      if (reply.find("HTTP/") == std::string::npos || reply.find("200") == std::string::npos) {
        return fail("代理拒绝:" + reply);
      }
      connected = true;
      State = 0;
      return true;
    }
    // State 0 and any unknown state accept the call and send nothing.
    default:
      return true;
  }
}

bool ResolveHostAddress(const std::string& host, std::string& dotted) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only IPv4 is asked for, so the first result holds a sockaddr_in.
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 ||
      found == nullptr) {
    return false;
  }
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(found);
  // The list is freed before the result is checked; text is the only copy used afterwards.
  if (!ok || text[0] == '\0') return false;
  dotted = text;
  return true;
}

}  // namespace vqtts
