// The MP3 codec driver l3codecp.acm: MPEG Layer III over LAME (encoding) and mpg123 (decoding),
// behind the function table of codec_driver.h. Nothing here reports to the user; every failure is
// a return code.

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <lame/lame.h>
#include <mpg123.h>

#include "audio/driver/codec_driver.h"

namespace {

constexpr std::uint16_t kManufacturerId = 172;
constexpr std::uint16_t kProductId = 13;
// Laid out as the header's DriverVersion describes, this is major 1, minor 0, build 1.
constexpr std::uint32_t kDriverVersion = 1u << 24 | 0u << 16 | 1u;
// A bit in a header's Status: StreamPrepare sets it, StreamUnprepare clears it, and both convert
// functions refuse a header without it.
constexpr std::uint32_t kHeaderPrepared = 1;
// Samples after a LAME round trip before the first input sample reappears: LAME's encoder delay
// (576) plus mpg123's decoder delay (529); there is no gapless tag to remove it.
constexpr std::uint16_t kRoundTripDelay = 1105;

// One enumerated format; PCM entries carry kbps 0, and FillFormat turns an entry into a full
// format record.
struct FormatEntry {
  std::uint16_t tag;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint32_t kbps;  // MP3 only
};

// These three rates use the 144000 frame factor and the kMpeg1 bit rates; every other rate uses
// 72000 and kMpeg2.
bool IsMpeg1Rate(std::uint32_t rate) { return rate == 32000 || rate == 44100 || rate == 48000; }
// At these rates only the kMpeg2 bit rates up to 64 are listed.
bool IsMpeg25Rate(std::uint32_t rate) { return rate == 8000 || rate == 11025 || rate == 12000; }

// PCM first, then MP3 by MPEG version, rate, channels and bit rate.
const std::vector<FormatEntry>& Formats() {
  // Built once, on the first call (function-local static), so every EnumFormat index names the
  // same entry. There are 18 PCM entries (9 rates × 2 channels), then 84 MP3 entries at the MPEG-1
  // rates (3 × 2 × 14), 84 at 16000–24000 (3 × 2 × 14) and 48 at 8000–12000 (3 × 2 × 8): 234 in
  // all.
  static const std::vector<FormatEntry> formats = [] {
    static constexpr std::array<std::uint32_t, 9> kRates = {8000,  11025, 12000, 16000, 22050,
                                                            24000, 32000, 44100, 48000};
    static constexpr std::array<std::uint32_t, 14> kMpeg1 = {32,  40,  48,  56,  64,  80,  96,
                                                             112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<std::uint32_t, 14> kMpeg2 = {8,  16, 24, 32,  40,  48,  56,
                                                             64, 80, 96, 112, 128, 144, 160};
    std::vector<FormatEntry> list;
    for (const std::uint32_t rate : kRates) {
      for (const std::uint16_t channels : {1, 2})
        list.push_back({VQTTS_WAVE_FORMAT_PCM, channels, rate, 0});
    }
    for (const std::uint32_t rate : kRates) {
      for (const std::uint16_t channels : {1, 2}) {
        // The bit-rate table is chosen per rate, so all 14 kbps values are tried for each channel
        // count before the next channel count.
        for (const std::uint32_t kbps : IsMpeg1Rate(rate) ? kMpeg1 : kMpeg2) {
          // At 8000, 11025 and 12000 the values 80 through 160 are skipped, leaving 8 bit rates.
          if (IsMpeg25Rate(rate) && kbps > 64) continue;
          list.push_back({VQTTS_WAVE_FORMAT_MPEGLAYER3, channels, rate, kbps});
        }
      }
    }
    return list;
  }();
  return formats;
}

// True for any of the nine rates in kRates, since every rate has PCM entries; the scan stops at
// the first match.
bool KnownRate(std::uint32_t rate) {
  for (const FormatEntry& entry : Formats()) {
    if (entry.rate == rate) return true;
  }
  return false;
}

void FillFormat(const FormatEntry& entry, VqttsMp3WaveFormat& out) {
  // Zeroing first leaves the MP3-only fields at 0 in a PCM record.
  std::memset(&out, 0, sizeof out);
  VqttsWaveFormat& wave = out.Wave;
  wave.FormatTag = entry.tag;
  wave.Channels = entry.channels;
  wave.SamplesPerSec = entry.rate;
  if (entry.tag == VQTTS_WAVE_FORMAT_PCM) {
    wave.BitsPerSample = 16;
    wave.BlockAlign = static_cast<std::uint16_t>(2 * entry.channels);
    wave.AvgBytesPerSec = entry.rate * wave.BlockAlign;
    wave.ExtraSize = 0;
    return;
  }
  // kbps × 1000 / 8 bytes per second, for example 128 kbps gives 16000; Mp3Kbps matches records by
  // this same product.
  wave.AvgBytesPerSec = entry.kbps * 125;
  wave.BlockAlign = 1;
  wave.BitsPerSample = 0;
  // 30 − 18 = 12 bytes of MP3 fields follow the common record.
  wave.ExtraSize = sizeof(VqttsMp3WaveFormat) - sizeof(VqttsWaveFormat);
  out.Id = 1;
  out.Flags = 2;
  const std::uint32_t perFrame = IsMpeg1Rate(entry.rate) ? 144000 : 72000;
  // Integer division rounds down, for example 144000 × 128 / 44100 = 417 bytes at 128 kbps and
  // 44100 Hz, and 72000 × 64 / 22050 = 208 at 64 kbps and 22050 Hz.
  out.BlockSize = static_cast<std::uint16_t>(perFrame * entry.kbps / entry.rate);
  out.FramesPerBlock = 1;
  out.CodecDelay = kRoundTripDelay;
}

// The text goes in as an argument, not as the format; snprintf cuts it at size − 1 bytes and
// always ends it with NUL.
void CopyText(char* to, std::size_t size, const char* text) { std::snprintf(to, size, "%s", text); }

// ---- instances and streams ----

struct InstanceState {
  // StreamOpen raises this and StreamClose lowers it; Close refuses the instance while it is not
  // 0.
  int openStreams = 0;
};

enum class Direction { Encode, Decode };

struct StreamState {
  Direction direction;
  std::uint16_t channels;
  std::uint32_t rate;
  // Left 0 on decoding streams, since state is value-initialized in StreamOpen.
  std::uint32_t kbps;  // encoding only
};

}  // namespace

struct VqttsCodecInstance {
  InstanceState state;
};

struct VqttsCodecStream {
  StreamState state;
  VqttsCodecInstance* owner;
  // Set by StreamConvertPiece with START and closed through EndSequence on END, on a failure, on a
  // new START or by StreamClose.
  lame_t sequence = nullptr;  // the encoder of a sequence given in pieces, while one is under way
};

namespace {

int GetDetails(VqttsCodecDetails* details) {
  // The caller's Size must equal this build's record size exactly; no shorter or longer record is
  // accepted.
  if (details == nullptr || details->Size != sizeof(VqttsCodecDetails))
    return VQTTS_CODEC_BAD_PARAMETER;
  // The whole record is cleared, so Size must be written again afterwards.
  std::memset(details, 0, sizeof *details);
  details->Size = sizeof(VqttsCodecDetails);
  details->ManufacturerId = kManufacturerId;
  details->ProductId = kProductId;
  details->DriverVersion = kDriverVersion;
  // The two tags are PCM and MPEG Layer III, the only ones in Formats().
  details->FormatTagCount = 2;
  details->FormatCount = static_cast<std::uint32_t>(Formats().size());
  CopyText(details->ShortName, sizeof details->ShortName, "l3codecp");
  CopyText(details->LongName, sizeof details->LongName,
           "MPEG Layer-3 codec for VQTTS (LAME encoder, mpg123 decoder)");
  CopyText(details->Copyright, sizeof details->Copyright,
           "Driver: Quillmere. LAME and mpg123: their authors.");
  CopyText(
      details->Licensing, sizeof details->Licensing,
      "LAME and mpg123 are free software under the GNU LGPL 2.1; this driver only links them.");
  // The text is assembled in a local buffer because it holds the library version strings; CopyText
  // then cuts it to Features.
  char features[512];
  std::snprintf(
      features, sizeof features,
      "MPEG-1, 2 and 2.5 Layer III, mono and stereo, constant bit rate. Encodes 16-bit PCM "
      "with LAME %s; decodes to 16-bit PCM with mpg123 (API %d). Streams carry bare frames: "
      "no ID3 or Xing tag.",
      get_lame_version(), MPG123_API_VERSION);
  CopyText(details->Features, sizeof details->Features, features);
  return VQTTS_CODEC_OK;
}

int Open(VqttsCodecInstance** instance) {
  if (instance == nullptr) return VQTTS_CODEC_BAD_PARAMETER;
  *instance = new (std::nothrow) VqttsCodecInstance{};
  // The nothrow new yields null instead of throwing, which becomes VQTTS_CODEC_NO_MEMORY.
  return *instance == nullptr ? VQTTS_CODEC_NO_MEMORY : VQTTS_CODEC_OK;
}

int Close(VqttsCodecInstance* instance) {
  if (instance == nullptr) return VQTTS_CODEC_BAD_PARAMETER;
  // Streams outlive nothing: closing with open streams is the caller's error, refused like ACM.
  if (instance->state.openStreams != 0) return VQTTS_CODEC_ERROR;
  delete instance;
  return VQTTS_CODEC_OK;
}

int MaxFormatSize(VqttsCodecInstance* instance, std::uint32_t* size) {
  if (instance == nullptr || size == nullptr) return VQTTS_CODEC_BAD_PARAMETER;
  *size = sizeof(VqttsMp3WaveFormat);
  return VQTTS_CODEC_OK;
}

int EnumFormat(VqttsCodecInstance* instance, std::uint32_t index, VqttsWaveFormat* format,
               std::uint32_t size) {
  if (instance == nullptr || format == nullptr) return VQTTS_CODEC_BAD_PARAMETER;
  if (index >= Formats().size()) return VQTTS_CODEC_NO_MORE;
  VqttsMp3WaveFormat full;
  FillFormat(Formats()[index], full);
  // 18 for a PCM format and 30 for an MP3 one, so a caller with an 18-byte buffer can still read
  // every PCM entry.
  const std::uint32_t needed = sizeof(VqttsWaveFormat) + full.Wave.ExtraSize;
  if (size < needed) return VQTTS_CODEC_TOO_SMALL;
  std::memcpy(format, &full, needed);
  return VQTTS_CODEC_OK;
}

bool IsPcm16(const VqttsWaveFormat& f) {
  // AvgBytesPerSec is not compared, and the rate must be one of the nine enumerated rates.
  return f.FormatTag == VQTTS_WAVE_FORMAT_PCM && f.BitsPerSample == 16 &&
         (f.Channels == 1 || f.Channels == 2) && f.BlockAlign == 2 * f.Channels &&
         KnownRate(f.SamplesPerSec);
}

// The bit rate of an MP3 format record we enumerate, or 0.
std::uint32_t Mp3Kbps(const VqttsWaveFormat& f) {
  // BlockSize, Flags and the other MP3 fields are not compared; only tag, channels, rate and
  // AvgBytesPerSec must match an entry, for example 24000 bytes per second at 44100 Hz gives 192.
  if (f.FormatTag != VQTTS_WAVE_FORMAT_MPEGLAYER3) return 0;
  for (const FormatEntry& entry : Formats()) {
    if (entry.tag == f.FormatTag && entry.channels == f.Channels && entry.rate == f.SamplesPerSec &&
        entry.kbps * 125 == f.AvgBytesPerSec) {
      return entry.kbps;
    }
  }
  return 0;
}

lame_t NewEncoder(const StreamState& s) {
  // The caller owns the returned encoder and closes it with lame_close.
  lame_t lame = lame_init();
  if (lame == nullptr) return nullptr;
  // Turning off the ID3 and VBR tags leaves bare frames, so StreamConvert output and the
  // concatenated pieces hold only audio frames.
  lame_set_write_id3tag_automatic(lame, 0);
  // The && chain stops at the first setting LAME rejects; lame_init_params then checks the whole
  // combination.
  const bool ok = lame_set_in_samplerate(lame, static_cast<int>(s.rate)) == 0 &&
                  lame_set_out_samplerate(lame, static_cast<int>(s.rate)) == 0 &&
                  lame_set_num_channels(lame, s.channels) == 0 &&
                  lame_set_mode(lame, s.channels == 1 ? MONO : JOINT_STEREO) == 0 &&
                  lame_set_VBR(lame, vbr_off) == 0 &&
                  lame_set_brate(lame, static_cast<int>(s.kbps)) == 0 &&
                  lame_set_bWriteVbrTag(lame, 0) == 0 && lame_set_findReplayGain(lame, 0) == 0 &&
                  lame_init_params(lame) >= 0;
  if (!ok) {
    lame_close(lame);
    return nullptr;
  }
  return lame;
}

int StreamOpen(VqttsCodecInstance* instance, const VqttsWaveFormat* source,
               const VqttsWaveFormat* destination, VqttsCodecStream** stream) {
  if (instance == nullptr || source == nullptr || destination == nullptr || stream == nullptr) {
    return VQTTS_CODEC_BAD_PARAMETER;
  }
  *stream = nullptr;
  StreamState state{};
  // A PCM source always means encoding, so PCM to PCM fails here, because Mp3Kbps gives 0 for a
  // PCM destination.
  if (IsPcm16(*source)) {
    state.direction = Direction::Encode;
    state.kbps = Mp3Kbps(*destination);
    if (state.kbps == 0 || destination->Channels != source->Channels ||
        destination->SamplesPerSec != source->SamplesPerSec) {
      return VQTTS_CODEC_NOT_POSSIBLE;
    }
  } else if (IsPcm16(*destination)) {
    state.direction = Direction::Decode;
    // Any bit rate decodes; the record must still name a rate and channel count we produce.
    if (source->FormatTag != VQTTS_WAVE_FORMAT_MPEGLAYER3 ||
        source->Channels != destination->Channels ||
        source->SamplesPerSec != destination->SamplesPerSec) {
      return VQTTS_CODEC_NOT_POSSIBLE;
    }
  } else {
    return VQTTS_CODEC_NOT_POSSIBLE;
  }
  // Source and destination agree on these in both directions, so either record could supply them.
  state.channels = source->Channels;
  state.rate = source->SamplesPerSec;
  if (state.direction == Direction::Encode) {
    // LAME refuses some pairs (too high a rate for the bit rate); find out now, not per buffer.
    lame_t probe = NewEncoder(state);
    if (probe == nullptr) return VQTTS_CODEC_NOT_POSSIBLE;
    lame_close(probe);
  }
  *stream = new (std::nothrow) VqttsCodecStream{state, instance};
  if (*stream == nullptr) return VQTTS_CODEC_NO_MEMORY;
  ++instance->state.openStreams;
  return VQTTS_CODEC_OK;
}

bool HeaderUsable(const VqttsStreamHeader* header) {
  // Size must match exactly, as in GetDetails.
  return header != nullptr && header->Size == sizeof(VqttsStreamHeader);
}

int StreamPrepare(VqttsCodecStream* stream, VqttsStreamHeader* header) {
  if (stream == nullptr || !HeaderUsable(header)) return VQTTS_CODEC_BAD_PARAMETER;
  // Only the buffer pointers are checked; the lengths are read at convert time.
  if (header->Source == nullptr || header->Destination == nullptr) return VQTTS_CODEC_BAD_PARAMETER;
  header->Status |= kHeaderPrepared;
  return VQTTS_CODEC_OK;
}

int StreamUnprepare(VqttsCodecStream* stream, VqttsStreamHeader* header) {
  if (stream == nullptr || !HeaderUsable(header)) return VQTTS_CODEC_BAD_PARAMETER;
  if ((header->Status & kHeaderPrepared) == 0) return VQTTS_CODEC_UNPREPARED;
  header->Status &= ~kHeaderPrepared;
  return VQTTS_CODEC_OK;
}

// Encodes the whole frames of h's source with lame, appending to h's destination from
// DestinationLengthUsed on; with flush, also what lame still holds. The encoder is left open.
int EncodeFrames(const StreamState& s, lame_t lame, VqttsStreamHeader& h, bool flush) {
  // 2 bytes per sample, so 2 for mono and 4 for stereo frames.
  const std::uint32_t blockAlign = 2u * s.channels;
  // A trailing part of a frame is not encoded, for example 10 stereo bytes give 2 frames, and
  // SourceLengthUsed becomes 8.
  const std::uint32_t frames = h.SourceLength / blockAlign;
  constexpr std::uint32_t kChunk = 65536;  // frames per LAME call
  std::vector<short> left, right;
  std::vector<unsigned char> scratch;
  int result = VQTTS_CODEC_OK;
  // The callers set DestinationLengthUsed to 0 before calling; the header is written back only on
  // success.
  std::uint32_t used = h.DestinationLengthUsed;
  auto append = [&](int produced) -> int {
    if (produced < 0) return VQTTS_CODEC_ERROR;
    // used never exceeds DestinationLength, so this difference is the room still left.
    if (static_cast<std::uint32_t>(produced) > h.DestinationLength - used)
      return VQTTS_CODEC_TOO_SMALL;
    std::memcpy(h.Destination + used, scratch.data(), static_cast<std::size_t>(produced));
    used += static_cast<std::uint32_t>(produced);
    return VQTTS_CODEC_OK;
  };
  // scratch is 65536 + 16384 + 7200 = 89120 bytes, sized for a full chunk even when fewer frames
  // are given; with 0 frames the sample vectors stay empty and only the flush can produce bytes.
  try {
    left.resize(std::min(frames, kChunk));
    if (s.channels == 2) right.resize(left.size());
    // LAME's own bound for one call: 1.25 × samples + 7200 bytes.
    scratch.resize(kChunk + kChunk / 4 + 7200);
  } catch (const std::bad_alloc&) {
    return VQTTS_CODEC_NO_MEMORY;
  }
  // The loop ends at the first failed append.
  for (std::uint32_t done = 0; done < frames && result == VQTTS_CODEC_OK;) {
    const std::uint32_t count = std::min(kChunk, frames - done);
    // Chunks walk the source in order, for example 150000 frames go to LAME as 65536, 65536 and
    // 18928.
    const std::uint8_t* from = h.Source + static_cast<std::size_t>(done) * blockAlign;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::int16_t sample;
      // Copying through memcpy reads each sample in host byte order from any alignment of Source.
      std::memcpy(&sample, from + static_cast<std::size_t>(i) * blockAlign, 2);
      left[i] = sample;
      if (s.channels == 2) {
        std::memcpy(&sample, from + static_cast<std::size_t>(i) * blockAlign + 2, 2);
        right[i] = sample;
      }
    }
    // For mono, LAME is given no right channel.
    const int produced = lame_encode_buffer(
        lame, left.data(), s.channels == 2 ? right.data() : nullptr, static_cast<int>(count),
        scratch.data(), static_cast<int>(scratch.size()));
    result = append(produced);
    done += count;
  }
  if (result == VQTTS_CODEC_OK && flush) {
    // Only with flush are the frames LAME still holds written out; without it they stay in the
    // encoder for the next piece.
    result = append(lame_encode_flush(lame, scratch.data(), static_cast<int>(scratch.size())));
  }
  if (result != VQTTS_CODEC_OK) return result;
  // Even with a full destination, the whole usable source counts as used, because running out of
  // room fails the call.
  h.SourceLengthUsed = frames * blockAlign;
  h.DestinationLengthUsed = used;
  return VQTTS_CODEC_OK;
}

int Encode(const StreamState& s, VqttsStreamHeader& h) {
  // A new encoder for each call is why one StreamConvert keeps no state for the next.
  lame_t lame = NewEncoder(s);
  if (lame == nullptr) return VQTTS_CODEC_ERROR;
  const int result = EncodeFrames(s, lame, h, true);
  lame_close(lame);
  return result;
}

// mpg123 reads the source through these, so it knows where the data ends and decodes the last
// frame too.
struct MemorySource {
  // The position never goes past size, because reads stop at size and SeekMemory refuses targets
  // beyond it.
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

ssize_t ReadMemory(void* handle, void* into, size_t count) {
  auto* source = static_cast<MemorySource*>(handle);
  // At the end of the data this returns 0, which mpg123 takes as the end of the stream.
  const std::size_t n = std::min(count, source->size - source->position);
  std::memcpy(into, source->data + source->position, n);
  source->position += n;
  return static_cast<ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
  auto* source = static_cast<MemorySource*>(handle);
  off_t base = 0;
  // Any other whence, including SEEK_SET, counts from the start of the buffer.
  if (whence == SEEK_CUR) base = static_cast<off_t>(source->position);
  if (whence == SEEK_END) base = static_cast<off_t>(source->size);
  const off_t target = base + offset;
  if (target < 0 || target > static_cast<off_t>(source->size)) return -1;
  source->position = static_cast<std::size_t>(target);
  return target;
}

void InitMpg123Once() {
  static std::once_flag once;
  // call_once runs mpg123_init only once per process, even when several instances decode on
  // different threads.
  std::call_once(once, [] { mpg123_init(); });
}

int Decode(const StreamState& s, VqttsStreamHeader& h) {
  InitMpg123Once();
  int error = MPG123_OK;
  // Each call gets its own decoder handle, freed before returning, so no state is carried between
  // buffers.
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (mh == nullptr) return VQTTS_CODEC_NO_MEMORY;
  MemorySource source{h.Source, h.SourceLength, 0};
  std::uint32_t used = 0;
  int result = VQTTS_CODEC_OK;
  // After format_none only the stream's rate, channel count and signed 16-bit output stay allowed.
  bool ok =
      mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) == MPG123_OK &&
      mpg123_param(mh, MPG123_VERBOSE, 0, 0.0) == MPG123_OK &&
      mpg123_format_none(mh) == MPG123_OK &&
      mpg123_format(mh, static_cast<long>(s.rate), s.channels == 1 ? MPG123_MONO : MPG123_STEREO,
                    MPG123_ENC_SIGNED_16) == MPG123_OK &&
      mpg123_replace_reader_handle(mh, ReadMemory, SeekMemory, nullptr) == MPG123_OK &&
      mpg123_open_handle(mh, &source) == MPG123_OK;
  if (!ok) result = VQTTS_CODEC_ERROR;
  bool sawFormat = false;
  // Decoding stops once the destination is full, and any remaining source is left undecoded.
  while (result == VQTTS_CODEC_OK && used < h.DestinationLength) {
    size_t done = 0;
    const int status = mpg123_read(mh, h.Destination + used, h.DestinationLength - used, &done);
    // done is added even on NEW_FORMAT, since mpg123_read may report bytes with that status too.
    used += static_cast<std::uint32_t>(done);
    if (status == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      // The stream's actual format must match what StreamOpen agreed to; otherwise the setting of
      // result ends the loop.
      if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK ||
          rate != static_cast<long>(s.rate) || channels != s.channels ||
          encoding != MPG123_ENC_SIGNED_16) {
        result = VQTTS_CODEC_NOT_POSSIBLE;
      }
      sawFormat = true;
      continue;
    }
    if (status == MPG123_OK) continue;
    // DONE means the reader reported the end of the buffer.
    if (status == MPG123_DONE) break;
    // A damaged stream after good frames keeps what was decoded; one with no frame fails.
    if (used == 0) result = sawFormat ? VQTTS_CODEC_ERROR : VQTTS_CODEC_BAD_DATA;
    break;
  }
  // An empty source or one with no decodable frame reaches DONE with nothing written and is
  // reported as bad data.
  if (result == VQTTS_CODEC_OK && used == 0 && !sawFormat) result = VQTTS_CODEC_BAD_DATA;
  mpg123_close(mh);
  mpg123_delete(mh);
  if (result != VQTTS_CODEC_OK) return result;
  // The whole source counts as used even when a full destination stopped the decoding early.
  h.SourceLengthUsed = h.SourceLength;
  h.DestinationLengthUsed = used;
  return VQTTS_CODEC_OK;
}

