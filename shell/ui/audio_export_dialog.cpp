/*
 * Asks where to export the audio and whether to write a timed script beside it, and keeps that
 * choice in an INI options file. Under a file dialog hook only the file name is asked. Otherwise
 * Qt's non-native save dialog gets an extra row below its grid, holding a check box and a format
 * list built from kChoices. The chosen format is stored as its extension text and read back
 * through ParseTimedScriptFormat. An empty options path saves nothing and loads None.
 */
#include "shell/ui/audio_export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSettings>

#include "support/ui/message_box.h"

namespace vqtts {
namespace {

const QString kAudioFilter = QStringLiteral("*.wav|*.wav|*.mp3|*.mp3");
const QString kChoiceKey = QStringLiteral("Export/TimedScript");

struct Choice {
  TimedScriptFormat Format;
  const char* Caption;
};
// The combo box index maps straight to kChoices, so a caption and its format must stay paired in
// this order.
const Choice kChoices[] = {
    {TimedScriptFormat::Srt, "SRT 字幕（视频播放器）"},
    {TimedScriptFormat::WebVtt, "WebVTT 字幕（网页播放器）"},
    {TimedScriptFormat::Lrc, "LRC 歌词（音乐播放器）"},
};

}  // namespace

QString AskAudioExportTarget(QWidget* parent, const QString& preset, TimedScriptFormat& format) {
  const QString caption = QStringLiteral("音频导出");
  if (FileDialogHooked()) {
    return AskSaveFileName(parent, caption, preset, QtFileFilter(kAudioFilter),
                           QStringLiteral("wav"));
  }
  // Qt's own dialog, which takes a row of our own under its file name.
  QFileDialog dialog(parent, caption, preset, QtFileFilter(kAudioFilter));
  // The non-native dialog is needed because the extra row goes into the dialog's own grid layout.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  if (!preset.isEmpty()) dialog.selectFile(preset);

  auto* row = new QWidget(&dialog);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 4, 0, 0);
  auto* check = new QCheckBox(QStringLiteral("同时写出带时间的听力原文："), row);
  check->setObjectName(QStringLiteral("TimedScriptCheck"));
  check->setToolTip(
      QStringLiteral("在音频文件旁写出同名的字幕文件，列出每段语音的开始和结束时间，"
                     "供播放器同步显示原文、标注答题卡或剪辑练习片段。"));
  auto* formats = new QComboBox(row);
  formats->setObjectName(QStringLiteral("TimedScriptFormat"));
  for (const Choice& choice : kChoices) formats->addItem(QString::fromUtf8(choice.Caption));
  rowLayout->addWidget(check);
  rowLayout->addWidget(formats, 1);
  // The incoming format sets the row. None leaves the box unchecked and the list on its first
  // entry; any other format checks the box and selects its entry.
  check->setChecked(format != TimedScriptFormat::None);
  for (int i = 0; i < static_cast<int>(std::size(kChoices)); ++i) {
    if (kChoices[i].Format == format) formats->setCurrentIndex(i);
  }
  formats->setEnabled(check->isChecked());
  // The list follows the check box, so it is disabled whenever no script will be written.
  QObject::connect(check, &QCheckBox::toggled, formats, &QWidget::setEnabled);
  // The row spans every column under the last grid row; if the layout is not a grid, the row is
  // never shown.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
  }

  // On cancel, format keeps the value it came in with.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  // currentIndex cannot be -1 here, because the list is always filled from kChoices.
  format = check->isChecked() ? kChoices[formats->currentIndex()].Format : TimedScriptFormat::None;
  return dialog.selectedFiles().constFirst();
}

TimedScriptFormat LoadTimedScriptChoice(const QString& optionsFile) {
  if (optionsFile.isEmpty()) return TimedScriptFormat::None;
  const QSettings options(optionsFile, QSettings::IniFormat);
  // A missing or unrecognised value gives None.
  return ParseTimedScriptFormat(options.value(kChoiceKey).toString().toStdString())
      .value_or(TimedScriptFormat::None);
}

void SaveTimedScriptChoice(const QString& optionsFile, TimedScriptFormat format) {
  if (optionsFile.isEmpty()) return;
  QSettings options(optionsFile, QSettings::IniFormat);
  // The stored text is the format's extension, which LoadTimedScriptChoice parses back.
  const std::string_view name = TimedScriptExtension(format);
  options.setValue(kChoiceKey, QString::fromLatin1(name.data(), static_cast<int>(name.size())));
}

}  // namespace vqtts
