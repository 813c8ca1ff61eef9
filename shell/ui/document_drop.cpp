/*
 * Lets a whole window take dropped documents by filtering every event of the application.
 * DroppedFiles keeps the local files whose lowercase suffix is vqtts, txt or zid. The filter
 * claims drag enter, drag move and drop events on any widget inside the window when that list is
 * non-empty. It then hands the files to the callback on a later turn of the event loop.
 */
#include "shell/ui/document_drop.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace vqtts {

QStringList DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("vqtts") || suffix == QLatin1String("txt") ||
        suffix == QLatin1String("zid"))
      files << path;
  }
  return files;
}

TDocumentDrop::TDocumentDrop(QWidget* window, std::function<void(const QStringList&)> dropped)
    : QObject(window), m_window(window), m_dropped(std::move(dropped)) {
  // Drops on any part of the window reach it, and the editor page's own widgets are seen too.
  window->setAcceptDrops(true);
  qApp->installEventFilter(this);
}

TDocumentDrop::~TDocumentDrop() { qApp->removeEventFilter(this); }

bool TDocumentDrop::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // m_window becomes null once the window is destroyed, and the filter then does nothing.
  if (!m_window || !widget || widget->window() != m_window) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QStringList files = DroppedFiles(drop->mimeData());
  // Declining here lets the widget under the mouse handle drops with no matching files, such as
  // dragged text.
  if (files.isEmpty()) return false;
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop) {
    // The files are copied into the lambda, and the call is dropped if this object is destroyed
    // before the timer fires.
    QTimer::singleShot(0, this, [this, files] {
      if (m_dropped) m_dropped(files);
    });
  }
  return true;
}

}  // namespace vqtts
