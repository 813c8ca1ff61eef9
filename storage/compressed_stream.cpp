/*
 * Compresses and optionally seals byte streams in a container of this program. The container holds
 * a header (magic, method, level, flags, original size and, when sealed, key cost, salt and
 * secretstream header), followed by the codec output. That output is written directly or cut into
 * chunks sealed with XChaCha20-Poly1305 under an Argon2id key. CompressStream pulls the source
 * through TInput into an encoder whose Emit callback writes to the sink or to TSealer.
 * DecompressStream reverses this, checking the header, key, chunk tags, stream end and exact size.
 * Level 0 without a password bypasses the container in both directions, and the Bytes and File
 * functions wrap these streams.
 */
#include "storage/compressed_stream.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include <bzlib.h>
#include <lzma.h>
#include <sodium.h>
#include <zlib.h>

#include "Common/byte_order.h"
#include "Common/replacing_file.h"

namespace vqtts {
namespace {

// ---- header (storage/FORMATS.md) ----

constexpr std::array<std::uint8_t, 4> kMagic = {'V', 'Q', 'Z', '1'};
// Magic (4 bytes), method, level, flags, a reserved zero byte and the 8-byte little-endian
// original size: 16 bytes.
constexpr std::size_t kPlainHeadSize = 16;
// Argon2id salt length from libsodium.
constexpr std::size_t kSaltSize = crypto_pwhash_argon2id_SALTBYTES;
constexpr std::size_t kStreamHeadSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// Sealed data adds 4-byte ops, 4-byte memory in KiB, the salt and the stream head. With
// libsodium's 16-byte salt and 24-byte stream head this comes to 64 bytes.
constexpr std::size_t kSealedHeadSize = kPlainHeadSize + 8 + kSaltSize + kStreamHeadSize;
// The authenticated prefix stops before the stream head, because init_push produces the stream
// head only after the rest of the header is fixed.
constexpr std::size_t kAuthenticatedHeadSize = kPlainHeadSize + 8 + kSaltSize;
constexpr std::uint8_t kFlagSealed = 0x01;

// Sealed data goes in chunks of this many plain bytes; only the last one may be shorter.
constexpr std::size_t kChunkSize = 65536;
// Each sealed chunk grows by this many bytes, so a full chunk on disk is kChunkSize +
// kSealOverhead bytes, and the reader reads in exactly that unit.
constexpr std::size_t kSealOverhead = crypto_secretstream_xchacha20poly1305_ABYTES;

// Key derivation cost. The pass phrases that seal our files sit in the settings file or in the
// package itself, so a slow derivation would protect nothing; the seal is for integrity and to
// keep casual readers out. Readers accept up to the interactive cost so a writer may raise it.
constexpr std::uint32_t kWriteOps = 2;
// Memory in KiB, so 1 MiB.
constexpr std::uint32_t kWriteMemKiB = 1024;
// Upper bounds the reader accepts, so a header can never make key derivation take more than 8
// passes or 64 MiB.
constexpr std::uint32_t kMaxOps = 8;
constexpr std::uint32_t kMaxMemKiB = 64 * 1024;

// Decoder memory for xz: enough for every preset we write (preset 6 needs 9 MiB).
constexpr std::uint64_t kXzMemLimit = 128ull << 20;

// These values are the method byte at offset 4 of the header.
enum class Method : std::uint8_t { Stored = 0, Zlib = 1, Bzip2 = 2, Xz = 3 };

// Levels 0 to 3 use Stored and Zlib, 4 to 6 use Bzip2 and 7 to 9 use Xz. For example, 5 gives
// Bzip2, and negative levels give Stored.
Method MethodOfLevel(int level) {
  if (level <= 0) return Method::Stored;
  if (level <= 3) return Method::Zlib;
  if (level <= 6) return Method::Bzip2;
  return Method::Xz;
}

// In-memory form of the header. ops and memKiB default to the writing cost, while salt and
// streamHead stay zero until filled.
struct Header {
  Method method = Method::Stored;
  std::uint8_t level = 0;
  bool sealed = false;
  std::uint64_t originalSize = 0;
  std::uint32_t ops = kWriteOps;
  std::uint32_t memKiB = kWriteMemKiB;
  std::array<std::uint8_t, kSaltSize> salt{};
  std::array<std::uint8_t, kStreamHeadSize> streamHead{};

