#include "speech/headless_read_aloud.h"

namespace vqtts {

void TTimerCountDown::ShowCountDown(float /*opacity*/, double seconds) {
  HideCountDown();
  m_seconds = seconds > 0 ? seconds : 0;
  m_timer = m_loop.PostDelayed(static_cast<int>(m_seconds * 1000), [this] {
    m_timer = 0;
    // A copy: the completion may set a new one.
    const std::function<void()> completion = m_completion;
    if (completion) completion();
  });
}

void TTimerCountDown::HideCountDown() {
  if (m_timer != 0) m_loop.Cancel(m_timer);
  m_timer = 0;
}

}  // namespace vqtts
