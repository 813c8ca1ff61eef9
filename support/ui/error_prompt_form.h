#pragma once
// TTTSErrorPromptfrm: tells the user that the speech voices are missing.

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace vqtts {

class TTTSErrorPromptfrm : public QDialog {
  Q_OBJECT

 public:
  explicit TTTSErrorPromptfrm(QWidget* owner = nullptr);

  QLabel* Label1;
  QLabel* Lines[3];
  QPushButton* OkBtn;
};

}  // namespace vqtts