  // The header size depends only on the sealed flag, not on the method.
  std::size_t Size() const { return sealed ? kSealedHeadSize : kPlainHeadSize; }
};

// An unsealed header ends after the size field. Byte 7 stays zero, which the reader demands.
std::vector<std::uint8_t> EncodeHeader(const Header& h) {
  std::vector<std::uint8_t> bytes(h.Size(), 0);
  std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
  bytes[4] = static_cast<std::uint8_t>(h.method);
  bytes[5] = h.level;
  bytes[6] = h.sealed ? kFlagSealed : 0;
  StoreLE(bytes.data() + 8, h.originalSize);
  if (h.sealed) {
    StoreLE(bytes.data() + 16, h.ops);
    StoreLE(bytes.data() + 20, h.memKiB);
    std::memcpy(bytes.data() + 24, h.salt.data(), kSaltSize);
    std::memcpy(bytes.data() + 24 + kSaltSize, h.streamHead.data(), kStreamHeadSize);
  }
  return bytes;
}

// ---- byte sink with a limit ----

using Emit = std::function<bool(std::span<const std::uint8_t>)>;

// ---- codecs ----

class TEncoder {
 public:
  virtual ~TEncoder() = default;
  // Compresses in; finish flushes the end of the stream. Output goes to emit in pieces.
  virtual bool Feed(std::span<const std::uint8_t> in, bool finish, const Emit& emit,
                    std::string& error) = 0;
};

class TDecoder {
 public:
  virtual ~TDecoder() = default;
  // Decompresses in; ended becomes true at the end of the compressed stream. Input after the
  // end is damage.
  virtual bool Feed(std::span<const std::uint8_t> in, const Emit& emit, bool& ended,
                    std::string& error) = 0;
};

// Each codec call fills at most this much output at a time in a stack buffer before handing it to
// emit.
constexpr std::size_t kOutPiece = 65536;
const char* const kDamaged = "the compressed data is damaged";

// Passes bytes through in both directions and ignores finish. Empty input writes nothing.
class TStoredCodec final : public TEncoder, public TDecoder {
 public:
  bool Feed(std::span<const std::uint8_t> in, bool, const Emit& emit, std::string& error) override {
    if (in.empty() || emit(in)) return true;
    error = "cannot write the output";
    return false;
  }
  bool Feed(std::span<const std::uint8_t> in, const Emit& emit, bool& ended,
            std::string& error) override {
    // Stored data has no end marker, so DecompressStream treats it as ended from the start.
    ended = false;  // stored data ends where its input ends
    return Feed(in, false, emit, error);
  }
};

class TZlibEncoder final : public TEncoder {
 public:
  // Index is the program level: 1, 2 and 3 map to zlib levels 1, 6 and 9. Entry 0 is never used
  // because level 0 is Stored.
  explicit TZlibEncoder(int level) {
    static constexpr int kZlibLevel[] = {0, 1, 6, 9};
    m_ok = deflateInit(&m_z, kZlibLevel[level]) == Z_OK;
  }
  ~TZlibEncoder() override { deflateEnd(&m_z); }
  bool Feed(std::span<const std::uint8_t> in, bool finish, const Emit& emit,
            std::string& error) override {
    if (!m_ok) {
      error = "zlib cannot start";
      return false;
    }
    m_z.next_in = const_cast<Bytef*>(in.data());
    m_z.avail_in = static_cast<uInt>(in.size());
    std::array<std::uint8_t, kOutPiece> out;
    for (;;) {
      m_z.next_out = out.data();
      m_z.avail_out = out.size();
      const int rc = deflate(&m_z, finish ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        error = "zlib compression failed";
        return false;
      }
      const std::size_t made = out.size() - m_z.avail_out;
      if (made > 0 && !emit({out.data(), made})) {
        error = "cannot write the output";
        return false;
      }
      // Without finish, the call returns once all input is taken and deflate left room in the
      // buffer, meaning nothing is pending; a full buffer may hide more output, so the loop runs
      // again. With finish, the loop runs until Z_STREAM_END.
      if (finish ? rc == Z_STREAM_END : (m_z.avail_in == 0 && m_z.avail_out != 0)) return true;
    }
  }

