#pragma once
// TDemoPackUpdatefrm: the progress window shown while the sample pack is unpacked. No logic of
// its own; the main window drives it.

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace vqtts {

class TDemoPackUpdatefrm : public QWidget {
  Q_OBJECT

 public:
  explicit TDemoPackUpdatefrm(QWidget* owner = nullptr);

  QLabel* FileLabel;
  QProgressBar* FileProgress;  // the whole pack
  QLabel* CompressLabel;
  QProgressBar* CompressProgress;  // the file being unpacked
};

}  // namespace vqtts
