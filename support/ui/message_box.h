#pragma once
// Every message box and file dialog of the desktop program goes through these functions, so that
// a test can answer them (install a hook) and the program never blocks a headless run on a box
// nobody sees. Without a hook they show the real Qt dialogs. GUI thread only.

#include <functional>

#include <QMessageBox>
#include <QString>

class QWidget;

namespace vqtts {

inline const QString kPromptCaption = QStringLiteral("提示");

enum class TMessageButtons { Ok, YesNo, YesNoCancel };
enum class TMessageAnswer { Ok, Yes, No, Cancel };

struct MessageRequest_Struct {
  QString Text;
  QString Caption;
  TMessageButtons Buttons = TMessageButtons::Ok;
  QMessageBox::Icon Icon = QMessageBox::Information;
};

// Answers a message box instead of showing it.
using MessageBoxHook = std::function<TMessageAnswer(const MessageRequest_Struct& request)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Shows a modal box and returns the button pressed. Closing a Yes/No box without an answer
// counts as No, a Yes/No/Cancel box as Cancel.
TMessageAnswer ShowMessageBox(QWidget* parent, const QString& text,
                              const QString& caption = kPromptCaption,
                              TMessageButtons buttons = TMessageButtons::Ok,
                              QMessageBox::Icon icon = QMessageBox::Information);

struct FileDialogRequest_Struct {
  enum class TKind { Open, Save, Folder };
  TKind Kind = TKind::Open;
  QString Caption;
  QString Path;           // the folder to start in, or the file name to preset
  QString Filter;         // Qt form ("Name (*.x);;...")
  QString DefaultSuffix;  // Save: added when the name has none
};

// Answers a file dialog instead of showing it: the chosen path, or empty for Cancel.
using FileDialogHook = std::function<QString(const FileDialogRequest_Struct& request)>;
void SetFileDialogHook(FileDialogHook hook);
// Whether a hook answers the file dialogs (dialogs of their own ask it instead of showing).
bool FileDialogHooked();

// Where a file dialog starts when its caller names no folder (an empty folder, or a preset file
// name without one), and what it learns from each choice: the program remembers the folders a
// teacher last used. Folder answers an empty text when it knows none.
struct DialogFolderMemory_Struct {
  std::function<QString(const QWidget* parent, const QString& caption)> Folder;
  std::function<void(const QWidget* parent, const QString& caption, const QString& folder)> Chosen;
  const void* Owner = nullptr;  // who installed it
};
void SetDialogFolderMemory(DialogFolderMemory_Struct memory);
// Removes the memory when owner installed it.
void ClearDialogFolderMemory(const void* owner);

// The file dialog filters of the original forms ("Text|*.txt|All|*.*") in Qt's form
// ("Text (*.txt);;All (*)"); a mask "*.*" means every file.
QString QtFileFilter(const QString& pipeFilter);

// Empty when cancelled. Save asks before replacing an existing file.
QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter);
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& preset,
                        const QString& filter, const QString& defaultSuffix);
QString AskFolder(QWidget* parent, const QString& caption, const QString& folder);

}  // namespace vqtts
