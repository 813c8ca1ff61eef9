/*
 * Builds a fixed-size notice dialog saying the speech voices are missing, with a bold title, three
 * lines of explanation laid out by hand and a default OK button that accepts it.
 */
#include "support/ui/error_prompt_form.h"

namespace vqtts {

// The flags ask for a title bar alone, with no close button, so OK is the way out; Escape still
// rejects, as in any QDialog.
TTTSErrorPromptfrm::TTTSErrorPromptfrm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("提示"));
  setFixedSize(328, 163);
  Label1 = new QLabel(QStringLiteral("语音库缺失"), this);
  QFont title = Label1->font();
  title.setPixelSize(16);
  title.setBold(true);
  Label1->setFont(title);
  QPalette maroon = Label1->palette();
  maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
  Label1->setPalette(maroon);
  Label1->setGeometry(12, 10, 304, 24);

  const QString lines[3] = {QStringLiteral("本软件需要安装NEOSpeech所提供的真"),
                            QStringLiteral("人语音库支持。 分别为美语男声Paul和美语"),
                            QStringLiteral("女声Kate,中文男声Liang,中文女声Lily。")};
  for (int i = 0; i < 3; ++i) {
    Lines[i] = new QLabel(lines[i], this);
    QFont font = Lines[i]->font();
    font.setPixelSize(16);
    Lines[i]->setFont(font);
    QPalette blue = Lines[i]->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Lines[i]->setPalette(blue);
    // The lines start at y 42 and sit 24 px apart (42, 66, 90), each 22 px high, so the last ends
    // at 112, above the button at 128.
    Lines[i]->setGeometry(12, 42 + 24 * i, 312, 22);
  }
  OkBtn = new QPushButton(QStringLiteral("确定"), this);
  OkBtn->setGeometry(126, 128, 75, 25);
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vqtts