 private:
  z_stream m_z{};
  bool m_ok = false;
};

class TZlibDecoder final : public TDecoder {
 public:
  // inflateInit expects the zlib wrapper that deflateInit writes.
  TZlibDecoder() { m_ok = inflateInit(&m_z) == Z_OK; }
  ~TZlibDecoder() override { inflateEnd(&m_z); }
  bool Feed(std::span<const std::uint8_t> in, const Emit& emit, bool& ended,
            std::string& error) override {
    if (!m_ok) {
      error = "zlib cannot start";
      return false;
    }
    // Once the stream has ended, any further non-empty input counts as trailing damage.
    if (m_ended) {
      if (in.empty()) return true;
      error = kDamaged;
      return false;
    }
    m_z.next_in = const_cast<Bytef*>(in.data());
    m_z.avail_in = static_cast<uInt>(in.size());
    std::array<std::uint8_t, kOutPiece> out;
    for (;;) {
      m_z.next_out = out.data();
      m_z.avail_out = out.size();
      const int rc = inflate(&m_z, Z_NO_FLUSH);
      // Z_BUF_ERROR only means no progress was possible with this buffer, so it is not treated as
      // damage.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        error = kDamaged;
        return false;
      }
      const std::size_t made = out.size() - m_z.avail_out;
      if (made > 0 && !emit({out.data(), made})) {
        error = "cannot write the output";
        return false;
      }
      if (rc == Z_STREAM_END) {
        m_ended = ended = true;
        // Input left over after the end marker in the same piece is also damage.
        if (m_z.avail_in == 0) return true;
        error = kDamaged;
        return false;
      }
      // Input consumed and output space left means inflate has nothing more to give until more
      // input arrives.
      if (m_z.avail_in == 0 && m_z.avail_out != 0) return true;
      // No progress and no output: more input is needed.
      if (rc == Z_BUF_ERROR && made == 0) return true;
    }
  }

 private:
  z_stream m_z{};
  bool m_ok = false;
  bool m_ended = false;
};

class TBzip2Encoder final : public TEncoder {
 public:
  explicit TBzip2Encoder(int level) {
    static constexpr int kBlocks[] = {1, 5, 9};  // levels 4, 5, 6: 100 kB blocks
    // Block size is chosen by level - 4, so levels 4, 5 and 6 use sizes 1, 5 and 9.
    m_ok = BZ2_bzCompressInit(&m_b, kBlocks[level - 4], 0, 0) == BZ_OK;
  }
  ~TBzip2Encoder() override {
    // End is called only after a successful init.
    if (m_ok) BZ2_bzCompressEnd(&m_b);
  }
  bool Feed(std::span<const std::uint8_t> in, bool finish, const Emit& emit,
            std::string& error) override {
    if (!m_ok) {
      error = "bzip2 cannot start";
      return false;
    }
    m_b.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
    m_b.avail_in = static_cast<unsigned>(in.size());
    std::array<char, kOutPiece> out;
    for (;;) {
      m_b.next_out = out.data();
      m_b.avail_out = out.size();
      const int rc = BZ2_bzCompress(&m_b, finish ? BZ_FINISH : BZ_RUN);
      if (rc < 0) {
        error = "bzip2 compression failed";
        return false;
      }
      const std::size_t made = out.size() - m_b.avail_out;
      if (made > 0 &&
          !emit({reinterpret_cast<const std::uint8_t*>(out.data()), made})) {
        error = "cannot write the output";
        return false;
      }
      // With BZ_RUN, the call returns once bzip2 has taken all input. bzip2 keeps data internally,
      // so output may lag until BZ_FINISH.
      if (finish ? rc == BZ_STREAM_END : m_b.avail_in == 0) return true;
    }
  }

 private:
  bz_stream m_b{};
  bool m_ok = false;
};

class TBzip2Decoder final : public TDecoder {
 public:
  TBzip2Decoder() { m_ok = BZ2_bzDecompressInit(&m_b, 0, 0) == BZ_OK; }
  ~TBzip2Decoder() override {
    if (m_ok) BZ2_bzDecompressEnd(&m_b);
  }
  bool Feed(std::span<const std::uint8_t> in, const Emit& emit, bool& ended,
            std::string& error) override {
    if (!m_ok) {
      error = "bzip2 cannot start";
      return false;
    }
    if (m_ended) {
      if (in.empty()) return true;
      error = kDamaged;
      return false;
    }
    m_b.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
    m_b.avail_in = static_cast<unsigned>(in.size());
    std::array<char, kOutPiece> out;
    for (;;) {
      m_b.next_out = out.data();
      m_b.avail_out = out.size();
      const int rc = BZ2_bzDecompress(&m_b);
      if (rc != BZ_OK && rc != BZ_STREAM_END) {
        error = kDamaged;
        return false;
      }
      const std::size_t made = out.size() - m_b.avail_out;
      if (made > 0 &&
          !emit({reinterpret_cast<const std::uint8_t*>(out.data()), made})) {
        error = "cannot write the output";
        return false;
      }
      if (rc == BZ_STREAM_END) {
        m_ended = ended = true;
        if (m_b.avail_in == 0) return true;
        error = kDamaged;
        return false;
      }
      // Keeps looping while output is still produced, because bzip2 can hold more decoded data
      // than one 64 KiB piece after the input is used up.
      if (m_b.avail_in == 0 && made == 0) return true;
    }
  }

