#include "support/ui/message_box.h"

#include <QFileDialog>
#include <QPushButton>
#include <QStringList>

namespace vqtts {

namespace {

MessageBoxHook& MessageHook() {
  static MessageBoxHook hook;
  return hook;
}

FileDialogHook& FileHook() {
  static FileDialogHook hook;
  return hook;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { MessageHook() = std::move(hook); }
void SetFileDialogHook(FileDialogHook hook) { FileHook() = std::move(hook); }
bool FileDialogHooked() { return static_cast<bool>(FileHook()); }

TMessageAnswer ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                              TMessageButtons buttons, QMessageBox::Icon icon) {
  if (MessageHook()) return MessageHook()({text, caption, buttons, icon});
  QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
  QPushButton* yes = nullptr;
  QPushButton* no = nullptr;
  switch (buttons) {
    case TMessageButtons::Ok:
      box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
      box.exec();
      return TMessageAnswer::Ok;
    case TMessageButtons::YesNo:
      yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
      no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
      box.setEscapeButton(no);
      break;
    case TMessageButtons::YesNoCancel:
      yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
      no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
      box.setEscapeButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
      break;
  }
  box.setDefaultButton(yes);
  box.exec();
  if (box.clickedButton() == yes) return TMessageAnswer::Yes;
  if (box.clickedButton() == no) return TMessageAnswer::No;
  return buttons == TMessageButtons::YesNo ? TMessageAnswer::No : TMessageAnswer::Cancel;
}

QString QtFileFilter(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& mask : masks) {
      mask = mask.trimmed();
      if (mask == QLatin1String("*.*")) mask = QStringLiteral("*");
    }
    filters << parts[i] + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter) {
  using TKind = FileDialogRequest_Struct::TKind;
  if (FileHook()) return FileHook()({TKind::Open, caption, folder, filter, QString()});
  return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& preset,
                        const QString& filter, const QString& defaultSuffix) {
  using TKind = FileDialogRequest_Struct::TKind;
  if (FileHook()) return FileHook()({TKind::Save, caption, preset, filter, defaultSuffix});
  QFileDialog dialog(parent, caption, preset, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  if (!preset.isEmpty()) dialog.selectFile(preset);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

QString AskFolder(QWidget* parent, const QString& caption, const QString& folder) {
  using TKind = FileDialogRequest_Struct::TKind;
  if (FileHook()) return FileHook()({TKind::Folder, caption, folder, QString(), QString()});
  return QFileDialog::getExistingDirectory(parent, caption, folder);
}

}  // namespace vqtts
