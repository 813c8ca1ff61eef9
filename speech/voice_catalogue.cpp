/*
 * Builds the list of voice tokens. It starts from four built-in tokens mapped to espeak-ng voices
 * and applies per-section overrides and additions from Voices.ini text. It then drops tokens
 * marked uninstalled and marks each remaining token available only when espeak-ng has every voice
 * it names. Find and SelectVoiceToken then look tokens up by description or by SAPI-style
 * attribute lists, comparing ASCII letters without regard to case. LoadFromText starts from the
 * defaults again on every call, so repeated loads do not pile up tokens.
 */
#include "speech/voice_catalogue.h"

#include <cstdlib>
#include <iterator>

#include "Common/file_utils.h"
#include "Common/ini_file.h"
#include "speech/engine_espeak.h"

namespace vqtts {
namespace {

// Only A to Z are folded. Bytes from 0x80 up, such as UTF-8 letters, pass unchanged, so "VW Liang"
// equals "vw liang" but non-ASCII text must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A prefix longer than the text never matches. Otherwise only the first prefix.size() bytes are
// compared, so "CMN-latn-pinyin" starts with "cmn".
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Every byte up to and including space (tabs, CR, other control bytes) is dropped from both ends.
// The result is a view into the same storage, not a copy.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::vector<VoiceToken_Struct> DefaultTokens() {
  // The lambda fills every text field and derives Language from the main voice only.
  auto make = [](std::string_view description, std::string_view gender, std::string_view voice,
                 std::string_view latin, std::string_view han) {
    VoiceToken_Struct token;
    token.Description = description;
    token.Gender = gender;
    token.Voice = voice;
    token.LatinVoice = latin;
    token.HanVoice = han;
    // A token's language follows Voice alone, so an English token with a Chinese HanVoice stays
    // English.
    token.Language = LanguageOfVoice(voice);
    return token;
  };
  return {
      // Each token keeps one espeak-ng variant for both of its voices, so the four sound apart in
      // either language. cmn-latn-pinyin reads Chinese characters right (cmn spells many of them
      // out in English) but reads Latin text as pinyin: Latin runs go to an English voice.
      make("VW PAUL", "Male", "en-us", "", "cmn-latn-pinyin"),
      make("VW KATE", "Female", "en-us+f3", "", "cmn-latn-pinyin+f3"),
      make("VW Liang", "Male", "cmn-latn-pinyin+m3", "en-us+m3", ""),
      make("VW LILY", "Female", "cmn-latn-pinyin+f2", "en-us+f2", ""),
  };
}

// Both fields view the list passed to ParseAttributes and are valid only while that string lives.
struct Attribute {
  std::string_view name;
  std::string_view value;
};

// Splits on ';' and then each item at its first '='. Example: "Gender = female;;Name=VW KATE;Age"
// gives {Gender, female}, {Name, VW KATE} and {Age, ""}. The empty item is skipped, and a value
// may itself contain '='.
std::vector<Attribute> ParseAttributes(std::string_view list) {
  std::vector<Attribute> attributes;
  while (!list.empty()) {
    const std::size_t semicolon = list.find(';');
    const std::string_view item = list.substr(0, semicolon);
    // Without a further semicolon the whole rest is consumed, which ends the loop after this item.
    list.remove_prefix(semicolon == std::string_view::npos ? list.size() : semicolon + 1);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      if (!Trim(item).empty()) attributes.push_back({Trim(item), {}});
      continue;
    }
    attributes.push_back({Trim(item.substr(0, equals)), Trim(item.substr(equals + 1))});
  }
  return attributes;
}

bool LanguageIdMatches(std::string_view ids, SpeechLanguage language) {
  // A list of hexadecimal language ids: 409 is US English (9 any English), 804 Simplified
  // Chinese (4 any Chinese).
  for (const Attribute& id : ParseAttributes(ids)) {
    const std::string value(id.name);
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 16);
    // Rejects an empty id and one with trailing non-hex bytes, such as "40x9". Such ids are
    // skipped rather than failing the match.
    if (end == value.c_str() || *end != 0) continue;
    // Only the low ten bits, the primary language, are compared: 0x804 & 0x3FF = 0x004 (Chinese)
    // and 0x409 & 0x3FF = 0x009 (English).
    const unsigned long primary = number & 0x3FF;
    if ((primary == 0x09 && language == SpeechLanguage::English) ||
        (primary == 0x04 && language == SpeechLanguage::Mandarin)) {
      return true;
    }
  }
  return false;
}