 private:
  bz_stream m_b{};
  bool m_ok = false;
  bool m_ended = false;
};

// One class serves both directions, and the constructor's level decides which stream lzma sets up.
class TXzCodec final : public TEncoder, public TDecoder {
 public:
  // level 7..9 compresses; 0 decodes.
  explicit TXzCodec(int level) {
    if (level == 0) {
      // The memory limit makes a stream that demands more fail with LZMA_MEMLIMIT_ERROR, reported
      // by its own message.
      m_ok = lzma_stream_decoder(&m_x, kXzMemLimit, 0) == LZMA_OK;
    } else {
      static constexpr std::uint32_t kPresets[] = {1, 4, 6};  // levels 7, 8, 9
      // Presets 1, 4 and 6, with a CRC64 check inside the xz stream.
      m_ok = lzma_easy_encoder(&m_x, kPresets[level - 7], LZMA_CHECK_CRC64) == LZMA_OK;
    }
  }
  ~TXzCodec() override { lzma_end(&m_x); }

  bool Feed(std::span<const std::uint8_t> in, bool finish, const Emit& emit,
            std::string& error) override {
    bool ended = false;
    // The encoder ignores the end flag. Finishing keeps the loop running until the stream end.
    return Run(in, finish ? LZMA_FINISH : LZMA_RUN, emit, ended, error, finish);
  }
  bool Feed(std::span<const std::uint8_t> in, const Emit& emit, bool& ended,
            std::string& error) override {
    if (m_ended) {
      if (in.empty()) return true;
      error = kDamaged;
      return false;
    }
    // Decoding runs with LZMA_RUN, and lzma itself reports the end of the stream.
    return Run(in, LZMA_RUN, emit, ended, error, false);
  }

 private:
  bool Run(std::span<const std::uint8_t> in, lzma_action action, const Emit& emit, bool& ended,
           std::string& error, bool untilEnd) {
    if (!m_ok) {
      error = "xz cannot start";
      return false;
    }
    m_x.next_in = in.data();
    m_x.avail_in = in.size();
    std::array<std::uint8_t, kOutPiece> out;
    for (;;) {
      m_x.next_out = out.data();
      m_x.avail_out = out.size();
      const lzma_ret rc = lzma_code(&m_x, action);
      if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR) {
        error = rc == LZMA_MEMLIMIT_ERROR ? "the compressed data needs too much memory" : kDamaged;
        return false;
      }
      const std::size_t made = out.size() - m_x.avail_out;
      if (made > 0 && !emit({out.data(), made})) {
        error = "cannot write the output";
        return false;
      }
      if (rc == LZMA_STREAM_END) {
        m_ended = ended = true;
        if (m_x.avail_in == 0) return true;
        error = kDamaged;
        return false;
      }
      // While finishing, consumed input is no reason to stop, because lzma may still be flushing.
      if (!untilEnd && m_x.avail_in == 0 && m_x.avail_out != 0) return true;
      // A buffer error with no output means no progress is possible with the input given.
      if (rc == LZMA_BUF_ERROR && made == 0) return true;
    }
  }

  // LZMA_STREAM_INIT must be in place before any lzma init call.
  lzma_stream m_x = LZMA_STREAM_INIT;
  bool m_ok = false;
  bool m_ended = false;
};

// The switch covers every Method value, so nullptr only follows a value outside the enum.
std::unique_ptr<TEncoder> MakeEncoder(int level) {
  switch (MethodOfLevel(level)) {
    case Method::Stored: return std::make_unique<TStoredCodec>();
    case Method::Zlib: return std::make_unique<TZlibEncoder>(level);
    case Method::Bzip2: return std::make_unique<TBzip2Encoder>(level);
    case Method::Xz: return std::make_unique<TXzCodec>(level);
  }
  return nullptr;
}

// Built from the header's method, not from the caller's level. TXzCodec(0) selects decoding.
std::unique_ptr<TDecoder> MakeDecoder(Method method) {
  switch (method) {
    case Method::Stored: return std::make_unique<TStoredCodec>();
    case Method::Zlib: return std::make_unique<TZlibDecoder>();
    case Method::Bzip2: return std::make_unique<TBzip2Decoder>();
    case Method::Xz: return std::make_unique<TXzCodec>(0);
  }
  return nullptr;
}

