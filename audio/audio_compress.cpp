/*
 * Finds a registered codec driver that offers the wanted MP3 format, keeps one driver instance
 * open, and converts between 16-bit PCM and MP3 through that driver's streams. Init picks the
 * driver and, through FindMp3Format, the format record. OpenEncoder and OpenDecoder each open one
 * stream on the shared instance, and Encode, EncodePiece and Decode all go through Convert with
 * that stream's header. Streams have to be closed before the instance, and the instance before the
 * module is dropped, which is the order Release keeps.
 */
#include "audio/audio_compress.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Common/reporter.h"
#include "audio/codec_driver_module.h"

namespace vqtts {
namespace {

constexpr std::string_view kCodecNotFound = "音频解码器未找到！";
constexpr std::string_view kCodecOpenFailed = "音频解码器初始化失败！";
constexpr std::string_view kNotInitialised = "音频设备尚为初始化！";
constexpr std::string_view kEncoderOpenFailed = "音频编码失败！";
constexpr std::string_view kDecoderOpenFailed = "音频解码失败！";
constexpr std::string_view kEncodeFailed = kEncodeFailedText;

// A driver with more formats than this is taken to be broken.
constexpr std::uint32_t kMaxFormats = 65536;

void Show(std::string_view text) {
  Reporter().ShowMessage(text, kDefaultCaption, MessageKind::Error);
}

VqttsWaveFormat ToDriverFormat(const WaveFormat_Struct& format) {
  VqttsWaveFormat out;
  out.FormatTag = format.FormatTag;
  out.Channels = format.Channels;
  out.SamplesPerSec = format.SamplesPerSec;
  out.AvgBytesPerSec = format.AvgBytesPerSec;
  out.BlockAlign = format.BlockAlign;
  out.BitsPerSample = format.BitsPerSample;
  out.ExtraSize = format.ExtraSize;
  return out;
}

}  // namespace

// With the 44100/4000 ratio, 4000 MP3 bytes give trunc(44100 × 1.05) = 46305, which is odd and so
// becomes 46306. The even size holds whole two-byte samples.
std::size_t Mp3DecodeBufferSize(std::size_t mp3Bytes) {
  const auto size = static_cast<std::size_t>(
      static_cast<double>(mp3Bytes) *
      (static_cast<double>(kSystemBytesPerSecond) / kMp3BytesPerSecond) * 1.05);
  return size % 2 == 1 ? size + 1 : size;
}

// pcmBytes counts two-byte samples. For example, 4410 bytes are 2205 samples, giving 2205 + 551 +
// 7200 = 9956 bytes.
std::size_t Mp3PieceBufferSize(std::size_t pcmBytes) {
  const std::size_t samples = pcmBytes / 2;
  return samples + samples / 4 + 7200;
}

audiocompress::audiocompress() : audiocompress(CodecLocationsFromEnvironment()) {}

audiocompress::audiocompress(CodecLocations_Struct locations) : m_locations(std::move(locations)) {
  MakePcmFormat(m_channels, m_pcmRate, m_bits, m_pcmFormat);
  Init();
}

audiocompress::~audiocompress() { Release(); }

std::string audiocompress::DriverPath() const {
  return m_driverId ? m_driverId->Path() : std::string();
}

// Opens a temporary instance, which is closed on every path after the search, and asks the driver
// for formats by index until one matches the tag, rate, channels and byte rate. The search also
// ends when the driver reports an error. The returned record begins with a VqttsWaveFormat
// followed by the driver's extra bytes.
std::vector<std::uint8_t> audiocompress::FindMp3Format(const TCodecDriverModule& module) const {
  const VqttsCodecDriver& driver = module.Driver();
  VqttsCodecInstance* instance = nullptr;
  if (driver.Open(&instance) != VQTTS_CODEC_OK || instance == nullptr) return {};
  std::uint32_t size = 0;
  if (driver.MaxFormatSize(instance, &size) != VQTTS_CODEC_OK) size = 0;
  // The lower bound leaves room for the fixed part. The upper bound keeps size minus the fixed
  // part within the 16-bit ExtraSize.
  size = std::clamp<std::uint32_t>(size, sizeof(VqttsWaveFormat), 65535);
  std::vector<std::uint8_t> record(size);
  bool matched = false;
  for (std::uint32_t index = 0; index < kMaxFormats && !matched; ++index) {
    // Each index starts from a zeroed record with only the tag and extra size filled in.
    std::fill(record.begin(), record.end(), 0);
    auto* format = reinterpret_cast<VqttsWaveFormat*>(record.data());
    format->FormatTag = m_mp3FormatTag;
    format->ExtraSize = static_cast<std::uint16_t>(size - sizeof(VqttsWaveFormat));
    if (driver.EnumFormat(instance, index, format, size) != VQTTS_CODEC_OK) break;
    VqttsWaveFormat found;
    // Copied out so the fields are read from a properly aligned struct rather than from the byte
    // buffer.
    std::memcpy(&found, record.data(), sizeof found);
    matched = found.FormatTag == m_mp3FormatTag && found.SamplesPerSec == m_mp3Rate &&
              found.Channels == m_channels && found.AvgBytesPerSec == m_mp3AvgBytesPerSec;
  }
  driver.Close(instance);
  if (!matched) return {};
  return record;
}

// Keeps the first listed driver whose manufacturer and either product id match and which offers
// the MP3 format. Modules that are loaded but rejected are freed at the end of their loop turn.
// Returns 0 at once when already initialised, so a second call keeps the current driver.
int audiocompress::Init() {
  if (m_initialised) return 0;
  for (const RegisteredCodec_Struct& entry : ListCodecDrivers(m_locations)) {
    std::string error;
    std::unique_ptr<TCodecDriverModule> module = TCodecDriverModule::Load(entry.Path, error);
    if (!module) continue;
    VqttsCodecDetails details;
    if (!module->Details(details) || details.ManufacturerId != m_manufacturerId ||
        (details.ProductId != m_productIds[0] && details.ProductId != m_productIds[1])) {
      continue;
    }
    if (!FindMp3Format(*module).empty()) {
      m_driverId = std::move(module);
      break;
    }
  }
  if (!m_driverId) {
    Show(kCodecNotFound);
    return -1;
  }
  MakePcmFormat(m_channels, m_pcmRate, m_bits, m_pcmFormat);
  // The chosen module's record is searched again and stored for every later stream open.
  m_mp3Format = FindMp3Format(*m_driverId);
  const VqttsCodecDriver& driver = m_driverId->Driver();
  // m_driver is the long-lived instance that every encoder and decoder stream opens on.
  if (driver.Open(&m_driver) != VQTTS_CODEC_OK || m_driver == nullptr) {
    m_driver = nullptr;
    m_mp3Format.clear();
    Show(kCodecOpenFailed);
    return -1;
  }
  m_initialised = true;
  return 0;
}

// Closing any earlier encoder first means a second OpenEncoder starts a fresh sequence. The header
// is reset so stale buffer pointers from an earlier conversion are not carried over.
int audiocompress::OpenEncoder() {
  if (!m_initialised || m_driver == nullptr || !m_driverId) {
    Show(kNotInitialised);
    return -1;
  }
  CloseEncoder();
  const VqttsWaveFormat pcm = ToDriverFormat(m_pcmFormat);
  const auto* mp3 = reinterpret_cast<const VqttsWaveFormat*>(m_mp3Format.data());
  if (m_mp3Format.empty() ||
      m_driverId->Driver().StreamOpen(m_driver, &pcm, mp3, &m_encoderStream) != VQTTS_CODEC_OK) {
    m_encoderStream = nullptr;
    Show(kEncoderOpenFailed);
    return -1;
  }
  m_encoderHeader = VqttsStreamHeader{};
  m_encoderHeader.Size = sizeof(VqttsStreamHeader);
  return 0;
}

// After a failed open, m_driver is null, so later OpenEncoder and OpenDecoder calls fail with the
// not-initialised message.
int audiocompress::OpenDecoder() {
  if (!m_initialised || m_driver == nullptr || !m_driverId) {
    Show(kNotInitialised);
    return -1;
  }
  CloseDecoder();
  const VqttsWaveFormat pcm = ToDriverFormat(m_pcmFormat);
  const auto* mp3 = reinterpret_cast<const VqttsWaveFormat*>(m_mp3Format.data());
  if (m_mp3Format.empty() ||
      m_driverId->Driver().StreamOpen(m_driver, mp3, &pcm, &m_decoderStream) != VQTTS_CODEC_OK) {
    m_decoderStream = nullptr;
    // A driver that cannot decode its own format is not to be trusted with encoding either.
    m_mp3Format.clear();
    CloseEncoder();
    m_driverId->Driver().Close(m_driver);
    m_driver = nullptr;
    Show(kDecoderOpenFailed);
    return -1;
  }
  m_decoderHeader = VqttsStreamHeader{};
  m_decoderHeader.Size = sizeof(VqttsStreamHeader);
  return 0;
}

// Lengths above INT32_MAX are refused so that the byte count returned as an int cannot overflow.
int audiocompress::Convert(VqttsCodecStream* stream, VqttsStreamHeader& header,
                           std::span<const std::uint8_t> source,
                           std::span<std::uint8_t> destination, bool report, bool piece,
                           unsigned flags) {
  constexpr std::size_t kLargest = std::numeric_limits<std::int32_t>::max();
  // Only the last piece of a sequence may be empty.
  const bool mayBeEmpty = piece && (flags & kEncodeEnd) != 0;
  if ((source.empty() && !mayBeEmpty) || destination.empty() || source.size() > kLargest ||
      destination.size() > kLargest) {
    return -1;
  }
  static constexpr std::uint8_t kNothing = 0;  // the driver wants a buffer even for no bytes
  header.Source = source.empty() ? &kNothing : source.data();
  header.SourceLength = static_cast<std::uint32_t>(source.size());
  header.SourceLengthUsed = 0;
  header.Destination = destination.data();
  header.DestinationLength = static_cast<std::uint32_t>(destination.size());
  header.DestinationLengthUsed = 0;
  bool ok = stream != nullptr && m_driverId;
  if (ok) {
    const VqttsCodecDriver& driver = m_driverId->Driver();
    ok = driver.StreamPrepare(stream, &header) == VQTTS_CODEC_OK;
    if (ok) {
      ok = (piece ? driver.StreamConvertPiece(stream, &header, flags)
                  : driver.StreamConvert(stream, &header)) == VQTTS_CODEC_OK;
      // Unprepare runs even after a failed conversion, and its own failure also makes the call
      // fail.
      ok = driver.StreamUnprepare(stream, &header) == VQTTS_CODEC_OK && ok;
    }
  }
  // A driver that reports writing more than the destination holds is treated as a failure.
  if (!ok || header.DestinationLengthUsed > header.DestinationLength) {
    if (report) Show(kEncodeFailed);
    return -1;
  }
  return static_cast<int>(header.DestinationLengthUsed);
}

// Whole-buffer encoding reports its failures; Decode, below, passes report false and stays silent.
int audiocompress::Encode(std::span<const std::uint8_t> source,
                          std::span<std::uint8_t> destination) {
  return Convert(m_encoderStream, m_encoderHeader, source, destination, true);
}

int audiocompress::EncodePiece(std::span<const std::uint8_t> source,
                               std::span<std::uint8_t> destination, unsigned flags, bool report) {
  if (!CanEncodeInPieces()) {
    if (report) Show(kEncodeFailed);
    return -1;
  }
  // The public start and end flags are translated into the driver's own flag values.
  const unsigned driverFlags = ((flags & kEncodeStart) != 0 ? VQTTS_CONVERT_START : 0u) |
                               ((flags & kEncodeEnd) != 0 ? VQTTS_CONVERT_END : 0u);
  return Convert(m_encoderStream, m_encoderHeader, source, destination, report, true,
                 driverFlags);
}

bool audiocompress::CanEncodeInPieces() const {
  return m_driverId && m_driverId->CanConvertPieces();
}

int audiocompress::Decode(std::span<const std::uint8_t> source,
                          std::span<std::uint8_t> destination) {
  return Convert(m_decoderStream, m_decoderHeader, source, destination, false);
}

// Safe to repeat: the stream pointer is cleared after closing, so a second call does nothing.
int audiocompress::CloseEncoder() {
  if (m_encoderStream != nullptr && m_driverId) m_driverId->Driver().StreamClose(m_encoderStream);
  m_encoderStream = nullptr;
  return 0;
}

int audiocompress::CloseDecoder() {
  if (m_decoderStream != nullptr && m_driverId) m_driverId->Driver().StreamClose(m_decoderStream);
  m_decoderStream = nullptr;
  return 0;
}

// Streams are closed before the instance they were opened on, and the instance before the module
// whose functions close it.
void audiocompress::Release() {
  CloseEncoder();
  CloseDecoder();
  if (m_driver != nullptr && m_driverId) m_driverId->Driver().Close(m_driver);
  m_driver = nullptr;
  m_driverId.reset();
  m_mp3Format.clear();
  m_initialised = false;
}

}  // namespace vqtts
