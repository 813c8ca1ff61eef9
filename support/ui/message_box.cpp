/*
 * Routes every message box and file dialog through installable hooks: when a hook is set it
 * answers the request, otherwise the real Qt dialog runs. File dialogs also consult an optional
 * folder memory. It first picks a start folder when the caller gave no absolute path, then records
 * the folder of a non-empty choice. Hooks and memory live in function-local statics shared by all
 * callers, and the setters replace them whole.
 */
#include "support/ui/message_box.h"

#include <QFileDialog>
#include <QFileInfo>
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

DialogFolderMemory_Struct& FolderMemory() {
  static DialogFolderMemory_Struct memory;
  return memory;
}

// path as the caller gave it, or in the remembered folder when it names none.
QString StartPath(const QWidget* parent, const QString& caption, const QString& path) {
  // Absolute paths stay as given; a relative or empty one is put in the remembered folder. With
  // folder C:/work, "a.txt" becomes "C:/work/a.txt" and "" becomes "C:/work". A remembered folder
  // that is empty or is not an existing directory is ignored.
  if (!FolderMemory().Folder || QFileInfo(path).isAbsolute()) return path;
  const QString folder = FolderMemory().Folder(parent, caption);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return path;
  return path.isEmpty() ? folder : folder + QLatin1Char('/') + path;
}

QString Chosen(const QWidget* parent, const QString& caption, const QString& chosen, bool folder) {
  // A cancelled dialog (empty answer) teaches the memory nothing. For a file the memory gets the
  // file's containing folder; for a folder choice it gets the folder itself.
  if (!chosen.isEmpty() && FolderMemory().Chosen)
    FolderMemory().Chosen(parent, caption, folder ? chosen : QFileInfo(chosen).absolutePath());
  return chosen;
}

}  // namespace

void SetDialogFolderMemory(DialogFolderMemory_Struct memory) { FolderMemory() = std::move(memory); }

void ClearDialogFolderMemory(const void* owner) {
  // Only the owner that installed the memory can clear it, so a form going away does not remove a
  // memory that another installed after it.
  if (FolderMemory().Owner == owner) FolderMemory() = {};
}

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
      // A one-button box reports Ok however it was closed.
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
  // Parts pair up as a name, then its masks; a trailing unpaired part is dropped, and empty input
  // gives an empty filter. "Pics|*.bmp; *.jpg|All|*.*" gives "Pics (*.bmp *.jpg);;All (*)".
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
  const QString start = StartPath(parent, caption, folder);
  if (FileHook())
    return Chosen(parent, caption, FileHook()({TKind::Open, caption, start, filter, QString()}),
                  false);
  return Chosen(parent, caption, QFileDialog::getOpenFileName(parent, caption, start, filter),
                false);
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& preset,
                        const QString& filter, const QString& defaultSuffix) {
  using TKind = FileDialogRequest_Struct::TKind;
  const QString start = StartPath(parent, caption, preset);
  if (FileHook())
    return Chosen(parent, caption, FileHook()({TKind::Save, caption, start, filter, defaultSuffix}),
                  false);
  // The dialog is built by hand rather than with the static helper, so the default suffix can be
  // set and the preset name selected.
  QFileDialog dialog(parent, caption, start, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  if (!start.isEmpty()) dialog.selectFile(start);
  // A rejected dialog or empty selection returns empty before Chosen, so the memory learns
  // nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return Chosen(parent, caption, dialog.selectedFiles().constFirst(), false);
}

QString AskFolder(QWidget* parent, const QString& caption, const QString& folder) {
  using TKind = FileDialogRequest_Struct::TKind;
  const QString start = StartPath(parent, caption, folder);
  if (FileHook())
    return Chosen(parent, caption,
                  FileHook()({TKind::Folder, caption, start, QString(), QString()}), true);
  // true: the chosen path is itself the folder to remember.
  return Chosen(parent, caption, QFileDialog::getExistingDirectory(parent, caption, start), true);
}

}  // namespace vqtts
