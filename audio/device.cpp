/*
 * Implements the auto-reset event used for position signals, the conversion from attenuation to a
 * linear gain factor and the backend note.
 */
#include "audio/device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vqtts {

void TAudioEvent::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_set = true;
  }
  // Notifying only one waiter matches the auto-reset rule: one Wait consumes the signal.
  m_wake.notify_one();
}

void TAudioEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_set = false;
}

void TAudioEvent::Quit() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
}

bool TAudioEvent::Wait() {
  std::unique_lock lock(m_mutex);
  m_wake.wait(lock, [this] { return m_set || m_quit; });
  if (m_quit) return false;
  m_set = false;
  return true;
}

float GainOfVolume(std::int32_t hundredthsOfDb) {
  const std::int32_t volume = std::clamp<std::int32_t>(hundredthsOfDb, -10000, 0);
  // Returns exact silence, not 10^-5. Otherwise -2000 gives 0.1 and -6000 gives 0.001.
  if (volume == -10000) return 0.0F;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

void NoteAudioBackend(std::string_view text) {
  std::fprintf(stderr, "vqtts: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace vqtts