int StreamConvert(VqttsCodecStream* stream, VqttsStreamHeader* header) {
  if (stream == nullptr || !HeaderUsable(header)) return VQTTS_CODEC_BAD_PARAMETER;
  if ((header->Status & kHeaderPrepared) == 0) return VQTTS_CODEC_UNPREPARED;
  // Zeroed before dispatch, so a failed conversion leaves both counts at 0.
  header->SourceLengthUsed = 0;
  header->DestinationLengthUsed = 0;
  return stream->state.direction == Direction::Encode ? Encode(stream->state, *header)
                                                      : Decode(stream->state, *header);
}

void EndSequence(VqttsCodecStream& stream) {
  // Closing without a flush throws away whatever the encoder still held.
  if (stream.sequence != nullptr) lame_close(stream.sequence);
  stream.sequence = nullptr;
}

// The encoding pieces run in the order START, zero or more middle pieces, END; a single call with
// START | END gives the same bytes as StreamConvert. Flag bits other than these two are ignored.
int StreamConvertPiece(VqttsCodecStream* stream, VqttsStreamHeader* header, std::uint32_t flags) {
  if (stream == nullptr || !HeaderUsable(header)) return VQTTS_CODEC_BAD_PARAMETER;
  if ((header->Status & kHeaderPrepared) == 0) return VQTTS_CODEC_UNPREPARED;
  constexpr std::uint32_t kWhole = VQTTS_CONVERT_START | VQTTS_CONVERT_END;
  if (stream->state.direction == Direction::Decode) {
    // StreamConvert checks the header again and decodes the buffer as one whole piece.
    return (flags & kWhole) == kWhole ? StreamConvert(stream, header) : VQTTS_CODEC_NOT_POSSIBLE;
  }
  header->SourceLengthUsed = 0;
  header->DestinationLengthUsed = 0;
  if ((flags & VQTTS_CONVERT_START) != 0) {
    // A START during an earlier sequence drops that sequence and begins a new one.
    EndSequence(*stream);
    stream->sequence = NewEncoder(stream->state);
    if (stream->sequence == nullptr) return VQTTS_CODEC_ERROR;
  } else if (stream->sequence == nullptr) {
    return VQTTS_CODEC_BAD_PARAMETER;
  }
  const bool last = (flags & VQTTS_CONVERT_END) != 0;
  const int result = EncodeFrames(stream->state, stream->sequence, *header, last);
  // After END or any failure the encoder is gone, so the next piece needs START again.
  if (result != VQTTS_CODEC_OK || last) EndSequence(*stream);
  return result;
}

