#pragma once
// The program's side of the editor page's calls to window.external (types "JudgeRange", "Music",
// "Audio", "OnPaste", "OnCopy", "OnCut", "OnKeyDown"). Called on the GUI thread: "JudgeRange"
// from inside the editor's judged find; "OnKeyDown" while the page's call is delivered; every
// other call after its delivery, in order. "OnCopy" and "OnCut" from the page bring the
// selection's HTML. A handler must not wait for the page (no synchronous page calls): what it
// changes there goes through TEditorView::AddOnPosLater; the clip editors open a moment later.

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
