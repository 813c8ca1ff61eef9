#pragma once
// What makes downloaded code trustworthy: every offered file names the SHA-256 of the file the
// client will install in its Info2 ("sha256=" + lower-case hex; the package's for packaged
// files), and the offer's Info carries "ed25519=" + Base64 of an Ed25519 signature over the
// canonical text of the offer. The client checks the signature with the public key from its
// settings and each download against its SHA-256 before anything is installed.

#include <string>
#include <string_view>

#include "update/messages.h"

namespace vqtts {

inline constexpr std::string_view kInfoSha256 = "sha256";
inline constexpr std::string_view kInfoEd25519 = "ed25519";

// The value of key in an info text of "key=value" items separated by ";"; empty when absent.
std::string InfoValue(std::string_view info, std::string_view key);

std::string Sha256Hex(std::string_view bytes);
// False when the file cannot be read.
bool FileSha256Hex(const std::string& path, std::string& hex);

// The text the signature covers: every field of the offer, its files, inherits and overrides,
// each as "<byte length>:<bytes>,", in wire order, numbers in decimal, the version number as the
// eight hex digits of its float bits; the offer's own Info is left out (it holds the signature).
std::string CanonicalOfferText(const AppUpdate_Struct& offer);

// Key pairs as Base64 texts: a 32-byte public key and a 64-byte secret key.
bool GenerateSigningKeys(std::string& publicKey, std::string& secretKey);
// The public key that belongs to a secret key; false for a malformed secret key.
bool PublicKeyOf(std::string_view secretKey, std::string& publicKey);

// Sets offer.Info to "ed25519=" + the signature; false for a malformed secret key.
bool SignOffer(AppUpdate_Struct& offer, std::string_view secretKey);
// True only when the key is a valid public key and the offer's signature matches it.
bool VerifyOffer(const AppUpdate_Struct& offer, std::string_view publicKey);

}  // namespace vqtts
