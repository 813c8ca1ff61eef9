#pragma once
// TMessagefrm: the borderless busy panel that shows what a long job is doing ("正在打开文件，请稍候
// ......"), shown without blocking or modally.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace vqtts {

class TMessagefrm : public QDialog {
  Q_OBJECT

 public:
  explicit TMessagefrm(QWidget* owner = nullptr);

  // Sets the text. Modal: shows modally and returns the result. Otherwise shows, paints at once
  // and returns 0. Calling it again while shown only changes the text.
  int ShowBusy(const QString& text, bool modal = false);
  // Paints and closes when shown; the window that was active before gets the keyboard back.
  void HideBusy();

  QLabel* Panel;
  QToolButton* CloseBtn;

 private:
  void CentreOnOwner();

  QPointer<QWidget> m_previousActive;
};

}  // namespace vqtts
