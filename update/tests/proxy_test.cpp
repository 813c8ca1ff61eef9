#include "update/proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/base64.h"

namespace vqtts {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Drives a TProxy and keeps what it sent.
struct THandshake {
  explicit THandshake(Proxy_Struct settings) { proxy.Init(settings); }

  bool Step(std::string_view reply = {}) {
    return proxy.Step([this](std::string_view bytes) { sent.emplace_back(bytes); }, reply,
                      connected, error);
  }

  TProxy proxy;
  std::vector<std::string> sent;
  bool connected = false;
  std::string error;
};

Proxy_Struct Settings(std::string type, std::string user = {}, std::string password = {}) {
  Proxy_Struct s;
  s.ProxyType = std::move(type);
  s.ProxyHost = "proxy";
  s.ProxyPort = 1080;
  s.DestHost = "192.168.1.20";
  s.DestPort = 9128;  // 0x23A8
  s.User = std::move(user);
  s.Password = std::move(password);
  return s;
}

TEST(Proxy, Socks5WithoutUser) {
  THandshake h(Settings("SOCKS5"));
  ASSERT_TRUE(h.Step());
  EXPECT_EQ(h.sent.back(), Bytes({5, 1, 0}));
  EXPECT_EQ(h.proxy.State, 2);
  ASSERT_TRUE(h.Step(Bytes({5, 0})));
  EXPECT_EQ(h.sent.back(), Bytes({5, 1, 0, 1, 192, 168, 1, 20, 0x23, 0xA8}));
  EXPECT_FALSE(h.connected);
  ASSERT_TRUE(h.Step(Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0})));
  EXPECT_TRUE(h.connected);
  EXPECT_EQ(h.proxy.State, 0);
}

TEST(Proxy, Socks5WithUserAndLongName) {
  const std::string user(300, 'u');
  THandshake h(Settings("SOCKS5", user, "pw"));
  ASSERT_TRUE(h.Step());
  EXPECT_EQ(h.sent.back(), Bytes({5, 1, 2}));
  ASSERT_TRUE(h.Step(Bytes({5, 2})));
  EXPECT_EQ(h.sent.back(), Bytes({1, 255}) + std::string(255, 'u') + Bytes({2}) + "pw");
  EXPECT_EQ(h.proxy.State, 4);
  ASSERT_TRUE(h.Step(Bytes({1, 0})));
  EXPECT_EQ(h.sent.back(), Bytes({5, 1, 0, 1, 192, 168, 1, 20, 0x23, 0xA8}));
  ASSERT_TRUE(h.Step(Bytes({5, 0, 0})));
  EXPECT_TRUE(h.connected);
}

TEST(Proxy, FailuresGiveTheirTexts) {
  struct Case {
    const char* type;
    std::string user;
    std::vector<std::string> replies;  // the last one fails
    std::string error;
  };
  const Case cases[] = {
      {"SOCKS5", "", {Bytes({4, 0})}, "代理拒绝!"},
      {"SOCKS5", "", {Bytes({5})}, "代理拒绝!"},
      {"SOCKS5", "", {Bytes({5, 0}), Bytes({5, 1, 0})}, "代理目的连接失败！"},
      {"SOCKS5", "", {Bytes({5, 0}), Bytes({5, 0})}, "代理目的连接失败！"},
      {"SOCKS5", "u", {Bytes({5, 2}), Bytes({1, 1})}, "代理身份验证失败!"},
      {"SOCKS4", "", {Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0})}, "代理拒绝！"},
      {"SOCKS4", "", {Bytes({0, 0x5A})}, "代理拒绝！"},
      {"HTTP1.1", "", {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"},
       "代理拒绝:HTTP/1.1 407 PROXY AUTHENTICATION REQUIRED\r\n\r\n"},
      {"HTTP1.1", "", {"SOCKS"}, "代理拒绝:SOCKS"},
  };
  for (const Case& c : cases) {
    THandshake h(Settings(c.type, c.user, "p"));
    ASSERT_TRUE(h.Step());
    for (std::size_t i = 0; i + 1 < c.replies.size(); ++i) ASSERT_TRUE(h.Step(c.replies[i]));
    EXPECT_FALSE(h.Step(c.replies.back())) << c.error;
    EXPECT_EQ(h.error, c.error);
    EXPECT_EQ(h.proxy.State, 0);
  }
}

TEST(Proxy, Socks5OtherMethodWaits) {
  THandshake h(Settings("SOCKS5"));
  ASSERT_TRUE(h.Step());
  ASSERT_TRUE(h.Step(Bytes({5, 0xFF})));
  EXPECT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.proxy.State, 2);
  EXPECT_FALSE(h.connected);
}

TEST(Proxy, Socks4RequestWithShortAddress) {
  Proxy_Struct s = Settings("SOCKS4");
  s.DestHost = "10.0.0";
  THandshake h(s);
  ASSERT_TRUE(h.Step());
  EXPECT_EQ(h.sent.back(), Bytes({4, 1, 0x23, 0xA8, 10, 0, 0, 0, 0}));
  ASSERT_TRUE(h.Step(Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0})));
  EXPECT_TRUE(h.connected);
  EXPECT_EQ(DottedAddressBytes("1.x.300.4.9"), Bytes({1, 0, 300 & 0xFF, 4}));
}

TEST(Proxy, HttpConnectRequestAndReplies) {
  Proxy_Struct s = Settings("HTTP1.1");
  s.DestHost = "update.example";
  THandshake plain(s);
  ASSERT_TRUE(plain.Step());
  EXPECT_EQ(plain.sent.back(),
            "CONNECT update.example:9128 HTTP/1.1\r\nHost: update.example:9128\r\n\r\n");
  ASSERT_TRUE(plain.Step("http/1.0 200 connection established\r\n\r\n"));
  EXPECT_TRUE(plain.connected);

  s.User = "Aladdin";
  s.Password = "open sesame";
  THandshake auth(s);
  ASSERT_TRUE(auth.Step());
  EXPECT_EQ(auth.sent.back(),
            "CONNECT update.example:9128 HTTP/1.1\r\nHost: update.example:9128\r\n"
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
            "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
}

TEST(Proxy, UnknownTypeSendsNothing) {
  THandshake h(Settings("SOCKS6"));
  EXPECT_TRUE(h.Step());
  EXPECT_TRUE(h.sent.empty());
  EXPECT_TRUE(h.error.empty());
}

TEST(Proxy, ResolveHostAddress) {
  std::string dotted;
  ASSERT_TRUE(ResolveHostAddress("localhost", dotted));
  EXPECT_EQ(dotted, "127.0.0.1");
  EXPECT_TRUE(ResolveHostAddress("10.1.2.3", dotted));
  EXPECT_EQ(dotted, "10.1.2.3");
  EXPECT_FALSE(ResolveHostAddress("", dotted));
  EXPECT_FALSE(ResolveHostAddress("no-such-host.invalid", dotted));
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64(plain), encoded);
    std::string back;
    ASSERT_TRUE(Base64Decode(encoded, back));
    EXPECT_EQ(back, plain);
  }
  std::string out;
  EXPECT_FALSE(Base64Decode("Zm9v!", out));
  EXPECT_FALSE(Base64Decode("Zg", out));
}

}  // namespace
}  // namespace vqtts
