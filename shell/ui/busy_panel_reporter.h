#pragma once
// While a long command shows the busy panel, what the core tells the user comes after the panel
// has gone, so that no message sits under it. GUI thread only.

#include <QCoreApplication>
#include <QThread>

#include "Common/reporter.h"
#include "support/ui/message_form.h"

namespace vqtts {

// Questions and messages of worker threads pass straight on.
class TBusyPanelReporter final : public TReporter {
 public:
  explicit TBusyPanelReporter(TMessagefrm* busy) : m_busy(busy), m_inner(&Reporter()) {
    SetReporter(this);
  }
  ~TBusyPanelReporter() override {
    SetReporter(m_inner);
    m_busy->HideBusy();
  }
  TBusyPanelReporter(const TBusyPanelReporter&) = delete;
  TBusyPanelReporter& operator=(const TBusyPanelReporter&) = delete;

  void ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) m_busy->HideBusy();
    m_inner->ShowMessage(text, caption, kind);
  }
  bool Ask(std::string_view text, std::string_view caption) override {
    return m_inner->Ask(text, caption);
  }

 private:
  TMessagefrm* m_busy;
  TReporter* m_inner;
};

}  // namespace vqtts
