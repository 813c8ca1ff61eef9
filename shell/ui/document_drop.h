#pragma once
// Files dropped anywhere on a window, its editor page included: documents (".vqtts"), old text
// scripts (".txt") and packages (".zid") are taken by the window instead of the widget under the
// mouse; other drops (text dragged into the editor) go on as before. GUI thread only.

#include <functional>

#include <QObject>
#include <QPointer>
#include <QStringList>

class QMimeData;
class QWidget;

namespace vqtts {

// The local files of data with one of the extensions the window opens, in their order.
QStringList DroppedFiles(const QMimeData* data);

class TDocumentDrop : public QObject {
  Q_OBJECT

 public:
  // dropped runs after the drop has ended (the dragging program is not kept waiting by the
  // questions that opening asks).
  TDocumentDrop(QWidget* window, std::function<void(const QStringList& files)> dropped);
  ~TDocumentDrop() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_window;
  std::function<void(const QStringList&)> m_dropped;
};

}  // namespace vqtts
