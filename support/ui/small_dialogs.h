#pragma once
// The process-wide instances of the small dialogs. The start-up creates them, in its order, with
// the main window as owner; whatever asks for one before that (a test, a tool) gets it created on
// first use. They live until DestroySmallDialogs or until their owner goes. GUI thread only.

#include <QWidget>

#include "support/ui/error_prompt_form.h"
#include "support/ui/fade_show_form.h"
#include "support/ui/message_form.h"
#include "support/ui/repeat_form.h"
#include "support/ui/single_input_form.h"

namespace vqtts {

// TTTSErrorPromptfrm, TSingleInputfrm, TMessagefrm, TVQTTSRepeatfrm, TFadeShowfrm, in that order.
void CreateSmallDialogs(QWidget* owner);
void DestroySmallDialogs();

TTTSErrorPromptfrm* TTSErrorPromptfrm();
TSingleInputfrm* SingleInputfrm();
TMessagefrm* Messagefrm();
TVQTTSRepeatfrm* VQTTSRepeatfrm();
TFadeShowfrm* FadeShowfrm();

}  // namespace vqtts
