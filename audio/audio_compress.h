#pragma once
// The MP3 codec wrapper. Each user makes its own instance; instances share nothing. Construction
// finds a registered codec driver (manufacturer 172, product 13 or 12, offering MP3 at 22050 Hz,
// mono, 4000 bytes/s) and opens it; destruction releases everything.
//
// Calling order: construct, OpenEncoder (OpenDecoder), one or more Encode (Decode) calls,
// CloseEncoder (CloseDecoder) or destruction. Each Encode or Decode converts one whole buffer.
// Destination sizes are the caller's duty: an encode destination is as large as its PCM source,
// a decode destination Mp3DecodeBufferSize(source) bytes (or the clip capacity).
//
// Failures show their fixed message through Reporter() and return -1; Decode is silent. Used on
// one thread at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "audio/codec_registry.h"
#include "audio/driver/codec_driver.h"
#include "audio/pcm_format.h"

namespace vqtts {

inline constexpr std::uint16_t kCodecManufacturerId = 172;
inline constexpr std::uint16_t kCodecProductId = 13;
inline constexpr std::uint16_t kCodecProductIdAlternative = 12;

// trunc(mp3Bytes × (44100 / 4000) × 1.05), plus 1 when odd.
std::size_t Mp3DecodeBufferSize(std::size_t mp3Bytes);
// The destination one EncodePiece call may need for pcmBytes of samples: the encoder's own bound,
// 1.25 × samples + 7200 bytes.
std::size_t Mp3PieceBufferSize(std::size_t pcmBytes);

// Flags of EncodePiece.
inline constexpr unsigned kEncodeStart = 0x10;  // the first piece of a sequence
inline constexpr unsigned kEncodeEnd = 0x20;    // the last piece: the encoder's rest is written

// The message of a failed Encode, for callers that encode on a worker and tell the user later.
inline constexpr std::string_view kEncodeFailedText = "音频编码器初始化失败！";

class TCodecDriverModule;

class audiocompress {
 public:
  // Runs Init with the registry of this process (CodecLocationsFromEnvironment).
  audiocompress();
  // Runs Init with the given registry locations.
  explicit audiocompress(CodecLocations_Struct locations);
  ~audiocompress();
  audiocompress(const audiocompress&) = delete;
  audiocompress& operator=(const audiocompress&) = delete;

  // 0 when the codec is ready (also when it already was), -1 otherwise.
  int Init();
  int OpenEncoder();
  int OpenDecoder();
  // Bytes produced, or -1. Empty buffers give -1 without a message.
  int Encode(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);
  int Decode(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);
  // Encodes one long sequence of samples given in pieces (kEncodeStart on the first, kEncodeEnd
  // on the last, which may be empty; both on a single piece). All pieces together produce exactly
  // the bytes Encode gives for the whole sequence. Bytes produced by this piece, or -1 (the
  // sequence is then over); with report, a failure shows Encode's message. Pieces need a driver
  // that can take them (CanEncodeInPieces) and an open encoder.
  int EncodePiece(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                  unsigned flags, bool report = true);
  // Whether the driver takes pieces (interface version 2); false before a successful Init.
  bool CanEncodeInPieces() const;
  int CloseEncoder();
  int CloseDecoder();
  // Closes both streams and the driver, forgets the driver and the MP3 format.
  void Release();

  bool IsInitialised() const { return m_initialised; }
  // The path of the driver Init chose; empty before.
  std::string DriverPath() const;

 private:
  // One whole buffer through StreamConvert, or with piece one piece through StreamConvertPiece.
  int Convert(VqttsCodecStream* stream, VqttsStreamHeader& header,
              std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
              bool report, bool piece = false, unsigned flags = 0);
  // The driver's format record matching the MP3 format we want, or empty.
  std::vector<std::uint8_t> FindMp3Format(const TCodecDriverModule& module) const;

  CodecLocations_Struct m_locations;
  bool m_initialised = false;
  VqttsCodecStream* m_encoderStream = nullptr;
  VqttsCodecStream* m_decoderStream = nullptr;
  VqttsStreamHeader m_encoderHeader{};
  VqttsStreamHeader m_decoderHeader{};
  VqttsCodecInstance* m_driver = nullptr;
  std::unique_ptr<TCodecDriverModule> m_driverId;
  WaveFormat_Struct m_pcmFormat;
  std::vector<std::uint8_t> m_mp3Format;  // empty: none
  std::uint16_t m_channels = 1;
  std::uint32_t m_pcmRate = kSystemSampleRate;
  std::uint32_t m_mp3Rate = kSystemSampleRate;
  std::uint16_t m_bits = 16;
  std::uint16_t m_mp3FormatTag = kWaveFormatMpegLayer3;
  std::uint32_t m_mp3AvgBytesPerSec = kMp3BytesPerSecond;
  std::uint16_t m_manufacturerId = kCodecManufacturerId;
  std::uint16_t m_productIds[2] = {kCodecProductId, kCodecProductIdAlternative};
};

}  // namespace vqtts
