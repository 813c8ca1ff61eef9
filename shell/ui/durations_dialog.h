#pragma once
// The "时长" window: how long the exported recording of the script runs, and where each of its
// sections starts and how long it lasts, with a button that copies the table as text (for an
// answer sheet). GUI thread only.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "audio/export_duration.h"

namespace vqtts {

class TDurationsfrm final : public QDialog {
  Q_OBJECT

 public:
  explicit TDurationsfrm(QWidget* parent);
  void Show(const _ExportDuration_Struct& duration);
  // The table as lines of text: "总时长 …", then "序号  开始  时长  段落" rows.
  QString Text() const;

  QLabel* TotalLabel;
  QTableWidget* SectionTable;
  QPushButton* CopyBtn;
  QPushButton* CloseBtn;
};

}  // namespace vqtts
