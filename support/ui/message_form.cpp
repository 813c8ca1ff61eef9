#include "support/ui/message_form.h"

#include <QApplication>

#include "support/ui/centre_on_owner.h"

namespace vqtts {

TMessagefrm::TMessagefrm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setFixedSize(456, 46);
  Panel = new QLabel(this);
  Panel->setGeometry(rect());
  Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel->setAlignment(Qt::AlignCenter);
  Panel->setWordWrap(true);
  QFont font = Panel->font();
  font.setPixelSize(13);
  Panel->setFont(font);
  QPalette palette = Panel->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  Panel->setPalette(palette);
  CloseBtn = new QToolButton(this);
  CloseBtn->setText(QStringLiteral("×"));
  CloseBtn->setAutoRaise(true);
  CloseBtn->setGeometry(width() - 23 - 2, 2, 23, 22);
  connect(CloseBtn, &QToolButton::clicked, this, &TMessagefrm::HideBusy);
}

void TMessagefrm::CentreOnOwner() { vqtts::CentreOnOwner(*this, parentWidget()); }

int TMessagefrm::ShowBusy(const QString& text, bool modal) {
  Panel->setText(text);
  if (modal) {
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    CentreOnOwner();
    return exec();
  }
  if (!isVisible()) {
    CentreOnOwner();
    // Only a message: the keyboard stays where the user had it (the editor while reading).
    m_previousActive = QApplication::activeWindow();
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
  }
  repaint();
  // Let the window appear before the caller's work holds the thread.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return 0;
}

void TMessagefrm::HideBusy() {
  if (!isVisible()) return;
  repaint();
  if (isModal()) {
    reject();
    return;
  }
  hide();
  // Some window systems activate the panel anyway; hiding it then leaves no window active.
  QWidget* active = QApplication::activeWindow();
  if (m_previousActive && m_previousActive != this && (active == nullptr || active == this))
    m_previousActive->activateWindow();
  m_previousActive = nullptr;
}

}  // namespace vqtts
