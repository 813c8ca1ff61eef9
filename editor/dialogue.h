#pragma once
// M/W dialogue recognition: a script typed as speaker turns ("M: ...", "W: ...", "Q: ...") becomes
// blocks in the male and female voice marks, and each question key the spoken word "Question,".

#include <memory>
#include <string>
#include <string_view>

#include "Common/object_list.h"

namespace vqtts {

// One speaker rule: the key that starts a turn and what replaces the key and ends the turn.
struct _MarkTrans_Struct {
  std::u16string Key;
  std::u16string OpenText;   // written where the key was
  std::u16string CloseText;  // written at the end of the turn
};

// The rules keyed by their key (UTF-8), in the order they are tried.
using TMarkTransList = ObjectList<_MarkTrans_Struct>;

// Fills rules with the speaker rules: "M:", "M：" (male voice), "W:", "W：", "F:", "F：" (female
// voice), "Q:", "Q：" ("Question,"). Clears the list first.
void BuildSpeakerRules(TMarkTransList& rules);

// Rewrites document HTML in one pass. A key counts at the start of the text or after a separator
// character, and never inside a tag; ASCII letters of keys compare ignoring case. A turn runs from
// after its key to the next "<br>", "</br>", "<p>", "</p>" or "<img", to the next key that counts
// (which starts the next turn: a voice block never opens inside another), or to the end.
// Returns false, leaving html as it was, when the text holds no key at all; true otherwise (the
// document counts as changed even when no key was accepted).
bool RecognizeDialogue(const TMarkTransList& rules, std::u16string& html);

}  // namespace vqtts
