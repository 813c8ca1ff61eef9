#pragma once
// Compressed streams with a level 0..9 and an optional password, the way documents and packages
// store their compressed blocks. Levels 1-3 are zlib, 4-6 bzip2, 7-9 xz; a password seals the
// compressed bytes with XChaCha20-Poly1305, so a wrong password or damaged data fails clearly
// instead of giving garbage. Level 0 without a password is the bytes themselves, with no header.
// The byte layout is drawn in storage/FORMATS.md.
//
// Every function returns false with a reason in error and never throws. Thread-safe: no state is
// shared between calls.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Common/byte_stream.h"
#include "Common/reporter.h"

namespace vqtts {

inline constexpr int kMaxCompressionLevel = 9;

// Reads length bytes from source (at its position) and writes the compressed form to sink (at
// its position). Progress goes from 0 to 100 over the source bytes; a callback answering false
// stops the work with a failure.
bool CompressStream(TByteStream& source, std::int64_t length, TByteStream& sink, int level,
                    std::string_view password, std::string& error,
                    const ProgressCallback& progress = {});

// Reads length compressed bytes from source and writes what they decompress to into sink.
// level and password are those the bytes were made with; level 0 with an empty password copies
// the bytes as they are. The output may not grow beyond maxOutput bytes (a guard against hostile
// sizes). Progress goes from 0 to 100 over the compressed bytes.
bool DecompressStream(TByteStream& source, std::int64_t length, TByteStream& sink, int level,
                      std::string_view password, std::string& error,
                      const ProgressCallback& progress = {},
                      std::int64_t maxOutput = INT64_MAX);

// The same on memory: out is replaced by the result.
bool CompressBytes(std::span<const std::uint8_t> input, int level, std::string_view password,
                   std::vector<std::uint8_t>& out, std::string& error);
bool DecompressBytes(std::span<const std::uint8_t> input, int level, std::string_view password,
                     std::vector<std::uint8_t>& out, std::string& error,
                     std::int64_t maxOutput = INT64_MAX);

// The same on files. The target is written beside itself and replaces an existing file only when
// it is complete, so a failure leaves no partial file and never costs the old one.
bool CompressFile(const std::string& sourcePath, const std::string& targetPath, int level,
                  std::string_view password, std::string& error,
                  const ProgressCallback& progress = {});
bool DecompressFile(const std::string& sourcePath, const std::string& targetPath, int level,
                    std::string_view password, std::string& error,
                    const ProgressCallback& progress = {});

}  // namespace vqtts
