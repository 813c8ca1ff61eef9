/*
 * Signs and checks update offers. TCanonical turns an offer, with its inherits and overrides, into
 * length-prefixed text. SignOffer signs that text with an Ed25519 secret key and stores the
 * signature in Info; VerifyOffer rebuilds the same text and checks it. Keys travel as Base64 and
 * their decoded size is checked. Sodium is initialised lazily before the first key or signature
 * operation.
 */
#include "update/offer_signature.h"

#include <bit>
#include <cstdio>

#include <sodium.h>

#include "update/base64.h"

namespace vqtts {
namespace {

// The static is set on the first call only, so a failed init makes every later call report false
// as well.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strips every byte up to and including the space character, so tabs and line ends are removed
// too.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
  std::string text(size * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, size);
  text.resize(size * 2);
  return text;
}

class TCanonical {
 public:
  // The length comes before the bytes, so a comma inside a field cannot move a boundary: fields
  // "a," and "b" give "2:a,,1:b,".
  TCanonical& Field(std::string_view bytes) {
    m_text += std::to_string(bytes.size());
    m_text += ':';
    m_text += bytes;
    m_text += ',';
    return *this;
  }
  TCanonical& Number(long long value) { return Field(std::to_string(value)); }
  // Uses the float's bit pattern rather than a decimal rendering, so 1.0 always becomes "3f800000"
  // whatever the formatting or locale.
  TCanonical& Float(float value) {
    char bits[9];
    std::snprintf(bits, sizeof bits, "%08x", std::bit_cast<std::uint32_t>(value));
    return Field(bits);
  }
  // withInfo is true only for inherited applications; the top offer's Info holds the signature and
  // so is left out.
  void App(const AppUpdate_Struct& app, bool withInfo) {
    Field(app.ServerDir).Float(app.VersionNumber);
    if (withInfo) Field(app.Info);
    Number(app.Files.Count());
    for (int i = 0; i < app.Files.Count(); ++i) {
      const UpdateFile_Struct& f = *app.Files.Item(i);
      Field(f.Name).Number(f.Size).Field(f.RelPath).Field(f.Version).Field(f.PackageName)
          .Number(f.PackageSize).Field(f.Info1).Number(f.InstallIfMissing ? 1 : 0)
          .Number(f.RestartKind).Field(f.Info2);
    }
  }
  std::string Take() { return std::move(m_text); }

 private:
  std::string m_text;
};

bool DecodeKey(std::string_view base64, std::size_t size, std::string& key) {
  return Base64Decode(base64, key) && key.size() == size;
}

}  // namespace

std::string InfoValue(std::string_view info, std::string_view key) {
  while (!info.empty()) {
    // find returns npos for the last item, and min turns that into the end of the text.
    const std::size_t end = std::min(info.find(';'), info.size());
    const std::string_view item = info.substr(0, end);
    const std::size_t equal = item.find('=');
    // The first item whose trimmed key matches wins, and items without "=" are skipped: "a=1;
    // sha256 = ab " gives "ab" for sha256.
    if (equal != std::string_view::npos && Trim(item.substr(0, equal)) == key) {
      return std::string(Trim(item.substr(equal + 1)));
    }
    info.remove_prefix(std::min(info.size(), end + 1));
  }
  return {};
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return Hex(digest, sizeof digest);
}

bool FileSha256Hex(const std::string& path, std::string& hex) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::string chunk(1 << 16, '\0');
  std::size_t got = 0;
  // Reads in 64 KiB chunks, so the file is never held whole in memory; ferror below tells a read
  // error apart from end of file.
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()), got);
  }
  const bool ok = !std::ferror(file);
  std::fclose(file);
  if (!ok) return false;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  hex = Hex(digest, sizeof digest);
  return true;
}

std::string CanonicalOfferText(const AppUpdate_Struct& offer) {
  TCanonical c;
  c.Field("vqtts-offer-1");
  c.App(offer, false);
  c.Number(offer.Inherits.Count());
  for (int i = 0; i < offer.Inherits.Count(); ++i) {
    const InheritAppUpdate_Struct& inherit = *offer.Inherits.Item(i);
    // The kind marker keeps an inherit that has an application apart from one without, whose
    // fields would otherwise simply be absent.
    c.Field(inherit.Name).Field(inherit.App ? "App" : "Non");
    if (inherit.App) c.App(*inherit.App, true);
    c.Number(inherit.Overrides.Count());
    for (int k = 0; k < inherit.Overrides.Count(); ++k) {
      const InheritUpdateFile_Struct& o = *inherit.Overrides.Item(k);
      c.Field(o.Info).Field(o.Name).Field(o.RelPath).Number(o.InstallIfMissing ? 1 : 0)
          .Number(o.RestartKind).Field(o.NewRelPath);
    }
  }
  return c.Take();
}

bool GenerateSigningKeys(std::string& publicKey, std::string& secretKey) {
  if (!SodiumReady()) return false;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  if (crypto_sign_keypair(pk, sk) != 0) return false;
  publicKey = Base64({reinterpret_cast<const char*>(pk), sizeof pk});
  secretKey = Base64({reinterpret_cast<const char*>(sk), sizeof sk});
  sodium_memzero(sk, sizeof sk);
  return true;
}

bool PublicKeyOf(std::string_view secretKey, std::string& publicKey) {
  std::string sk;
  if (!SodiumReady() || !DecodeKey(secretKey, crypto_sign_SECRETKEYBYTES, sk)) return false;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_ed25519_sk_to_pk(pk, reinterpret_cast<const unsigned char*>(sk.data()));
  sodium_memzero(sk.data(), sk.size());
  publicKey = Base64({reinterpret_cast<const char*>(pk), sizeof pk});
  return true;
}

bool SignOffer(AppUpdate_Struct& offer, std::string_view secretKey) {
  std::string sk;
  if (!SodiumReady() || !DecodeKey(secretKey, crypto_sign_SECRETKEYBYTES, sk)) return false;
  const std::string text = CanonicalOfferText(offer);
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), reinterpret_cast<const unsigned char*>(sk.data()));
  sodium_memzero(sk.data(), sk.size());
  // Replaces the whole Info. Because Info is not part of the canonical text, storing the signature
  // there leaves that text unchanged.
  offer.Info = std::string(kInfoEd25519) + "=" +
               Base64({reinterpret_cast<const char*>(signature), sizeof signature});
  return true;
}

bool VerifyOffer(const AppUpdate_Struct& offer, std::string_view publicKey) {
  std::string pk, signature;
  // An absent or wrongly sized signature fails DecodeKey, so the offer is refused before the text
  // is built.
  if (!SodiumReady() || !DecodeKey(publicKey, crypto_sign_PUBLICKEYBYTES, pk) ||
      !DecodeKey(InfoValue(offer.Info, kInfoEd25519), crypto_sign_BYTES, signature)) {
    return false;
  }
  // The text is rebuilt from the received fields, so any change outside the offer's own Info
  // breaks the match.
  const std::string text = CanonicalOfferText(offer);
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size(),
                                     reinterpret_cast<const unsigned char*>(pk.data())) == 0;
}

}  // namespace vqtts
