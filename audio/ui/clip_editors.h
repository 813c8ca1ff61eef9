#pragma once
// The program's two clip editors: VQTTSAudiofrm edits the clips of the script, and
// VQTTSInsertAudiofrm is the picker its "插入" opens. The start-up creates them over the one
// sound engine; they live until DestroyClipEditors or until their owner goes. GUI thread only.

#include <QString>
#include <QWidget>

#include "audio/ui/clip_editor_form.h"

namespace vqtts {

class TSound;

// Creates both over sound (which must outlive them), owned by owner, and makes the second the
// first one's picker. Creating again replaces them.
void CreateClipEditors(QWidget* owner, TSound& sound);
void DestroyClipEditors();
// Both instances' music library: the data folder's SysRes/Music/.
void SetClipEditorsMusicFolder(const QString& folder);

// Null before CreateClipEditors.
TVQTTSAudiofrm* VQTTSAudiofrm();
TVQTTSAudiofrm* VQTTSInsertAudiofrm();

}  // namespace vqtts
