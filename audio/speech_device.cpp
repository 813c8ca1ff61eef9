#include "audio/speech_device.h"

#include <algorithm>
#include <cstring>

#include "audio/device_null.h"

namespace vqtts {
namespace {

// Two seconds of ring: the engine looks at the cursor every few milliseconds and keeps a
// fraction of a second queued, so the cursor never laps unseen.
constexpr std::uint32_t kRingMs = 2000;
// When the speech ran dry, new audio starts this far after the cursor, so that it is not late.
constexpr std::uint32_t kRestartMs = 10;

DeviceFormat_Struct DeviceFormatOf(const PcmFormat_Struct& format) {
  DeviceFormat_Struct device;
  device.Channels = format.Channels;
  device.SamplesPerSec = format.SamplesPerSec;
  device.BitsPerSample = format.BitsPerSample;
  return device;
}

// Zeroes length bytes of the ring from offset (wrapping).
void Clear(TPlayRing& ring, std::uint32_t offset, std::uint32_t length) {
  AudioRegions_Struct regions;
  if (length == 0 || !ring.Lock(offset, length, regions)) return;
  std::memset(regions.First.data(), 0, regions.First.size());
  if (!regions.Second.empty()) std::memset(regions.Second.data(), 0, regions.Second.size());
  ring.Unlock(regions);
}

}  // namespace

TSpeechRingDevice::TSpeechRingDevice(std::unique_ptr<TOutputDevice> output,
                                     std::unique_ptr<TAudioBackend> backend)
    : m_backend(std::move(backend)), m_output(std::move(output)) {}

TSpeechRingDevice::~TSpeechRingDevice() {
  Close();
  m_output.reset();
}

bool TSpeechRingDevice::SetFormat(const PcmFormat_Struct& format) {
  if (format.FormatTag != 1 || format.Channels != 1 || format.BitsPerSample != 16 ||
      format.SamplesPerSec == 0) {
    return false;
  }
  if (!m_output->SupportsFormat(DeviceFormatOf(format))) return false;
  m_format = format;
  return true;
}

bool TSpeechRingDevice::Open() {
  Close();
  m_ringFrames = m_format.SamplesPerSec * kRingMs / 1000;
  m_ring = m_output->CreateRing(DeviceFormatOf(m_format), m_ringFrames * 2);
  if (!m_ring) return false;
  m_cursor = 0;
  m_cursorFrames = 0;
  m_ringWritten = 0;
  m_written = 0;
  m_skipped = 0;
  m_played = 0;
  // Data arrives before the cursor reaches it: the ring is silent until then.
  m_ring->SetPlayCursor(0);
  if (!m_ring->Play()) {
    m_ring.reset();
    return false;
  }
  return true;
}

void TSpeechRingDevice::CatchUp() {
  std::uint32_t cursor = 0;
  if (!m_ring || !m_ring->GetPlayCursor(cursor)) return;
  const std::uint32_t size = m_ringFrames * 2;
  const std::uint32_t moved = (cursor + size - m_cursor) % size;
  if (moved == 0) return;
  // What has been played is cleared, so that a lap of the ring never plays it again.
  Clear(*m_ring, m_cursor, moved);
  m_cursor = cursor;
  m_cursorFrames += moved / 2;
}

std::size_t TSpeechRingDevice::Write(std::span<const std::int16_t> frames) {
  if (!m_ring || frames.empty()) return 0;
  CatchUp();
  if (m_cursorFrames > m_ringWritten) {
    // The speech ran dry and the ring played silence: go on just after the cursor.
    const std::int64_t skip =
        m_cursorFrames - m_ringWritten + m_format.SamplesPerSec * kRestartMs / 1000;
    m_ringWritten += skip;
    m_skipped += skip;
  }
  const std::int64_t queued = m_ringWritten - m_cursorFrames;
  const std::int64_t room = static_cast<std::int64_t>(m_ringFrames) - queued - 1;
  const std::size_t count = static_cast<std::size_t>(
      std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(frames.size())));
  if (count == 0) return 0;
  AudioRegions_Struct regions;
  const std::uint32_t offset = static_cast<std::uint32_t>(m_ringWritten % m_ringFrames) * 2;
  if (!m_ring->Lock(offset, static_cast<std::uint32_t>(count * 2), regions)) return 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(frames.data());
  std::memcpy(regions.First.data(), bytes, regions.First.size());
  if (!regions.Second.empty())
    std::memcpy(regions.Second.data(), bytes + regions.First.size(), regions.Second.size());
  m_ring->Unlock(regions);
  m_ringWritten += static_cast<std::int64_t>(count);
  m_written += static_cast<std::int64_t>(count);
  return count;
}

std::int64_t TSpeechRingDevice::PlayedFrames() {
  CatchUp();
  // Inside skipped silence the cursor is behind the audio already played: never go back.
  m_played = std::max(m_played, std::min(m_cursorFrames - m_skipped, m_written));
  return m_played;
}

void TSpeechRingDevice::Close() {
  if (!m_ring) return;
  m_ring->Stop();
  m_ring.reset();
}

std::unique_ptr<TSpeechAudioDevice> OpenSpeechDevice() {
  std::unique_ptr<TAudioBackend> backend = ChooseAudioBackend();
  if (!backend || !backend->Ready()) return nullptr;
  std::unique_ptr<TOutputDevice> output = backend->OpenOutput();
  if (!output) return nullptr;
  return std::make_unique<TSpeechRingDevice>(std::move(output), std::move(backend));
}

std::unique_ptr<TSpeechAudioDevice> OpenSilentSpeechDevice() {
  auto backend = std::make_unique<TNullAudioBackend>();
  std::unique_ptr<TOutputDevice> output = backend->OpenOutput();
  if (!output) return nullptr;
  return std::make_unique<TSpeechRingDevice>(std::move(output), std::move(backend));
}

}  // namespace vqtts
