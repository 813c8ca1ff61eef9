/*
 * Moves a widget so its centre sits on the centre of the owner's window when that window is
 * visible, else on the primary screen's available area.
 */
#include "support/ui/centre_on_owner.h"

#include <QGuiApplication>
#include <QScreen>

namespace vqtts {

void CentreOnOwner(QWidget& widget, const QWidget* owner) {
  const QWidget* window = owner != nullptr ? owner->window() : nullptr;
  // A null owner, a hidden window or no primary screen leaves the area invalid, and then the
  // widget is not moved.
  QRect area = window != nullptr && window->isVisible() ? window->frameGeometry() : QRect();
  if (!area.isValid()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  }
  if (area.isValid()) widget.move(area.center() - QPoint(widget.width() / 2, widget.height() / 2));
}

}  // namespace vqtts
