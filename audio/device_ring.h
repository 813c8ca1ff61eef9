#pragma once
// The bytes, cursor and notification list of one looping device buffer, shared by the backends.
// Not locked itself: its owner holds one mutex around every call, the backend thread that moves
// the cursor included.
//
// Locked regions are handed out from a staging copy, never from the bytes the backend thread is
// reading or writing: a playback lock is copied in at Unlock, a capture lock is copied out at
// Lock, both under the owner's mutex. So a late writer can at worst replay old sound, never tear
// memory under the audio thread.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/device.h"

namespace vqtts {

class TRingCore {
 public:
  explicit TRingCore(std::uint32_t size);

  std::uint32_t Size() const { return static_cast<std::uint32_t>(m_bytes.size()); }
  std::uint32_t Cursor() const { return m_cursor; }
  void SetCursor(std::uint32_t cursor) { m_cursor = cursor % Size(); }

  bool SetNotifications(std::span<const AudioNotify_Struct> notifications);
  // Bytes that must still pass the cursor before the next notification fires; 0 with none.
  std::uint64_t BytesToNextNotification() const;

  // Moves the cursor count bytes, handing each piece of the buffer it passes to visit (in order,
  // wrapping at the end, the same byte again after a whole lap), then sets the event of every
  // notification passed.
  template <class Visit>
  void Advance(std::uint64_t count, Visit&& visit) {
    const std::uint32_t size = Size();
    const std::uint32_t start = m_cursor;
    std::uint64_t left = count;
    std::uint32_t at = start;
    while (left > 0) {
      const std::uint32_t piece =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(left, size - at));
      visit(std::span<std::uint8_t>(m_bytes.data() + at, piece));
      left -= piece;
      at = (at + piece) % size;
    }
    m_cursor = at;
    SignalPassed(start, count);
  }

  // Playback: the regions point into the staging copy; UnlockForWrite copies them in.
  bool LockForWrite(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions);
  bool UnlockForWrite(const AudioRegions_Struct& regions);
  // Capture: the regions hold a copy of the captured bytes, valid until the unlock.
  bool LockForRead(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions);
  bool UnlockForRead(const AudioRegions_Struct& regions);

 private:
  bool MakeRegions(std::uint32_t offset, std::uint32_t length, AudioRegions_Struct& regions);
  bool SameAsLocked(const AudioRegions_Struct& regions) const;
  void SignalPassed(std::uint32_t start, std::uint64_t count);

  std::vector<std::uint8_t> m_bytes;
  std::vector<std::uint8_t> m_staging;
  std::vector<AudioNotify_Struct> m_notifications;
  std::uint32_t m_cursor = 0;
  bool m_locked = false;
  AudioRegions_Struct m_lockedRegions;
};

}  // namespace vqtts
