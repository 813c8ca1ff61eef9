/*
 * Keeps the program's two clip editor windows as guarded pointers in one function-local static
 * pair, so each accessor returns null before creation and after the window is deleted, whether by
 * DestroyClipEditors or by its owner. Creation deletes any earlier pair, then makes the second
 * window the first one's picker.
 */
#include "audio/ui/clip_editors.h"

#include <QPointer>

namespace vqtts {

namespace {

struct TClipEditors {
  QPointer<TVQTTSAudiofrm> editor;
  QPointer<TVQTTSAudiofrm> picker;
};

TClipEditors& Instances() {
  static TClipEditors instances;
  return instances;
}

}  // namespace

void CreateClipEditors(QWidget* owner, TSound& sound) {
  DestroyClipEditors();
  TClipEditors& instances = Instances();
  instances.editor = new TVQTTSAudiofrm(sound, owner);
  instances.editor->setObjectName(QStringLiteral("VQTTSAudiofrm"));
  instances.picker = new TVQTTSAudiofrm(sound, owner);
  instances.picker->setObjectName(QStringLiteral("VQTTSInsertAudiofrm"));
  instances.editor->SetInsertPicker(instances.picker);
}

void DestroyClipEditors() {
  TClipEditors& instances = Instances();
  // The picker goes first. If a window is already gone, data() is null and the delete does
  // nothing, so calling this twice does no harm.
  delete instances.picker.data();
  delete instances.editor.data();
}

void SetClipEditorsMusicFolder(const QString& folder) {
  for (TVQTTSAudiofrm* form : {VQTTSAudiofrm(), VQTTSInsertAudiofrm()})
    if (form) form->SetMusicFolder(folder);
}

TVQTTSAudiofrm* VQTTSAudiofrm() { return Instances().editor.data(); }
TVQTTSAudiofrm* VQTTSInsertAudiofrm() { return Instances().picker.data(); }

}  // namespace vqtts
