#pragma once
// The voice catalogue: the voice tokens the speech engine offers, each known by its description
// (the engine names "VW PAUL", "VW KATE", "VW Liang", "VW LILY") and mapped to espeak-ng voices.
// Without a Voices.ini the four engine names map to US English male and female and Mandarin male
// and female. Voices.ini in the data folder remaps, removes or adds tokens, one section each:
//
//   [VW LILY]
//   Voice=cmn-latn-pinyin+f2
//   Gender=Female
//   LatinVoice=en-us+f2
//   HanVoice=
//   Installed=1
//
// A section names a token by its description (any letter case). Voice is the espeak-ng voice
// (with a variant) for the token's own language; Gender is what <voice required="Gender=...">
// matches; LatinVoice reads Latin-script runs inside Chinese speech and HanVoice Chinese
// characters inside English speech; Installed=0 removes the token. Comments take lines of
// their own (";" or "#" first).
// Keys left out keep the default of a known token (or are empty for a new one). A Mandarin voice
// ("cmn…", "zh…", "yue…") makes a Mandarin token, any other an English one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/speech_language.h"

namespace vqtts {

inline constexpr const char* kVoicesIniName = "Voices.ini";

struct VoiceToken_Struct {
  std::string Description;  // the token's description text, e.g. "VW KATE"
  std::string Gender;       // "Male", "Female" or empty
  std::string Voice;        // espeak-ng voice, e.g. "en-us+f3"
  std::string LatinVoice;   // for Latin runs in Mandarin speech; empty: Voice reads them
  std::string HanVoice;     // for Chinese characters in English speech; empty: Voice reads them
  SpeechLanguage Language = SpeechLanguage::English;  // of Voice
  bool Available = false;                             // espeak-ng has every voice named above
  std::string Problem;                                // why the token is not available
};

// One of the four supported voices: the engine name and the name the user sees.
struct SupportedVoice_Struct {
  std::string_view EngineName;
  std::string_view DisplayName;
};
// In the fixed order of the voice list: "美语 男声", "美语 女声", "中文 男声", "中文 女声".
inline constexpr SupportedVoice_Struct kSupportedVoices[] = {
    {"VW PAUL", "美语 男声"},
    {"VW KATE", "美语 女声"},
    {"VW Liang", "中文 男声"},
    {"VW LILY", "中文 女声"},
};

// The index in kSupportedVoices of the engine name that description matches (ignoring letter
// case), or -1.
int SupportedVoiceIndex(std::string_view description);

SpeechLanguage LanguageOfVoice(std::string_view espeakVoice);

// Case-insensitive comparison of ASCII letters; other bytes compare exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

class TVoiceCatalogue {
 public:
  // The four default tokens, then the changes of dataFolder's Voices.ini when it exists (an
  // empty dataFolder means none). Each token's availability is checked against espeak-ng,
  // which must have been started. False (the catalogue then holds the defaults only) when the
  // file exists but cannot be read.
  bool Load(const std::string& dataFolder, std::string& error);
  // The same from Voices.ini text.
  void LoadFromText(std::string_view voicesIni);

  // Every token in enumeration order: the defaults that were not removed, then added ones.
  const std::vector<VoiceToken_Struct>& Tokens() const { return m_tokens; }
  // The token with that description (ignoring letter case), or nullptr.
  const VoiceToken_Struct* Find(std::string_view description) const;

 private:
  void CheckAvailability();
  std::vector<VoiceToken_Struct> m_tokens;
};

// Chooses a token the way a SAPI voice tag does. required and optional are attribute lists
// such as "Gender=female;Name=VW KATE" (Name matches the description, Gender "Male"/"Female",
// Language a hexadecimal language id: 409 English, 804 Chinese; all ignoring letter case).
// Among the available tokens that match every required attribute, the one matching most optional
// attributes wins, the first in order on a tie. Returns its index, or nullopt when none matches.
std::optional<std::size_t> SelectVoiceToken(const std::vector<VoiceToken_Struct>& tokens,
                                            std::string_view required, std::string_view optional);

}  // namespace vqtts
