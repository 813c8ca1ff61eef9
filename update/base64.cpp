/*
 * Encodes and decodes Base64 in libsodium's original variant, mapping between std::string bytes
 * and text.
 */
#include "update/base64.h"

#include <sodium.h>

namespace vqtts {

std::string Base64(std::string_view bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  // sodium_base64_encoded_len counts a terminating zero, so the string starts one longer than the
  // text. For example, 3 bytes give 4 characters plus the terminator, which is cut off after
  // encoding.
  std::string text(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the terminator
  return text;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  // The buffer allows three bytes for every four characters plus three spare. For example, 8
  // characters get 9 bytes, and the real decoded length comes back in length.
  std::string decoded(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Requiring end to reach the end of the trimmed text refuses input where the decoder stopped
  // early at a character it does not take.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  decoded.resize(length);
  bytes = std::move(decoded);
  return true;
}

}  // namespace vqtts
