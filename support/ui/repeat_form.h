#pragma once
// TVQTTSRepeatfrm: the repeat settings (times and spoken prompt). No logic of its own: the caller
// reads TimesEdit and PromptEdit after "确定". The one instance keeps what was last entered.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vqtts {

class TVQTTSRepeatfrm : public QDialog {
  Q_OBJECT

 public:
  explicit TVQTTSRepeatfrm(QWidget* owner = nullptr);

  QLabel* TimesLabel;
  QLineEdit* TimesEdit;
  QLabel* PromptLabel;
  QLineEdit* PromptEdit;
  QPushButton* OkBtn;
};

}  // namespace vqtts
