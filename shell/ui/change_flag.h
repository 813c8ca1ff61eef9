#pragma once
// A bool that tells its owner when its value changes, read and assigned like a plain bool, so
// that every place that marks a document modified or saved is heard without calling anything.

#include <functional>
#include <utility>

namespace vqtts {

class TChangeFlag {
 public:
  // changed runs after each assignment that changes the value.
  explicit TChangeFlag(std::function<void()> changed) : m_changed(std::move(changed)) {}
  TChangeFlag(const TChangeFlag&) = delete;
  TChangeFlag& operator=(const TChangeFlag&) = delete;

  TChangeFlag& operator=(bool value) {
    if (value == m_value) return *this;
    m_value = value;
    if (m_changed) m_changed();
    return *this;
  }
  operator bool() const { return m_value; }

 private:
  bool m_value = false;
  std::function<void()> m_changed;
};

}  // namespace vqtts
