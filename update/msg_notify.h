#pragma once
// A locked first-in-first-out queue of (name, text, object) messages between the update
// controller and the client thread. An attached object changes owner with its message.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Common/object_list.h"

namespace vqtts {

struct NotifyMessage_Struct {
  std::string Name;
  std::string Text;
  std::unique_ptr<TMyClassInfor> Object;  // none for most messages
};

class TMsgNotify {
 public:
  void Push(std::string name, std::string text = {},
            std::unique_ptr<TMyClassInfor> object = nullptr);
  // The oldest message, or none.
  std::optional<NotifyMessage_Struct> Pop();
  int Count() const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::deque<NotifyMessage_Struct> m_items;
};

}  // namespace vqtts
