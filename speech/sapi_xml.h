#pragma once
// Reads the SAPI XML that speech chunks are written in: text with <voice>, <spell>, <partofsp>
// and <context> elements (the optional <sapi> root is accepted too). The result is a list of
// text runs, each with the speaking state in force and, for every character, the span of the
// input it came from, so that the engine can report word positions in the text as given.
//
// Tags are matched ignoring letter case. Character references (&lt; &gt; &amp; &quot; &apos;
// &#n; &#xh;) are decoded; an '&' that starts none of them is text, and so is a '<' that is not
// followed by a letter, '/', '!' or '?'. Refused: an unknown element, an end tag that does not
// close the innermost open element (crossed tags), an unterminated tag or comment, a bad
// attribute. Elements still open at the end are closed there.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "speech/voice_catalogue.h"

namespace vqtts {

enum class PartOfSpeech { None, Noun, Verb, Modifier, Interjection };

struct SapiRun_Struct {
  std::u32string Text;               // decoded characters
  std::vector<std::uint32_t> Begin;  // per character: first UTF-16 unit of its source
  std::vector<std::uint32_t> End;    // per character: one past its last source unit
  int Voice = -1;                    // index into the token list; -1: the speaking voice
  bool Spell = false;
  PartOfSpeech Part = PartOfSpeech::None;
  std::string Context;   // SAPI context ID (as written), empty for none
  int ContextGroup = 0;  // runs of one <context> element share a number > 0
};

struct SapiDocument_Struct {
  std::vector<SapiRun_Struct> Runs;
};

// Parses text (UTF-16; positions are UTF-16 units). With isXml false the whole text is one
// plain run. Voice tags choose among tokens with SelectVoiceToken; a tag that matches no token
// leaves the voice unchanged. False with a message naming the position when the text is refused.
bool ParseSapiXml(std::u16string_view text, bool isXml,
                  const std::vector<VoiceToken_Struct>& tokens, SapiDocument_Struct& document,
                  std::string& error);

}  // namespace vqtts