// ---- sealing ----

bool SodiumReady(std::string& error) {
  // The function-local static runs sodium_init once and caches its result for later calls.
  static const bool ready = sodium_init() >= 0;
  if (!ready) error = "the cipher library cannot start";
  return ready;
}

using SealKey = std::array<std::uint8_t, crypto_secretstream_xchacha20poly1305_KEYBYTES>;

// memKiB is converted to bytes in size_t. The salt, ops and memory come from the header, so reader
// and writer derive the same key from the same password.
bool DeriveKey(std::string_view password, const Header& h, SealKey& key, std::string& error) {
  if (crypto_pwhash(key.data(), key.size(), password.data(), password.size(), h.salt.data(),
                    h.ops, static_cast<std::size_t>(h.memKiB) * 1024,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    error = "the key cannot be derived (out of memory?)";
    return false;
  }
  return true;
}

// Cuts the compressed bytes into chunks and seals each; the first chunk authenticates the header.
class TSealer {
 public:
  // associated is the authenticated header prefix and is taken by value.
  TSealer(TByteStream& sink, std::vector<std::uint8_t> associated)
      : m_sink(sink), m_associated(std::move(associated)) {
    m_plain.reserve(kChunkSize);
  }
  ~TSealer() { sodium_memzero(&m_state, sizeof m_state); }

  // Must run before Put. It fills streamHead, which the caller then writes into the header.
  bool Start(const SealKey& key, std::array<std::uint8_t, kStreamHeadSize>& streamHead) {
    return crypto_secretstream_xchacha20poly1305_init_push(&m_state, streamHead.data(),
                                                           key.data()) == 0;
  }
  // Example: 100000 bytes into an empty buffer seal one 65536-byte chunk at once and keep 34464
  // bytes for later.
  bool Put(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kChunkSize - m_plain.size());
      m_plain.insert(m_plain.end(), bytes.begin(), bytes.begin() + static_cast<long>(take));
      bytes = bytes.subspan(take);
      // A chunk is sealed as soon as it is full, so every non-final chunk holds exactly kChunkSize
      // plain bytes.
      if (m_plain.size() == kChunkSize && !Push(false)) return false;
    }
    return true;
  }
  // Always pushes a final chunk, even an empty one. Its TAG_FINAL marks the true end, so a stream
  // cut at a chunk boundary is detected.
  bool Finish() { return Push(true); }

 private:
  bool Push(bool final) {
    // Sized for the largest result; length gives the actual size.
    m_sealed.resize(m_plain.size() + kSealOverhead);
    unsigned long long length = 0;
    const unsigned char tag = final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                    : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    if (crypto_secretstream_xchacha20poly1305_push(
            &m_state, m_sealed.data(), &length, m_plain.data(), m_plain.size(),
            m_associated.empty() ? nullptr : m_associated.data(), m_associated.size(), tag) != 0) {
      return false;
    }
    // Only the first chunk carries the header as associated data, which is exactly what the reader
    // passes.
    m_associated.clear();
    m_plain.clear();
    // Sealed chunks go straight to the sink after the header written earlier.
    return m_sink.WriteAll({m_sealed.data(), static_cast<std::size_t>(length)});
  }

  TByteStream& m_sink;
  std::vector<std::uint8_t> m_associated;
  crypto_secretstream_xchacha20poly1305_state m_state{};
  std::vector<std::uint8_t> m_plain;
  std::vector<std::uint8_t> m_sealed;
};

// ---- input with progress ----

class TInput {
 public:
  // The callback is held by reference, so it must outlive the TInput.
  TInput(TByteStream& source, std::int64_t length, const ProgressCallback& progress)
      : m_source(source), m_left(length), m_total(length), m_progress(progress) {}

  std::int64_t Left() const { return m_left; }
  // Reads exactly min(into.size(), Left()) bytes; false when the source runs dry early.
  bool Take(std::span<std::uint8_t> into, std::size_t& got) {
    // Example: a 262144-byte buffer with 1000 bytes left reads 1000.
    got = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(into.size()), m_left));
    if (!m_source.ReadExact(into.first(got))) return false;
    m_left -= static_cast<std::int64_t>(got);
    return true;
  }
  // False when the callback asks to stop.
  bool Report() {
    if (!m_progress) return true;
    // Example: total 200 with 50 left gives 75. A zero total reports 100.
    const int percent =
        m_total <= 0 ? 100 : static_cast<int>((m_total - m_left) * 100 / m_total);
    // The callback runs only when the percent changes. The -1 start makes the first Report always
    // call it.
    if (percent == m_lastPercent) return true;
    m_lastPercent = percent;
    return m_progress(percent);
  }

 private:
  TByteStream& m_source;
  std::int64_t m_left;
  std::int64_t m_total;
  const ProgressCallback& m_progress;
  int m_lastPercent = -1;
};

