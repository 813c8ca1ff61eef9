/*
 * Turns core reports into message boxes on the GUI thread, converting the UTF-8 views to QStrings.
 * Calls from other threads are handed to the application object: a message is queued without
 * waiting, and a question blocks until the user answers.
 */
#include "support/ui/qt_reporter.h"

#include <QCoreApplication>
#include <QThread>

#include "support/ui/message_box.h"

namespace vqtts {

namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // With no application object yet, any thread counts as the GUI thread and the box is shown
  // directly.
  return app == nullptr || QThread::currentThread() == app->thread();
}

}  // namespace

void TQtReporter::ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == MessageKind::Warning) icon = QMessageBox::Warning;
  if (kind == MessageKind::Error) icon = QMessageBox::Critical;
  const QString message = Q(text);
  const QString title = Q(caption);
  if (!OnGuiThread()) {
    // The worker goes on; the box comes up on the user-interface thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, message, title, icon] {
          ShowMessageBox(m_parent, message, title, TMessageButtons::Ok, icon);
        },
        Qt::QueuedConnection);
    return;
  }
  ShowMessageBox(m_parent, message, title, TMessageButtons::Ok, icon);
}

bool TQtReporter::Ask(std::string_view text, std::string_view caption) {
  const QString question = Q(text);
  const QString title = Q(caption);
  bool yes = false;
  // Capturing locals by reference holds up because the off-thread call blocks until the lambda has
  // run.
  auto ask = [this, &question, &title, &yes] {
    yes = ShowMessageBox(m_parent, question, title, TMessageButtons::YesNo,
                         QMessageBox::Question) == TMessageAnswer::Yes;
  };
  if (OnGuiThread())
    ask();
  else
    QMetaObject::invokeMethod(QCoreApplication::instance(), ask, Qt::BlockingQueuedConnection);
  return yes;
}

}  // namespace vqtts
