/*
 * Implements the TRingCore operations that sit outside the header. SetNotifications is all or
 * nothing. Distances to notifications are counted forward around the ring from the cursor. Locks
 * hand out two spans of the staging copy, the second covering any wrap, and only one lock may be
 * outstanding; its unlock must return exactly those spans.
 */
#include "audio/device_ring.h"

#include <algorithm>
#include <cstring>

namespace vqtts {

TRingCore::TRingCore(std::uint32_t size) : m_bytes(size, 0), m_staging(size, 0) {}

bool TRingCore::SetNotifications(std::span<const AudioNotify_Struct> notifications) {
  for (const AudioNotify_Struct& notification : notifications) {
    // A single invalid entry rejects the whole list and keeps the previous one.
    if (notification.Offset >= Size() || notification.Event == nullptr) return false;
  }
  m_notifications.assign(notifications.begin(), notifications.end());
  return true;
}

std::uint64_t TRingCore::BytesToNextNotification() const {
  const std::uint32_t size = Size();
  std::uint64_t nearest = 0;
  for (const AudioNotify_Struct& notification : m_notifications) {
    // The byte at the offset has passed once the cursor is one beyond it.
    const std::uint64_t distance = (notification.Offset + size - m_cursor) % size + 1;
    if (nearest == 0 || distance < nearest) nearest = distance;
  }
  return nearest;
}

void TRingCore::SignalPassed(std::uint32_t start, std::uint64_t count) {
  if (count == 0) return;
  const std::uint32_t size = Size();
  for (const AudioNotify_Struct& notification : m_notifications) {
    // Starting at 990 and passing 16 bytes, offset 5 lies 15 ahead, which is less than 16, so its
    // event is set. A count of a whole lap or more sets every event.
    const std::uint64_t distance = (notification.Offset + size - start) % size;
    if (distance < count) notification.Event->Set();
  }
}

bool TRingCore::MakeRegions(std::uint32_t offset, std::uint32_t length,
                            AudioRegions_Struct& regions) {
  const std::uint32_t size = Size();
  if (m_locked || offset >= size || length == 0 || length > size) return false;
  // In a 1000-byte ring, offset 900 with length 300 gives First = 100 bytes at 900 and Second =
  // 200 bytes at 0.
  const std::uint32_t first = std::min(length, size - offset);
  regions.First = std::span<std::uint8_t>(m_staging.data() + offset, first);
  regions.Second = std::span<std::uint8_t>(m_staging.data(), length - first);
  m_locked = true;
  m_lockedRegions = regions;
  return true;
}

bool TRingCore::SameAsLocked(const AudioRegions_Struct& regions) const {
  // Regions are matched by First's start and both sizes; Second always begins at the staging
  // start.
  return m_locked && regions.First.data() == m_lockedRegions.First.data() &&
         regions.First.size() == m_lockedRegions.First.size() &&
         regions.Second.size() == m_lockedRegions.Second.size();
}

bool TRingCore::LockForWrite(std::uint32_t offset, std::uint32_t length,
                             AudioRegions_Struct& regions) {
  return MakeRegions(offset, length, regions);
}

bool TRingCore::UnlockForWrite(const AudioRegions_Struct& regions) {
  if (!SameAsLocked(regions)) return false;
  for (const std::span<std::uint8_t>& piece : {regions.First, regions.Second}) {
    if (piece.empty()) continue;
    const auto offset = static_cast<std::size_t>(piece.data() - m_staging.data());
    std::memcpy(m_bytes.data() + offset, piece.data(), piece.size());
  }
  m_locked = false;
  return true;
}

bool TRingCore::LockForRead(std::uint32_t offset, std::uint32_t length,
                            AudioRegions_Struct& regions) {
  if (!MakeRegions(offset, length, regions)) return false;
  for (const std::span<std::uint8_t>& piece : {regions.First, regions.Second}) {
    if (piece.empty()) continue;
    const auto at = static_cast<std::size_t>(piece.data() - m_staging.data());
    std::memcpy(piece.data(), m_bytes.data() + at, piece.size());
  }
  return true;
}

bool TRingCore::UnlockForRead(const AudioRegions_Struct& regions) {
  if (!SameAsLocked(regions)) return false;
  m_locked = false;
  return true;
}

}  // namespace vqtts