bool Fail(std::string& error, const char* why) {
  error = why;
  return false;
}

// A raw copy with no header. The size limit is checked once against the input length before
// anything is written.
bool CopyPlain(TInput& input, TByteStream& sink, std::string& error, std::int64_t maxOutput) {
  if (input.Left() > maxOutput) return Fail(error, "the data is larger than allowed");
  std::vector<std::uint8_t> buffer(kChunkSize * 4);
  if (!input.Report()) return Fail(error, "stopped");
  while (input.Left() > 0) {
    std::size_t got = 0;
    if (!input.Take(buffer, got)) return Fail(error, "the data is cut short");
    if (!sink.WriteAll({buffer.data(), got})) return Fail(error, "cannot write the output");
    if (!input.Report()) return Fail(error, "stopped");
  }
  return true;
}

}  // namespace

bool CompressStream(TByteStream& source, std::int64_t length, TByteStream& sink, int level,
                    std::string_view password, std::string& error,
                    const ProgressCallback& progress) {
  // Both ends of the level range are rejected before anything is read or written.
  if (level < 0 || level > kMaxCompressionLevel) return Fail(error, "the level must be 0 to 9");
  if (length < 0) return Fail(error, "negative length");
  TInput input(source, length, progress);
  // Level 0 without a password writes the source unchanged, with no header at all.
  if (level == 0 && password.empty()) return CopyPlain(input, sink, error, INT64_MAX);

  Header h;
  h.method = MethodOfLevel(level);
  h.level = static_cast<std::uint8_t>(level);
  // An empty password means unsealed.
  h.sealed = !password.empty();
  h.originalSize = static_cast<std::uint64_t>(length);

  std::unique_ptr<TSealer> sealer;
  std::vector<std::uint8_t> head;
  if (h.sealed) {
    if (!SodiumReady(error)) return false;
    // A fresh random salt per stream makes the same password give a different key each time.
    randombytes_buf(h.salt.data(), h.salt.size());
    SealKey key{};
    if (!DeriveKey(password, h, key, error)) return false;
    // The stream head is not yet known here, but it lies outside the authenticated part.
    head = EncodeHeader(h);
    sealer = std::make_unique<TSealer>(
        sink, std::vector<std::uint8_t>(head.begin(), head.begin() + kAuthenticatedHeadSize));
    const bool started = sealer->Start(key, h.streamHead);
    // The key is wiped right after use, whether or not Start succeeded.
    sodium_memzero(key.data(), key.size());
    if (!started) return Fail(error, "the seal cannot start");
  }
  // Second encoding, now with the stream head Start filled in. This is the header actually
  // written.
  head = EncodeHeader(h);
  if (!sink.WriteAll(head)) return Fail(error, "cannot write the output");

  // Codec output goes to the sealer when sealing, otherwise straight to the sink.
  const Emit emit = [&](std::span<const std::uint8_t> bytes) {
    return sealer ? sealer->Put(bytes) : sink.WriteAll(bytes);
  };
  std::unique_ptr<TEncoder> encoder = MakeEncoder(level);
  std::vector<std::uint8_t> buffer(kChunkSize * 4);
  if (!input.Report()) return Fail(error, "stopped");
  // do-while, so even an empty source gets one Feed with finish set, and the codec writes its end
  // marker.
  do {
    std::size_t got = 0;
    if (!input.Take(buffer, got)) return Fail(error, "the source is cut short");
    // finish is set for the piece that drains the input.
    if (!encoder->Feed({buffer.data(), got}, input.Left() == 0, emit, error)) return false;
    if (!input.Report()) return Fail(error, "stopped");
  } while (input.Left() > 0);
  // The final chunk, holding whatever Put still buffers, is sealed and written.
  if (sealer && !sealer->Finish()) return Fail(error, "cannot write the output");
  return true;
}

