// The frame's commands as actions with the desktop's standard keys, for the window's menus. Each
// action is also the frame's own, so its key works wherever the frame sits; one action per key,
// because two that share a key make Qt fire neither. The editor page keeps the editing keys
// (undo, redo, cut, copy, paste) while it has the focus: the engine claims them first.

#include <QAction>
#include <QKeySequence>

#include "shell/ui/tts_frame.h"

namespace vqtts {

QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback) {
  const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  return keys.isEmpty() ? QList<QKeySequence>{fallback} : keys;
}

void TTTSFrame::BuildActions() {
  auto command = [this](const QString& caption, QList<QKeySequence> keys,
                        void (TTTSFrame::*slot)()) {
    auto* action = new QAction(caption, this);
    action->setShortcuts(keys);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
  };
  NewItem = command(QStringLiteral("新建(&N)"), QKeySequence::keyBindings(QKeySequence::New),
                    &TTTSFrame::NewBtnClick);
  OpenItem = command(QStringLiteral("打开(&O)..."), QKeySequence::keyBindings(QKeySequence::Open),
                     &TTTSFrame::OpenBtnClick);
  SaveItem = command(QStringLiteral("保存(&S)..."), QKeySequence::keyBindings(QKeySequence::Save),
                     &TTTSFrame::SaveBtnClick);
  // Saving always asks where, with the current name proposed: "save as" is the same question.
  SaveAsItem =
      command(QStringLiteral("另存为(&A)..."),
              StandardKeys(QKeySequence::SaveAs, QKeySequence(QStringLiteral("Ctrl+Shift+S"))),
              &TTTSFrame::SaveBtnClick);
  HelpItem =
      command(QStringLiteral("使用说明(&H)"), QKeySequence::keyBindings(QKeySequence::HelpContents),
              &TTTSFrame::HelpBtnClick);
  UpdateFileItem =
      command(QStringLiteral("升级旧文件(&U)..."), {QKeySequence(QStringLiteral("Ctrl+Shift+U"))},
              &TTTSFrame::UpdateFileBtnClick);

  const std::pair<QAction*, QKeySequence::StandardKey> editing[] = {
      {UndoItem, QKeySequence::Undo},
      {RedoItem, QKeySequence::Redo},
      {CutItem, QKeySequence::Cut},
      {CopyItem, QKeySequence::Copy},
      {PasteItem, QKeySequence::Paste}};
  for (const auto& [action, key] : editing) {
    action->setShortcuts(key);
    addAction(action);
  }
}

}  // namespace vqtts
