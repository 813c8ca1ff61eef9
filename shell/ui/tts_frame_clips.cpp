// The frame's side of the clip editor: a double-clicked clip icon opens its clip (with the
// transcript of its original-sound mark) in the program's clip editor, and an edit confirmed
// with OK goes back into the document.

#include <QString>
#include <QTimer>

#include "audio/ui/clip_editors.h"
#include "editor/clip_mark.h"
#include "shell/ui/tts_frame.h"
#include "storage/html_elements.h"
#include "support/ui/qt_text.h"

namespace vqtts {

namespace {

// How long after the page's call the clip editor opens. Its page calls, made while the engine is
// still busy delivering the page's call, went unanswered until their time limit on a loaded
// machine; a short pause lets that delivery finish first.
constexpr int kAfterPageCallMs = 50;

}  // namespace

TVQTTSAudiofrm* TTTSFrame::ClipEditorFor(const QString& kind, const QString& content, int& id) {
  bool number = false;
  id = content.trimmed().toInt(&number);
  if (!VQTTSAudiofrm()) {
    AddDiagnostic(QStringLiteral("clip %1 %2: no clip editor").arg(kind, content));
    return nullptr;
  }
  if (!number || !m_resources->FindResource(id)) {
    AddDiagnostic(QStringLiteral("clip %1 %2: no such clip").arg(kind, content));
    return nullptr;
  }
  return VQTTSAudiofrm();
}

// The page's call is answered first: the editor makes page calls of its own, and those are not
// answered while the page waits for this one.
void TTTSFrame::EditMusicClip(const QString& content) {
  int id = 0;
  if (!ClipEditorFor(QStringLiteral("Music"), content, id)) return;
  QTimer::singleShot(kAfterPageCallMs, this, [this, id] {
    ResLink_Struct* clip = m_resources->FindResource(id);
    TVQTTSAudiofrm* editor = VQTTSAudiofrm();
    if (!clip || !editor) return;
    StopForClipEditor();
    editor->SetMode(kMusicAudioMode);
    editor->LoadClip(*clip);
    if (editor->exec() != QDialog::Accepted || !editor->Modified()) return;
    CopyResource(editor->Record(), *clip);
    m_modified = true;
  });
}

void TTTSFrame::EditAudioClip(const QString& content) {
  int id = 0;
  if (!ClipEditorFor(QStringLiteral("Audio"), content, id)) return;
  QTimer::singleShot(kAfterPageCallMs, this, [this, id] {
    QString html;
    if (IE->GetDocumentHtml(html) < 0) {
      AddDiagnostic(QStringLiteral("clip Audio %1: ").arg(id) + IE->LastBridgeError());
      return;
    }
    const std::u16string document = U16(html);
    const ClipMarkRegion_Struct region = FindOriginalSoundMark(document, id);
    ResLink_Struct* clip = m_resources->FindResource(id);
    TVQTTSAudiofrm* editor = VQTTSAudiofrm();
    if (!clip || !editor) return;
    if (!region.IconFound) {
      AddDiagnostic(QStringLiteral("clip Audio %1: no clip icon").arg(id));
      return;
    }
    StopForClipEditor();
    editor->SetMode(kTextAudioMode);
    editor->LoadClip(*clip);
    editor->SetText(Q16(region.Transcript));
    if (editor->exec() != QDialog::Accepted || !editor->Modified()) return;

    m_modified = true;
    CopyResource(editor->Record(), *clip);
    const QString transcript = editor->GetText();
    if (!region.MarkFound && transcript.isEmpty()) return;
    const std::u16string icon = ClipIconHtml(u"Audio", U16(QString::number(id)), U16(m_sysResPath));
    std::u16string rebuilt = document.substr(0, region.Start);
    rebuilt += OriginalSoundMarkHtml(icon, U16(transcript));
    rebuilt += document.substr(region.End);
    // Not editable while the whole document is replaced.
    IE->SetEditable(false);
    if (IE->SetDocumentHtml(Q16(rebuilt)) < 0) ShowMessage(QStringLiteral("设置文档失败！"));
    IE->SetEditable(true);
  });
}

// One user of the sound engine at a time: reading aloud and the play panel stop for the editor.
void TTTSFrame::StopForClipEditor() { StopReading(); }

}  // namespace vqtts
