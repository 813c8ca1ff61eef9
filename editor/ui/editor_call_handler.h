#pragma once
// The program's side of the editor page's calls to window.external (types "JudgeRange", "Music",
// "Audio", "OnPaste", "OnCopy", "OnCut", "OnKeyDown"). Called on the GUI thread, possibly from
// inside a synchronous page call of the same editor.

#include <QString>

namespace vqtts {

class TEditorCallHandler {
 public:
  virtual ~TEditorCallHandler() = default;
  // iecall(type, content): the result text goes back to the page. Unknown types answer "".
  virtual QString OnEditorCall(const QString& type, const QString& content) = 0;
  // iecallnoret(type, content): accepted and, unless overridden, ignored.
  virtual void OnEditorCallNoRet(const QString& type, const QString& content) {
    (void)type;
    (void)content;
  }
};

}  // namespace vqtts
