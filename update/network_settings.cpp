/*
 * Reads the [Update] settings from the ini file and parses "HOST:PORT" texts, both through
 * ParsePort. Each writes its outputs only after every check has passed, so a failure leaves the
 * caller's values unchanged.
 */
#include "update/network_settings.h"

#include <charconv>

#include "Common/ini_file.h"
#include "update/base64.h"

namespace vqtts {
namespace {

// Accepts only a whole decimal text from 1 to 65535: "8080" passes, "80x" fails on the leftover
// byte, "70000" on range.
bool ParsePort(std::string_view text, std::int32_t& port) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 65535) {
    return false;
  }
  port = value;
  return true;
}

}  // namespace

NetworkSettings_Struct& NetworkSettings() {
  // A function-local static, built on first call and shared by every caller for the life of the
  // process.
  static NetworkSettings_Struct settings;
  return settings;
}

bool LoadUpdateSettings(const std::string& path, UpdateSettings_Struct& settings,
                        std::string& error) {
  TIniFile ini;
  if (!ini.Load(path)) {
    error = "settings file " + path + " cannot be read";
    return false;
  }
  UpdateSettings_Struct loaded;
  if (const auto host = ini.Value("Update", "Host")) loaded.Host = *host;
  if (const auto port = ini.Value("Update", "Port")) {
    if (!ParsePort(*port, loaded.Port)) {
      error = path + ": [Update] Port must be a number from 1 to 65535";
      return false;
    }
  }
  // An empty PublicKey counts as missing and keeps the default.
  if (const auto key = ini.Value("Update", "PublicKey"); key && !key->empty()) {
    std::string bytes;
    if (!Base64Decode(*key, bytes) || bytes.size() != 32) {
      error = path + ": [Update] PublicKey must be the Base64 text of a 32-byte Ed25519 key";
      return false;
    }
    loaded.PublicKey = *key;
  }
  settings = std::move(loaded);
  return true;
}

bool ParseHostPort(std::string_view text, std::string& host, std::int32_t& port) {
  // Splits at the last colon, so "example.org:9128" gives host "example.org" and port 9128; a
  // leading colon (empty host) is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::int32_t value = 0;
  if (!ParsePort(text.substr(colon + 1), value)) return false;
  host.assign(text.substr(0, colon));
  port = value;
  return true;
}

}  // namespace vqtts
