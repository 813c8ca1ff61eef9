#pragma once
// What a voice will say for a speak call's text, as one line of words: the synthesiser's input
// with every reading of ours applied (numbers, symbols and abbreviations written out, SAPI XML
// and its contexts read) and its markup taken away. Spelled text comes out letter by letter
// ("A B C"), a word given as phonemes (a part of speech) as the word itself. For checking a
// reading without listening to it.

#include <string>
#include <string_view>

#include "speech/engine_ssml.h"

namespace vqtts {

class TSpeechEngine;

// The words of ssml, the translation of input (UTF-16, as given to the speak call); UTF-8.
std::string SpokenWords(const SsmlText_Struct& ssml, std::u16string_view input);

// The words the engine's current voice will say for text (SAPI XML when flags has kSpeakIsXml).
// False with the reason when the text is refused.
bool SpokenWords(const TSpeechEngine& engine, std::u16string_view text, unsigned flags,
                 std::string& words, std::string& error);

}  // namespace vqtts
