/*
 * Keeps one instance of each small dialog in a function-local static and hands it out through the
 * accessors, creating it on first request. Each slot is a QPointer, so a dialog deleted by its
 * owner or by DestroySmallDialogs leaves a null slot, and the next request builds a fresh one
 * under the owner stored at that moment.
 */
#include "support/ui/small_dialogs.h"

#include <QPointer>

namespace vqtts {

namespace {

struct TInstances {
  QPointer<QWidget> owner;
  QPointer<TTTSErrorPromptfrm> errorPrompt;
  QPointer<TSingleInputfrm> singleInput;
  QPointer<TMessagefrm> message;
  QPointer<TVQTTSRepeatfrm> repeat;
  QPointer<TFadeShowfrm> fadeShow;
};

TInstances& Instances() {
  static TInstances instances;
  return instances;
}

template <typename T>
T* Get(QPointer<T>& slot) {
  // A null owner, before CreateSmallDialogs or after DestroySmallDialogs, gives a top-level
  // dialog.
  if (!slot) slot = new T(Instances().owner.data());
  return slot.data();
}

}  // namespace

void CreateSmallDialogs(QWidget* owner) {
  Instances().owner = owner;
  TTSErrorPromptfrm();
  SingleInputfrm();
  Messagefrm();
  VQTTSRepeatfrm();
  FadeShowfrm();
}

void DestroySmallDialogs() {
  TInstances& instances = Instances();
  delete instances.fadeShow.data();
  delete instances.repeat.data();
  delete instances.message.data();
  delete instances.singleInput.data();
  delete instances.errorPrompt.data();
  // Clearing the owner makes dialogs requested later parentless.
  instances.owner = nullptr;
}

TTTSErrorPromptfrm* TTSErrorPromptfrm() { return Get(Instances().errorPrompt); }
TSingleInputfrm* SingleInputfrm() { return Get(Instances().singleInput); }
TMessagefrm* Messagefrm() { return Get(Instances().message); }
TVQTTSRepeatfrm* VQTTSRepeatfrm() { return Get(Instances().repeat); }
TFadeShowfrm* FadeShowfrm() { return Get(Instances().fadeShow); }

}  // namespace vqtts
