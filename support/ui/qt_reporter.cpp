#include "support/ui/qt_reporter.h"

#include "support/ui/message_box.h"

namespace vqtts {

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

void TQtReporter::ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == MessageKind::Warning) icon = QMessageBox::Warning;
  if (kind == MessageKind::Error) icon = QMessageBox::Critical;
  ShowMessageBox(m_parent, Q(text), Q(caption), TMessageButtons::Ok, icon);
}

bool TQtReporter::Ask(std::string_view text, std::string_view caption) {
  return ShowMessageBox(m_parent, Q(text), Q(caption), TMessageButtons::YesNo,
                        QMessageBox::Question) == TMessageAnswer::Yes;
}

}  // namespace vqtts
