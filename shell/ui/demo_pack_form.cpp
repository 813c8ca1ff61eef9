/*
 * Builds a fixed-size dialog with absolute geometry: a label and a 0 to 100 bar for the whole pack
 * above a label and a bar for the current file, with every update left to the caller.
 */
#include "shell/ui/demo_pack_form.h"

namespace vqtts {

TDemoPackUpdatefrm::TDemoPackUpdatefrm(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("样卷库升级"));
  setFixedSize(249, 104);
  FileLabel = new QLabel(QStringLiteral("总进度"), this);
  FileLabel->setGeometry(12, 6, 225, 18);
  FileProgress = new QProgressBar(this);
  FileProgress->setGeometry(12, 26, 225, 20);
  FileProgress->setRange(0, 100);
  CompressLabel = new QLabel(QStringLiteral("分进度"), this);
  CompressLabel->setGeometry(12, 54, 225, 18);
  CompressProgress = new QProgressBar(this);
  CompressProgress->setGeometry(12, 74, 225, 20);
  CompressProgress->setRange(0, 100);
}

}  // namespace vqtts