int StreamClose(VqttsCodecStream* stream) {
  // Closing a stream with a sequence under way discards its unflushed samples.
  if (stream == nullptr) return VQTTS_CODEC_BAD_PARAMETER;
  EndSequence(*stream);
  // This lowers the owner's count, so the owner may be closed once its last stream is.
  --stream->owner->state.openStreams;
  delete stream;
  return VQTTS_CODEC_OK;
}

// The field order follows VqttsCodecDriver: version, details and instance functions, formats, the
// stream functions, then StreamConvertPiece.
constexpr VqttsCodecDriver kDriver = {
    VQTTS_CODEC_INTERFACE_VERSION,
    GetDetails,
    Open,
    Close,
    MaxFormatSize,
    EnumFormat,
    StreamOpen,
    StreamPrepare,
    StreamConvert,
    StreamUnprepare,
    StreamClose,
    StreamConvertPiece,
};

// What a program built for the first interface sees.
constexpr VqttsCodecDriver kDriverVersion1 = {
    VQTTS_CODEC_INTERFACE_VERSION_1,
    GetDetails,
    Open,
    Close,
    MaxFormatSize,
    EnumFormat,
    StreamOpen,
    StreamPrepare,
    StreamConvert,
    StreamUnprepare,
    StreamClose,
    nullptr,
};

}  // namespace

// The tables are static constants: the caller never frees them, and every call with the same
// version returns the same pointer. Any version other than 1 or 2 gets null.
extern "C" __attribute__((visibility("default"))) const VqttsCodecDriver* VqttsCodecDriverEntry(
    std::uint32_t interfaceVersion) {
  if (interfaceVersion == VQTTS_CODEC_INTERFACE_VERSION) return &kDriver;
  return interfaceVersion == VQTTS_CODEC_INTERFACE_VERSION_1 ? &kDriverVersion1 : nullptr;
}
