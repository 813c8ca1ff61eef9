#include "support/ui/message_form.h"

#include <QCoreApplication>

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
    CentreOnOwner();
    return exec();
  }
  if (!isVisible()) {
    CentreOnOwner();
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
  if (isModal())
    reject();
  else
    hide();
}

}  // namespace vqtts
