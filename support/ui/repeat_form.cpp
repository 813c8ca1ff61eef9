/*
 * Lays out the fixed-size repeat dialog. It has a times field that starts at "1" and an empty
 * prompt field, each the buddy of its label, plus a default OK button that accepts. The dialog
 * reads and checks nothing itself.
 */
#include "support/ui/repeat_form.h"

namespace vqtts {

TVQTTSRepeatfrm::TVQTTSRepeatfrm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setWindowTitle(QStringLiteral("重复设置"));
  setFixedSize(279, 87);
  TimesLabel = new QLabel(QStringLiteral("次数"), this);
  TimesLabel->setGeometry(8, 6, 40, 18);
  TimesEdit = new QLineEdit(QStringLiteral("1"), this);
  TimesEdit->setGeometry(8, 26, 25, 23);
  PromptLabel = new QLabel(QStringLiteral("提示"), this);
  PromptLabel->setGeometry(41, 6, 60, 18);
  PromptEdit = new QLineEdit(this);
  PromptEdit->setGeometry(41, 26, 230, 23);
  TimesLabel->setBuddy(TimesEdit);
  PromptLabel->setBuddy(PromptEdit);
  OkBtn = new QPushButton(QStringLiteral("确定"), this);
  OkBtn->setGeometry(196, 56, 75, 25);
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vqtts