// The level argument only chooses between a raw copy and the container. The codec comes from the
// header's own method.
bool DecompressStream(TByteStream& source, std::int64_t length, TByteStream& sink, int level,
                      std::string_view password, std::string& error,
                      const ProgressCallback& progress, std::int64_t maxOutput) {
  if (level < 0 || level > kMaxCompressionLevel) return Fail(error, "the level must be 0 to 9");
  if (length < 0) return Fail(error, "negative length");
  TInput input(source, length, progress);
  if (level == 0 && password.empty()) return CopyPlain(input, sink, error, maxOutput);

  // The fixed part of the header.
  std::array<std::uint8_t, kSealedHeadSize> head{};
  std::size_t got = 0;
  // A source shorter than 16 bytes or with other leading bytes is rejected as foreign data.
  if (!input.Take(std::span(head).first(kPlainHeadSize), got) || got < kPlainHeadSize ||
      !std::equal(kMagic.begin(), kMagic.end(), head.begin())) {
    return Fail(error, "not compressed data of this program");
  }
  Header h;
  h.method = static_cast<Method>(head[4]);
  h.level = head[5];
  h.sealed = (head[6] & kFlagSealed) != 0;
  h.originalSize = LoadLE<std::uint64_t>(head.data() + 8);
  // The level must map to the stored method, only the sealed flag bit may be set and byte 7 must
  // be zero. A method byte outside 0 to 3 can never equal MethodOfLevel, so it fails here.
  if (h.level > kMaxCompressionLevel || MethodOfLevel(h.level) != h.method ||
      (head[6] & ~kFlagSealed) != 0 || head[7] != 0) {
    return Fail(error, "the compressed data has an unknown header");
  }
  if (h.sealed && password.empty()) return Fail(error, "the data needs a password");
  if (!h.sealed && !password.empty()) return Fail(error, "wrong password or damaged data");
  // Rejected by the declared size before any decoding.
  if (h.originalSize > static_cast<std::uint64_t>(maxOutput)) {
    return Fail(error, "the data is larger than allowed");
  }

  std::int64_t written = 0;
  const std::int64_t expected = static_cast<std::int64_t>(h.originalSize);
  // Counts every byte and refuses once past the declared size, so the sink never gets more than
  // originalSize, which is at most maxOutput.
  const Emit emit = [&](std::span<const std::uint8_t> bytes) {
    written += static_cast<std::int64_t>(bytes.size());
    return written <= expected && sink.WriteAll(bytes);
  };
  std::unique_ptr<TDecoder> decoder = MakeDecoder(h.method);
  // Stored data has no end marker, so it counts as ended from the start.
  bool ended = h.method == Method::Stored;
  auto feed = [&](std::span<const std::uint8_t> bytes) {
    bool now = false;
    if (!decoder->Feed(bytes, emit, now, error)) {
      // An overrun is reported as damage, in place of the write error emit caused.
      if (written > expected) error = kDamaged;
      return false;
    }
    ended = ended || now;
    return true;
  };

  if (!input.Report()) return Fail(error, "stopped");
  if (h.sealed) {
    // The rest of the sealed header must be present in full.
    if (!input.Take(std::span(head).subspan(kPlainHeadSize), got) ||
        got < kSealedHeadSize - kPlainHeadSize) {
      return Fail(error, "the compressed data is cut short");
    }
    h.ops = LoadLE<std::uint32_t>(head.data() + 16);
    h.memKiB = LoadLE<std::uint32_t>(head.data() + 20);
    std::memcpy(h.salt.data(), head.data() + 24, kSaltSize);
    std::memcpy(h.streamHead.data(), head.data() + 24 + kSaltSize, kStreamHeadSize);
    // Costs below libsodium's minimum or above this reader's limits, and memory under 8 KiB, are
    // rejected before derivation.
    if (h.ops < crypto_pwhash_argon2id_OPSLIMIT_MIN || h.ops > kMaxOps || h.memKiB < 8 ||
        h.memKiB > kMaxMemKiB) {
      return Fail(error, "the compressed data has an unknown header");
    }
    if (!SodiumReady(error)) return false;
    SealKey key{};
    if (!DeriveKey(password, h, key, error)) return false;
    crypto_secretstream_xchacha20poly1305_state state;
    const int started =
        crypto_secretstream_xchacha20poly1305_init_pull(&state, h.streamHead.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (started != 0) return Fail(error, "wrong password or damaged data");

    // Sized to one full sealed chunk, so each Take reads exactly one chunk as TSealer wrote it,
    // and only the last is shorter.
    std::vector<std::uint8_t> sealed(kChunkSize + kSealOverhead);
    std::vector<std::uint8_t> plain(kChunkSize);
    bool first = true, final = false;
    while (!final) {
      if (!input.Take(sealed, got)) return Fail(error, "the compressed data is cut short");
      // Fewer bytes than the overhead cannot form a chunk.
      if (got < kSealOverhead) return Fail(error, "the compressed data is cut short");
      unsigned long long plainLength = 0;
      unsigned char tag = 0;
      if (crypto_secretstream_xchacha20poly1305_pull(
              &state, plain.data(), &plainLength, &tag, sealed.data(), got, first ? head.data() : nullptr,
              first ? kAuthenticatedHeadSize : 0) != 0) {
        sodium_memzero(&state, sizeof state);
        return Fail(error, "wrong password or damaged data");
      }
      first = false;
      final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
      // The final tag must coincide with the end of the input. Bytes after it, or an end without
      // it, both fail.
      if (final != (input.Left() == 0)) {
        sodium_memzero(&state, sizeof state);
        return Fail(error, final ? "unexpected bytes after the compressed data"
                                 : "the compressed data is cut short");
      }
      // Each opened chunk holds compressed bytes, which go to the decoder.
      if (!feed({plain.data(), static_cast<std::size_t>(plainLength)})) {
        sodium_memzero(&state, sizeof state);
        return false;
      }
      // The state is not wiped on this path before returning.
      if (!input.Report()) return Fail(error, "stopped");
    }
    sodium_memzero(&state, sizeof state);
  } else {
    // Unsealed data is fed to the decoder in 256 KiB pieces.
    std::vector<std::uint8_t> buffer(kChunkSize * 4);
    while (input.Left() > 0) {
      if (!input.Take(buffer, got)) return Fail(error, "the compressed data is cut short");
      if (!feed({buffer.data(), got})) return false;
      if (!input.Report()) return Fail(error, "stopped");
    }
  }
  // The decoder never saw its end marker.
  if (!ended) return Fail(error, "the compressed data is cut short");
  // A count short of the declared size is reported as damage. An overrun already failed inside
  // emit.
  if (written != expected) return Fail(error, kDamaged);
  return true;
}

bool CompressBytes(std::span<const std::uint8_t> input, int level, std::string_view password,
                   std::vector<std::uint8_t>& out, std::string& error) {
  // The input is copied into a memory stream; the output is moved out of the sink.
  TMemoryStream source(std::vector<std::uint8_t>(input.begin(), input.end()));
  TMemoryStream sink;
  if (!CompressStream(source, source.Size(), sink, level, password, error)) return false;
  out = std::move(sink.Data());
  return true;
}

bool DecompressBytes(std::span<const std::uint8_t> input, int level, std::string_view password,
                     std::vector<std::uint8_t>& out, std::string& error, std::int64_t maxOutput) {
  TMemoryStream source(std::vector<std::uint8_t>(input.begin(), input.end()));
  TMemoryStream sink;
  // No progress callback.
  if (!DecompressStream(source, source.Size(), sink, level, password, error, {}, maxOutput)) {
    return false;
  }
  out = std::move(sink.Data());
  return true;
}

namespace {

// Opens the source for reading and the target through TReplacingFile. The job gets the source
// length, and the target is committed only when the job returns true.
bool FileJob(const std::string& sourcePath, const std::string& targetPath, std::string& error,
             const std::function<bool(TByteStream&, std::int64_t, TByteStream&)>& job) {
  TStdioFile source;
  if (!source.Open(sourcePath, TStdioFile::Mode::Read)) {
    error = "cannot open " + sourcePath;
    return false;
  }
  TReplacingFile target;
  if (!target.Open(targetPath)) {
    error = target.Error();
    return false;
  }
  // The job has already set error.
  if (!job(source, source.Size(), target.Stream())) return false;
  if (!target.Commit()) {
    error = target.Error();
    return false;
  }
  return true;
}

}  // namespace

bool CompressFile(const std::string& sourcePath, const std::string& targetPath, int level,
                  std::string_view password, std::string& error,
                  const ProgressCallback& progress) {
  // The lambda captures level, password, error and progress by reference, and these all outlive
  // the call.
  return FileJob(sourcePath, targetPath, error,
                 [&](TByteStream& source, std::int64_t length, TByteStream& sink) {
                   return CompressStream(source, length, sink, level, password, error, progress);
                 });
}

bool DecompressFile(const std::string& sourcePath, const std::string& targetPath, int level,
                    std::string_view password, std::string& error,
                    const ProgressCallback& progress) {
  // No maxOutput is passed, so DecompressStream's default limit applies.
  return FileJob(sourcePath, targetPath, error,
                 [&](TByteStream& source, std::int64_t length, TByteStream& sink) {
                   return DecompressStream(source, length, sink, level, password, error, progress);
                 });
}

}  // namespace vqtts
