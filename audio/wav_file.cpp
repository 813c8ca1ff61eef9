/*
 * Reads and writes WAV files of 16-bit mono PCM. ReadWavStream checks the RIFF, WAVE and fmt tags
 * and reads the 18-byte format record. It accepts only PCM at the system or speech rate, then
 * skips 4-byte words until "data". Read22050 takes the bytes as they are. Read16000 spreads the 16
 * kHz samples onto the 22050 Hz grid and fills single gaps with means. Both report the uncapped
 * length and replace data only on success. Writing builds the 54-byte header with MakeWavHeader
 * and writes through a TReplacingFile, which keeps the old file until Commit.
 */
#include "audio/wav_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Common/byte_order.h"
#include "Common/replacing_file.h"

namespace vqtts {
namespace {

bool TagIs(const std::array<std::uint8_t, 4>& word, const char* tag) {
  return std::memcmp(word.data(), tag, 4) == 0;
}

bool ReadWord(TByteStream& stream, std::array<std::uint8_t, 4>& word) {
  return stream.ReadExact(word);
}

bool ReadU32(TByteStream& stream, std::uint32_t& value) {
  std::array<std::uint8_t, 4> word;
  if (!stream.ReadExact(word)) return false;
  // The file's fields are little-endian; LoadLE reads them as such whatever the host's byte order.
  value = LoadLE<std::uint32_t>(word.data());
  return true;
}

// The offsets follow the 18-byte record: tag, channels, rate, byte rate, block align, bits and
// extra size.
void ParseFormat(const std::uint8_t* bytes, WaveFormat_Struct& format) {
  format.FormatTag = LoadLE<std::uint16_t>(bytes);
  format.Channels = LoadLE<std::uint16_t>(bytes + 2);
  format.SamplesPerSec = LoadLE<std::uint32_t>(bytes + 4);
  format.AvgBytesPerSec = LoadLE<std::uint32_t>(bytes + 8);
  format.BlockAlign = LoadLE<std::uint16_t>(bytes + 12);
  format.BitsPerSample = LoadLE<std::uint16_t>(bytes + 14);
  format.ExtraSize = LoadLE<std::uint16_t>(bytes + 16);
}

// Output sample index of 16 kHz input sample i on the 22050 Hz grid.
std::int64_t GridIndex(std::int64_t i) {
  // Truncation maps input 1 to 1, 2 to 2 (2.756) and 3 to 4 (4.134), so the grid sometimes skips
  // one place.
  return static_cast<std::int64_t>(static_cast<double>(i) * kSpeechToSystemRatio);
}

bool Read22050(TByteStream& stream, std::uint32_t dataLength, bool cap,
               std::vector<std::uint8_t>& data, std::uint64_t& fullLength) {
  fullLength = dataLength;
  // fullLength keeps the uncapped length, so a caller can see that the cap cut the clip.
  const std::uint32_t length = cap ? std::min(dataLength, kClipCapacity) : dataLength;
  // A length the file cannot hold would end in a short read; say so before allocating it.
  if (static_cast<std::int64_t>(length) > stream.Remaining()) return false;
  std::vector<std::uint8_t> samples(length);
  if (!stream.ReadExact(samples)) return false;
  data = std::move(samples);
  return true;
}

bool Read16000(TByteStream& stream, std::uint32_t dataLength, bool cap,
               std::vector<std::uint8_t>& data, std::uint64_t& fullLength) {
  std::uint64_t outLength =
      static_cast<std::uint64_t>(static_cast<double>(dataLength) * kSpeechToSystemRatio + 4410);
  // The length is rounded down to even so it counts whole samples, and it is taken before the cap
  // so it reports the whole file.
  fullLength = outLength & ~std::uint64_t{1};
  if (cap) outLength = std::min<std::uint64_t>(outLength, kClipCapacity);
  outLength &= ~std::uint64_t{1};
  const std::int64_t inSamples = dataLength / 2;
  // Input samples the loop reads before 2·o reaches the output length.
  std::int64_t wanted = 0;
  {
    // GridIndex never decreases as i grows, so a binary search finds the first input whose place
    // lies at or past the output end. In the 3200-byte example that place would be i = 3200, so
    // the search stops at inSamples = 1600 and the whole input is read.
    std::int64_t low = 0, high = inSamples;  // first i with 2·GridIndex(i) >= outLength
    while (low < high) {
      const std::int64_t mid = low + (high - low) / 2;
      if (2 * GridIndex(mid) >= static_cast<std::int64_t>(outLength)) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    wanted = low;
  }
  // Checking against the bytes left before allocating keeps a header that claims too much from
  // causing a large allocation.
  if (2 * wanted > stream.Remaining()) return false;  // a read would fail on the way
  std::vector<std::int16_t> out(outLength / 2, 0);
  std::vector<std::uint8_t> in(static_cast<std::size_t>(2 * wanted));
  if (!stream.ReadExact(in)) return false;
  std::int64_t u = 0;
  for (std::int64_t i = 0; i < wanted; ++i) {
    const std::int64_t o = GridIndex(i);
    // Since 2·GridIndex(i) < outLength for every i < wanted, o always lies inside out.
    out[static_cast<std::size_t>(o)] = LoadLE<std::int16_t>(in.data() + 2 * i);
    // The grid is wider, so at most one place lies between two samples: fill it with their mean.
    if (u < o - 1) {
      out[static_cast<std::size_t>(o - 1)] = static_cast<std::int16_t>(
          (out[static_cast<std::size_t>(u)] + out[static_cast<std::size_t>(o)]) / 2);
    }
    u = o;
  }
  // Everything after the last sample is silence (the vector starts zeroed; this keeps the
  // rule visible where a sample could have landed).
  for (std::size_t s = static_cast<std::size_t>(u) + 1; s < out.size(); ++s) out[s] = 0;
  std::vector<std::uint8_t> bytes(outLength);
  // The byte count is outLength, which equals out.size() × 2 because outLength is even.
  std::memcpy(bytes.data(), out.data(), std::min<std::size_t>(bytes.size(), out.size() * 2));
  // data is assigned only here, so every failure above leaves the caller's vector as it was.
  data = std::move(bytes);
  return true;
}

}  // namespace

bool MakeWavHeader(std::uint64_t length, const WaveFormat_Struct& format,
                   std::array<std::uint8_t, kWavHeaderSize>& header) {
  // The limit keeps length + 46 within a 32-bit RIFF size.
  if (length > kMaxWavDataLength) return false;
  std::uint8_t* at = header.data();
  auto tag = [&](const char* text) {
    std::memcpy(at, text, 4);
    at += 4;
  };
  auto u32 = [&](std::uint32_t value) {
    StoreLE(at, value);
    at += 4;
  };
  auto u16 = [&](std::uint16_t value) {
    StoreLE(at, value);
    at += 2;
  };
  tag("RIFF");
  // The RIFF size counts everything after its own field: 46 header bytes plus the samples.
  u32(static_cast<std::uint32_t>(length) + 46);
  tag("WAVE");
  tag("fmt ");
  // The fmt chunk holds the whole 18-byte record, extra size included, as the header table shows.
  u32(18);
  u16(format.FormatTag);
  u16(format.Channels);
  u32(format.SamplesPerSec);
  u32(format.AvgBytesPerSec);
  u16(format.BlockAlign);
  u16(format.BitsPerSample);
  u16(format.ExtraSize);
  tag("FACT");
  u32(0);
  tag("data");
  u32(static_cast<std::uint32_t>(length));
  return true;
}

bool WriteWavFile(const std::string& fileName, std::span<const std::uint8_t> data,
                  const WaveFormat_Struct& format) {
  std::array<std::uint8_t, kWavHeaderSize> header{};
  if (!MakeWavHeader(data.size(), format, header)) return false;

  TReplacingFile file;
  if (!file.Open(fileName)) return false;
  // Both early returns skip Commit, so a failed write leaves the earlier file in place.
  if (!file.Stream().WriteAll(header) || !file.Stream().WriteAll(data)) return false;
  return file.Commit();
}

bool ReadWavStream(TByteStream& stream, bool cap, std::vector<std::uint8_t>& data,
                   std::uint64_t* fullLength) {
  std::array<std::uint8_t, 4> word;
  std::uint32_t riffSize = 0, formatSize = 0;
  if (!ReadWord(stream, word) || !TagIs(word, "RIFF")) return false;
  if (!ReadU32(stream, riffSize)) return false;
  if (!ReadWord(stream, word) || !TagIs(word, "WAVE")) return false;
  if (!ReadWord(stream, word) || !TagIs(word, "fmt ")) return false;
  if (!ReadU32(stream, formatSize)) return false;
  // Only the record's own 18 bytes are read; the word search below starts right after them.
  std::array<std::uint8_t, kWaveFormatSize> record{};
  // A shorter record leaves the rest of the array zero. With a longer one, the extra bytes are
  // scanned by the word search below.
  const std::size_t take = std::min<std::size_t>(formatSize, kWaveFormatSize);
  if (stream.Read(std::span(record.data(), take)) != take) return false;
  WaveFormat_Struct format;
  ParseFormat(record.data(), format);
  if (format.FormatTag != kWaveFormatPcm || format.Channels != 1 || format.BitsPerSample != 16 ||
      (format.SamplesPerSec != kSystemSampleRate && format.SamplesPerSec != kSpeechSampleRate)) {
    return false;
  }
  // The search advances in 4-byte steps and fails at the end of the stream when no "data" tag is
  // found.
  do {
    if (!ReadWord(stream, word)) return false;
  } while (!TagIs(word, "data"));
  std::uint32_t dataLength = 0;
  if (!ReadU32(stream, dataLength)) return false;
  std::uint64_t full = 0;
  const bool read = format.SamplesPerSec == kSystemSampleRate
                        ? Read22050(stream, dataLength, cap, data, full)
                        : Read16000(stream, dataLength, cap, data, full);
  // fullLength is written only when reading succeeded.
  if (read && fullLength != nullptr) *fullLength = full;
  return read;
}

bool ReadWavFile(const std::string& fileName, bool cap, std::vector<std::uint8_t>& data,
                 std::uint64_t* fullLength) {
  TStdioFile file;
  // The open file serves as the byte stream that ReadWavStream parses.
  if (!file.Open(fileName, TStdioFile::Mode::Read)) return false;
  return ReadWavStream(file, cap, data, fullLength);
}

}  // namespace vqtts