// Name and Gender must equal the token's whole field, ignoring letter case. Language matches when
// any id in the list fits the token's language.
bool TokenHas(const VoiceToken_Struct& token, const Attribute& attribute) {
  if (EqualsIgnoringCase(attribute.name, "Name"))
    return EqualsIgnoringCase(token.Description, attribute.value);
  if (EqualsIgnoringCase(attribute.name, "Gender"))
    return EqualsIgnoringCase(token.Gender, attribute.value);
  if (EqualsIgnoringCase(attribute.name, "Language"))
    return LanguageIdMatches(attribute.value, token.Language);
  // Attributes our tokens do not carry (Age, Vendor, …) match nothing.
  return false;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Linear search in the fixed order, so "vw liang" gives 2 and an unknown name gives -1.
int SupportedVoiceIndex(std::string_view description) {
  for (std::size_t i = 0; i < std::size(kSupportedVoices); ++i) {
    if (EqualsIgnoringCase(description, kSupportedVoices[i].EngineName)) return static_cast<int>(i);
  }
  return -1;
}

// Prefix test ignoring case. "zh-yue" and "yue" are both Mandarin here, while an empty voice or
// any other name is English.
SpeechLanguage LanguageOfVoice(std::string_view espeakVoice) {
  for (std::string_view chinese : {"cmn", "zh", "yue", "hak"}) {
    if (StartsWithIgnoringCase(espeakVoice, chinese)) return SpeechLanguage::Mandarin;
  }
  return SpeechLanguage::English;
}

// A missing file is not an error: the text stays empty and only the defaults load. A path that
// exists as a file or folder but cannot be read sets error and returns false. LoadFromText runs in
// every case, so the catalogue is never left empty of defaults.
bool TVoiceCatalogue::Load(const std::string& dataFolder, std::string& error) {
  error.clear();
  std::string text;
  bool ok = true;
  if (!dataFolder.empty()) {
    std::string path = dataFolder;
    // Safe to call back() here because dataFolder is non-empty.
    if (path.back() != '/') path += '/';
    path += kVoicesIniName;
    if ((FileExists(path) || FolderExists(path)) && !ReadWholeFile(path, text)) {
      error = path + " cannot be read";
      text.clear();
      ok = false;
    }
  }
  LoadFromText(text);
  return ok;
}

void TVoiceCatalogue::LoadFromText(std::string_view voicesIni) {
  // Every call starts from the four defaults, which drops tokens from any earlier load.
  m_tokens = DefaultTokens();
  TIniFile ini;
  ini.Parse(voicesIni);
  for (const std::string& section : ini.SectionNames()) {
    VoiceToken_Struct* token = nullptr;
    for (VoiceToken_Struct& existing : m_tokens) {
      // The loop does not break, so if several tokens share a description, the last one is the one
      // edited.
      if (EqualsIgnoringCase(existing.Description, section)) token = &existing;
    }
    if (token == nullptr) {
      // The pointer is taken after emplace_back and used only within this iteration, so a
      // reallocation cannot leave it dangling.
      m_tokens.emplace_back();
      token = &m_tokens.back();
      token->Description = section;
    }
    // Only keys that are present overwrite a field. A present but empty value, such as
    // "HanVoice=", clears it.
    if (auto value = ini.Value(section, "Voice")) token->Voice = *value;
    if (auto value = ini.Value(section, "Gender")) token->Gender = *value;
    if (auto value = ini.Value(section, "LatinVoice")) token->LatinVoice = *value;
    if (auto value = ini.Value(section, "HanVoice")) token->HanVoice = *value;
    // Recomputed after the overrides, so changing Voice to a "cmn" voice turns the token into a
    // Mandarin one.
    token->Language = LanguageOfVoice(token->Voice);
    // Only the exact value "0" removes a token. Clearing the description marks it, and the removal
    // waits until after the loop so that no pointer into m_tokens moves mid-loop.
    if (auto installed = ini.Value(section, "Installed"); installed && *installed == "0") {
      token->Description.clear();  // removed below
    }
  }
  std::erase_if(m_tokens, [](const VoiceToken_Struct& token) { return token.Description.empty(); });
  CheckAvailability();
}

// Problem names the first missing voice in the order Voice, LatinVoice, HanVoice; empty LatinVoice
// or HanVoice fields are not checked. Rerunning resets every earlier result.
void TVoiceCatalogue::CheckAvailability() {
  for (VoiceToken_Struct& token : m_tokens) {
    token.Available = false;
    token.Problem.clear();
    if (token.Voice.empty()) {
      token.Problem = "no Voice given";
      continue;
    }
    for (const std::string* voice : {&token.Voice, &token.LatinVoice, &token.HanVoice}) {
      if (!voice->empty() && !espeak::HasVoice(*voice)) {
        token.Problem = "espeak-ng has no voice '" + *voice + "'";
        break;
      }
    }
    token.Available = token.Problem.empty();
  }
}

// Returns the first token whose description matches, or nullptr.
const VoiceToken_Struct* TVoiceCatalogue::Find(std::string_view description) const {
  for (const VoiceToken_Struct& token : m_tokens) {
    if (EqualsIgnoringCase(token.Description, description)) return &token;
  }
  return nullptr;
}

// An attribute unknown to TokenHas in required excludes every token, while in optional it only
// adds nothing. An empty required list lets every available token pass. bestScore starts at -1, so
// the first passing token wins even with score 0, and later tokens must score strictly more.
// Example: optional "Gender=Female;Language=804" picks VW LILY (score 2) over VW KATE (score 1).
std::optional<std::size_t> SelectVoiceToken(const std::vector<VoiceToken_Struct>& tokens,
                                            std::string_view required, std::string_view optional) {
  const std::vector<Attribute> must = ParseAttributes(required);
  const std::vector<Attribute> may = ParseAttributes(optional);
  std::optional<std::size_t> best;
  int bestScore = -1;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const VoiceToken_Struct& token = tokens[i];
    if (!token.Available) continue;
    bool matches = true;
    for (const Attribute& attribute : must) matches = matches && TokenHas(token, attribute);
    if (!matches) continue;
    int score = 0;
    for (const Attribute& attribute : may) score += TokenHas(token, attribute) ? 1 : 0;
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace vqtts
