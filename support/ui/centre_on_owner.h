#pragma once
// Where the small windows appear: in the middle of their owner's window when it is shown, else
// in the middle of the screen.

#include <QWidget>

namespace vqtts {

// owner may be null or any widget of the owning window.
void CentreOnOwner(QWidget& widget, const QWidget* owner);

}  // namespace vqtts
