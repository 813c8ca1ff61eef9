#pragma once
// Helpers for the sound tests: a reporter that keeps its messages, waiting for a condition, a
// recorder of what a null ring plays, and PCM whose every byte differs from its neighbours.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Common/reporter.h"
#include "audio/audio_compress.h"
#include "audio/codec_registry.h"

namespace vqtts::test {

// Keeps every message (from any thread) and installs itself for its lifetime.
class TKeptMessages final : public TReporter {
 public:
  TKeptMessages() { SetReporter(this); }
  ~TKeptMessages() override { SetReporter(nullptr); }

  void ShowMessage(std::string_view text, std::string_view, MessageKind) override {
    std::lock_guard lock(m_mutex);
    m_texts.emplace_back(text);
  }
  bool Ask(std::string_view, std::string_view) override { return false; }

  std::vector<std::string> Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

// Polls (sleeping, no event loop) until done() holds or the time is up; returns done().
template <class Done>
bool SleepUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Collects what a null ring plays, through NullAudioOptions_Struct::PlayTap.
class TPlayLog {
 public:
  void Append(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  }
  std::vector<std::uint8_t> Bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
  }
  std::size_t Size() const {
    std::lock_guard lock(m_mutex);
    return m_bytes.size();
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_bytes.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::uint8_t> m_bytes;
};

// Bytes whose value depends on the offset, never zero, so a shifted or stale piece shows.
inline std::vector<std::uint8_t> PatternPcm(std::size_t size, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761U + 12345U;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525U + 1013904223U;
    bytes[i] = static_cast<std::uint8_t>((state >> 24) | 1U);
  }
  return bytes;
}

// Codec registries: only the driver just built, or nothing at all.
inline CodecLocations_Struct BuiltCodec() {
  CodecLocations_Struct locations;
  locations.LocalDriver = std::string(VQTTS_PROGRAM_DIR) + "/l3codecp.acm";
  return locations;
}
inline CodecLocations_Struct NoCodec() { return {}; }

// A 440 Hz tone of the given length in bytes of system-format PCM.
inline std::vector<std::uint8_t> TonePcm(std::size_t bytes) {
  std::vector<std::uint8_t> pcm(bytes - bytes % 2);
  for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
    const auto value =
        static_cast<std::int16_t>(10000 * std::sin(2 * 3.14159265 * 440 * i / 22050.0));
    pcm[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
    pcm[2 * i + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  }
  return pcm;
}

// MP3 frames of some PCM, made with the built driver.
inline std::vector<std::uint8_t> EncodeMp3(std::span<const std::uint8_t> pcm) {
  audiocompress codec(BuiltCodec());
  std::vector<std::uint8_t> mp3(pcm.size());
  if (codec.OpenEncoder() != 0) return {};
  const int produced = codec.Encode(pcm, mp3);
  mp3.resize(produced < 0 ? 0 : static_cast<std::size_t>(produced));
  return mp3;
}

}  // namespace vqtts::test
