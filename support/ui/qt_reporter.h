#pragma once
// The desktop program's reporter: core messages and questions become message boxes. Callable from
// any thread (the sound engine's workers report through it): a message from another thread is
// shown later on the user-interface thread, a question waits for its answer there.

#include <QPointer>
#include <QWidget>

#include "Common/reporter.h"

namespace vqtts {

class TQtReporter final : public TReporter {
 public:
  // Boxes are centred on parent while it exists.
  explicit TQtReporter(QWidget* parent = nullptr) : m_parent(parent) {}
  void SetParent(QWidget* parent) { m_parent = parent; }
  void ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override;
  bool Ask(std::string_view text, std::string_view caption) override;

 private:
  QPointer<QWidget> m_parent;
};

}  // namespace vqtts
