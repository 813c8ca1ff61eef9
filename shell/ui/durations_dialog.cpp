/*
 * Shows an export's total length and a per-section table, and copies the same content to the
 * clipboard. Show fills the label and table from an _ExportDuration_Struct, and Text reads them
 * back from the widgets, so the copied text always matches what is on screen. Calling Show again
 * replaces the earlier rows. Before any Show, Text yields only the empty label line.
 */
#include "shell/ui/durations_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace vqtts {
namespace {

// Every sample count shown goes through DurationText, so the table and the total use one format.
QString Time(std::uint64_t samples) { return QString::fromStdString(DurationText(samples)); }

}  // namespace

TDurationsfrm::TDurationsfrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Durationsfrm"));
  setWindowTitle(QStringLiteral("时长"));
  resize(560, 360);
  auto* layout = new QVBoxLayout(this);
  TotalLabel = new QLabel(this);
  TotalLabel->setObjectName(QStringLiteral("TotalLabel"));
  TotalLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(TotalLabel);
  // The four header columns follow the order of the cells Show builds: number, start, length,
  // title.
  SectionTable = new QTableWidget(0, 4, this);
  SectionTable->setObjectName(QStringLiteral("SectionTable"));
  SectionTable->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("开始"),
                                           QStringLiteral("时长"), QStringLiteral("段落")});
  SectionTable->verticalHeader()->hide();
  SectionTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SectionTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  SectionTable->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(SectionTable, 1);
  auto* note = new QLabel(
      QStringLiteral("段落从标题、试题或 5 秒以上的停顿处开始；时间与导出的音频文件一致，"
                     "末段含结尾的半秒静音。"),
      this);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  CopyBtn = new QPushButton(QStringLiteral("复制"), this);
  CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
  CloseBtn = new QPushButton(QStringLiteral("关闭"), this);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  CloseBtn->setDefault(true);
  buttons->addWidget(CopyBtn);
  buttons->addWidget(CloseBtn);
  layout->addLayout(buttons);
  connect(CopyBtn, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(Text()); });
  // Close accepts the dialog; there is no separate reject button.
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TDurationsfrm::Show(const _ExportDuration_Struct& duration) {
  // The seconds figure is samples divided by 22050, shown with three decimals, e.g. 33075 samples
  // gives 1.500.
  TotalLabel->setText(QStringLiteral("总时长：%1（%2 秒）")
                          .arg(Time(duration.TotalSamples))
                          .arg(static_cast<double>(duration.TotalSamples) / 22050.0, 0, 'f', 3));
  // Setting the row count to the section count drops rows left from an earlier Show before the
  // cells are refilled.
  SectionTable->setRowCount(static_cast<int>(duration.Sections.size()));
  int row = 0;
  for (const _ExportSection_Struct& section : duration.Sections) {
    // Rows are numbered from 1 in the order of duration.Sections.
    const QStringList cells{QString::number(row + 1), Time(section.Start), Time(section.Samples),
                            QString::fromStdString(section.Title)};
    for (int column = 0; column < cells.size(); ++column) {
      SectionTable->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    ++row;
  }
  // Columns are sized to their new contents, and the last column is then stretched again to fill
  // the remaining width.
  SectionTable->resizeColumnsToContents();
  SectionTable->horizontalHeader()->setStretchLastSection(true);
}

QString TDurationsfrm::Text() const {
  QStringList lines{TotalLabel->text()};
  for (int row = 0; row < SectionTable->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < SectionTable->columnCount(); ++column) {
      // item() is non-null here only because Show sets every cell of each row it creates.
      cells << SectionTable->item(row, column)->text();
    }
    lines << cells.join(QStringLiteral("\t"));
  }
  // Lines are joined with newlines, and one more newline follows the last.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace vqtts
