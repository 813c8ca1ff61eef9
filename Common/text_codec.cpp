/*
 * Converts text between GBK, UTF-8 and UTF-16 through iconv and reports where a conversion
 * stopped. The public functions go through ToBytes, ToUtf16 or FromUtf16. These pick one of six
 * thread-local TConverter objects by the pointer identity of the encoding names and run it over
 * the whole input. ASCII input between GBK and UTF-8 skips iconv, and two helpers build UTF-8 from
 * code points by hand.
 */
#include "Common/text_codec.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <iconv.h>

namespace vqtts {
namespace {

// glibc's CP936 is GBK with the Windows additions (0x80 is the euro sign).
constexpr const char* kGbk = "CP936";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16 = "UTF-16LE";

// One iconv descriptor per direction and thread: descriptors carry shift state and are not
// safe to share, and opening one costs far more than a short conversion.
class TConverter {
 public:
  // iconv_open yields (iconv_t)-1 when the pair is unavailable; the object keeps that value and
  // Run reports it instead of converting.
  TConverter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
  ~TConverter() {
    if (m_handle != reinterpret_cast<iconv_t>(-1)) iconv_close(m_handle);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // Converts all of in (bytes) and appends to out; unitSize is the input's code-unit size,
  // used to report the failure position in units.
  TextConversion Run(const char* in, std::size_t length, std::string& out, std::size_t unitSize,
                     const char* fromName) {
    TextConversion result;
    out.clear();
    if (m_handle == reinterpret_cast<iconv_t>(-1)) {
      result.ok = false;
      result.message = std::string("text conversion from ") + fromName + " is not available";
      return result;
    }
    iconv(m_handle, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    char* inPtr = const_cast<char*>(in);
    std::size_t inLeft = length;
    // The buffer is at least 64 bytes, otherwise twice the input plus 8 (100 input bytes give
    // 208). When output does not fit, iconv stops with E2BIG, what it converted is appended and
    // the loop refills the same buffer. Any return other than -1 means all input was consumed.
    std::vector<char> buffer(std::max<std::size_t>(64, length * 2 + 8));
    while (inLeft > 0) {
      char* outPtr = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t rc = iconv(m_handle, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer.data(), buffer.size() - outLeft);
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // iconv leaves inPtr at the first byte it could not convert, so a UTF-16 byte offset of 6
      // becomes unit 3. out keeps the text converted before that point.
      const std::size_t offset = static_cast<std::size_t>(inPtr - in);
      result.ok = false;
      result.failedAt = offset / unitSize;
      char detail[96];
      // EINVAL means the input ends inside a multibyte sequence; any other error is reported as
      // unconvertible text.
      if (errno == EINVAL) {
        std::snprintf(detail, sizeof detail, "incomplete %s sequence at the end (unit %zu)",
                      fromName, result.failedAt);
      } else {
        std::snprintf(detail, sizeof detail, "%s text cannot be converted at unit %zu", fromName,
                      result.failedAt);
      }
      result.message = detail;
      return result;
    }
    return result;
  }

 private:
  iconv_t m_handle;
};

// Names are matched by pointer, so callers must pass kGbk, kUtf8 or kUtf16 themselves; any other
// `from` is handled as UTF-16. The first call on a thread opens all six descriptors.
TConverter& Converter(const char* to, const char* from) {
  // Six directions; a small fixed table of thread-local converters.
  thread_local TConverter gbkToUtf8(kUtf8, kGbk), utf8ToGbk(kGbk, kUtf8), gbkToUtf16(kUtf16, kGbk),
      utf16ToGbk(kGbk, kUtf16), utf8ToUtf16(kUtf16, kUtf8), utf16ToUtf8(kUtf8, kUtf16);
  if (from == kGbk) return to == kUtf8 ? gbkToUtf8 : gbkToUtf16;
  if (from == kUtf8) return to == kGbk ? utf8ToGbk : utf8ToUtf16;
  return to == kGbk ? utf16ToGbk : utf16ToUtf8;
}

TextConversion ToBytes(const char* to, const char* from, std::string_view in, std::string& out) {
  return Converter(to, from).Run(in.data(), in.size(), out, 1, from);
}

TextConversion ToUtf16(const char* from, std::string_view in, std::u16string& out) {
  std::string bytes;
  TextConversion result = Converter(kUtf16, from).Run(in.data(), in.size(), bytes, 1, from);
  // The UTF-16LE bytes become code units by memcpy, and a trailing odd byte is dropped. failedAt
  // stays a byte offset because the input is 8-bit.
  out.assign(bytes.size() / 2, u'\0');
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return result;
}

TextConversion FromUtf16(const char* to, std::u16string_view in, std::string& out) {
  // The input is passed as bytes, twice the unit count, with unit size 2, so failedAt counts code
  // units.
  return Converter(to, kUtf16)
      .Run(reinterpret_cast<const char*>(in.data()), in.size() * 2, out, 2, "UTF-16");
}

}  // namespace

TextConversion GbkToUtf8(std::string_view gbk, std::string& utf8) {
  // ASCII bytes are identical in GBK and UTF-8, so they are copied and a default, successful
  // result is returned without iconv.
  if (IsAscii(gbk)) return utf8.assign(gbk), TextConversion{};
  return ToBytes(kUtf8, kGbk, gbk, utf8);
}

TextConversion Utf8ToGbk(std::string_view utf8, std::string& gbk) {
  if (IsAscii(utf8)) return gbk.assign(utf8), TextConversion{};
  return ToBytes(kGbk, kUtf8, utf8, gbk);
}

TextConversion GbkToUtf16(std::string_view gbk, std::u16string& utf16) {
  return ToUtf16(kGbk, gbk, utf16);
}

TextConversion Utf16ToGbk(std::u16string_view utf16, std::string& gbk) {
  return FromUtf16(kGbk, utf16, gbk);
}

TextConversion Utf8ToUtf16(std::string_view utf8, std::u16string& utf16) {
  return ToUtf16(kUtf8, utf8, utf16);
}

TextConversion Utf16ToUtf8(std::u16string_view utf16, std::string& utf8) {
  return FromUtf16(kUtf8, utf16, utf8);
}

// Chooses 1 to 4 bytes by range. For example U+20AC, below 0x10000, becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8Lossy(std::u16string_view utf16) {
  std::string utf8;
  utf8.reserve(utf16.size() + utf16.size() / 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, and the low unit is skipped. A surrogate outside such a pair becomes
    // U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(utf8, c);
  }
  return utf8;
}

// Any byte with the top bit set makes the text non-ASCII; empty text counts as ASCII.
bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace vqtts
