/*
 * A mutex-guarded deque: each method holds m_lock for its whole body, so producers and the
 * consumer may run on different threads.
 */
#include "update/msg_notify.h"

namespace vqtts {

void TMsgNotify::Push(std::string name, std::string text, std::unique_ptr<TMyClassInfor> object) {
  std::lock_guard lock(m_lock);
  m_items.push_back({std::move(name), std::move(text), std::move(object)});
}

std::optional<NotifyMessage_Struct> TMsgNotify::Pop() {
  std::lock_guard lock(m_lock);
  if (m_items.empty()) return std::nullopt;
  // Moving the front out hands ownership of any attached object to the caller before the slot is
  // removed.
  NotifyMessage_Struct message = std::move(m_items.front());
  m_items.pop_front();
  return message;
}

int TMsgNotify::Count() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_items.size());
}

void TMsgNotify::Clear() {
  std::lock_guard lock(m_lock);
  m_items.clear();
}

}  // namespace vqtts
