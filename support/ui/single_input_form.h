#pragma once
// TSingleInputfrm: asks for one floating-point number ("声音增幅", "留白输入").

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vqtts {

inline const QString kFloatInputError = QStringLiteral("浮点数输入有误");

class TSingleInputfrm : public QDialog {
  Q_OBJECT

 public:
  explicit TSingleInputfrm(QWidget* owner = nullptr);

  // Shows the value with the given decimals in an edit editWidth pixels wide (0 means 95) and
  // waits. 1 when confirmed with a valid number (value takes it), 2 when closed otherwise (value
  // unchanged). "确定" with text that is not a number says "浮点数输入有误" and stays open.
  int InputFloat(const QString& caption, const QString& label, int editWidth, int decimals,
                 float& value);

  QLabel* InputLabel;
  QLineEdit* InputEdit;
  QPushButton* OkBtn;

 private:
  void OkBtnClick();
  double m_entered = 0;
};

// The number a text holds, as the dialog reads it: blanks around it allowed, '.' as the decimal
// point, no infinities or NaN.
bool ParseFloatText(const QString& text, double& value);

}  // namespace vqtts
