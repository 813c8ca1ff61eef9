/*
 * Asks for one number in a small dialog sized to the requested field width. InputFloat fills and
 * lays out the form, then runs it modally. OkBtnClick accepts only text that parses to a finite
 * number; for other text it warns and keeps the dialog open. The value is copied to the caller's
 * float only on OK.
 */
#include "support/ui/single_input_form.h"

#include <cmath>

#include "support/ui/centre_on_owner.h"
#include "support/ui/message_box.h"

namespace vqtts {

namespace {

constexpr int kMargin = 8;
constexpr int kOkWidth = 50;

}  // namespace

bool ParseFloatText(const QString& text, double& value) {
  bool ok = false;
  // Surrounding spaces are ignored. Text that does not parse, or parses to infinity or NaN,
  // returns false and leaves value untouched.
  const double parsed = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

TSingleInputfrm::TSingleInputfrm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  InputLabel = new QLabel(this);
  InputEdit = new QLineEdit(this);
  OkBtn = new QPushButton(QStringLiteral("确定"), this);
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &TSingleInputfrm::OkBtnClick);
}

void TSingleInputfrm::OkBtnClick() {
  double value = 0;
  if (!ParseFloatText(InputEdit->text(), value)) {
    ShowMessageBox(this, kFloatInputError, kPromptCaption, TMessageButtons::Ok,
                   QMessageBox::Warning);
    InputEdit->setFocus();
    return;
  }
  m_entered = value;
  accept();
}

int TSingleInputfrm::InputFloat(const QString& caption, const QString& label, int editWidth,
                                int decimals, float& value) {
  // A zero or negative width falls back to 95 px. The form is then 95 + 50 + 24 = 169 px wide,
  // with OK at x 111.
  if (editWidth <= 0) editWidth = 95;
  setWindowTitle(caption);
  InputLabel->setText(label);
  // decimals is clamped to 0..15, so a value of 1.5 with 2 decimals shows "1.50".
  InputEdit->setText(QString::number(static_cast<double>(value), 'f', std::clamp(decimals, 0, 15)));
  const int labelHeight = InputLabel->sizeHint().height();
  const int editHeight = std::max(23, InputEdit->sizeHint().height());
  InputLabel->setGeometry(kMargin, kMargin, editWidth + kOkWidth + kMargin, labelHeight);
  InputEdit->setGeometry(kMargin, kMargin + labelHeight + 4, editWidth, editHeight);
  OkBtn->setGeometry(editWidth + 2 * kMargin, InputEdit->y(), kOkWidth, editHeight);
  setFixedSize(editWidth + kOkWidth + 3 * kMargin, InputEdit->y() + editHeight + kMargin);
  CentreOnOwner(*this, parentWidget());
  InputEdit->selectAll();
  InputEdit->setFocus();
  // Returns 2 when closed without OK, leaving value as it was, and 1 after OK.
  if (exec() != QDialog::Accepted) return 2;
  value = static_cast<float>(m_entered);
  return 1;
}

}  // namespace vqtts
