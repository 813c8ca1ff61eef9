/*
 * Holds the editor's speech state. InitSpeech creates the engine and the device, loads the
 * catalogue, builds the speaker list in the fixed order of kSupportedVoices, then applies the
 * first voice, the rate and the volume. A failing step is kept as an index into kSpeechErrors plus
 * a line in the error log, and CheckSpeechReady reports it when speech is first used. ApplyVoice
 * sets the voice, the device format and the output; if any of these fails, voice readiness is
 * cleared. SynthesizeToBuffer sends the engine's output into a memory stream for one awaited speak
 * call, and PassageOpening names a passage in the log.
 */
#include "speech/speech_state.h"

#include <iterator>

#include <unistd.h>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "Common/text_codec.h"
#include "speech/engine_espeak.h"

namespace vqtts {

// Only reports the four required voices as a warning; a headless program has no modal prompt to
// show.
void TReporterSpeechPrompter::ShowVoicesMissing() {
  Reporter().ShowMessage(
      "语音库缺失: 需要语音 VW PAUL (美语 男声), VW KATE (美语 女声), VW Liang (中文 男声), VW "
      "LILY "
      "(中文 女声)",
      kDefaultCaption, MessageKind::Warning);
}

// Opens nothing: the address is only shown as a message after a label.
void TReporterSpeechPrompter::OpenWebPage(std::string_view address) {
  Reporter().ShowMessage(std::string("语音库下载: ") + std::string(address), kDefaultCaption);
}

void TReporterSpeechPrompter::ShowSpeechError(std::string_view message) {
  Reporter().ShowMessage(message, "", MessageKind::Error);
}

namespace {

// Adds a trailing slash so a file name can be appended; an empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

TSpeechState::TSpeechState(TSpeechPrompter& prompter, SpeechDeviceFactory deviceFactory,
                           std::string programFolder, std::string dataFolder)
    : m_prompter(prompter),
      m_deviceFactory(std::move(deviceFactory)),
      m_dataFolder(std::move(dataFolder)) {
  programFolder = WithSlash(std::move(programFolder));
  // The log goes to the program folder when it is writable or when no data folder was given.
  // Example: "/opt/app" read-only with data "/home/u/d" gives "/home/u/d/ErrLog.txt".
  const bool writable = ::access(programFolder.c_str(), W_OK) == 0;
  m_errLogPath =
      (writable || m_dataFolder.empty() ? programFolder : WithSlash(m_dataFolder)) + kErrLogName;
}

// Purges first so the engine thread stops using the device. The engine is freed before the device
// because ApplyVoice handed the engine a raw pointer to it.
TSpeechState::~TSpeechState() {
  if (m_engineReady && m_engine) m_engine->Purge();
  m_speakers.clear();
  m_engine.reset();
  m_device.reset();
}

// m_lastLogText keeps only the latest text, while the file keeps appending.
void TSpeechState::Log(std::string_view text) {
  m_lastLogText = text;
  AppendToFile(text, m_errLogPath);
}

// Clearing m_engineReady makes CheckSpeechReady show kSpeechErrors[index].Message rather than the
// voices-missing prompt.
void TSpeechState::Fail(int index) {
  Log(std::string(kSpeechErrors[index].Diagnostic) + "\r\n");
  m_engineReady = false;
  m_errorIndex = index;
}

// Readiness and the error index are reset first, so a repeated call starts afresh. The first
// failing step records its index: 0 engine, 1 device, 2 no espeak-ng voices, 3 catalogue.
void TSpeechState::InitSpeech() {
  m_engineReady = false;
  m_voicesReady = false;
  m_errorIndex = -1;
  std::string error;
  m_engine = TSpeechEngine::Create(error);
  if (!m_engine) return Fail(0);
  // No factory counts the same as no device: error 1.
  m_device = m_deviceFactory ? m_deviceFactory() : nullptr;
  if (!m_device) return Fail(1);
  if (espeak::ListVoices().empty()) return Fail(2);
  if (!m_catalogue.Load(m_dataFolder, error)) return Fail(3);

  std::vector<VoiceToken_Struct> installed;
  for (const VoiceToken_Struct& token : m_catalogue.Tokens()) {
    if (token.Available) installed.push_back(token);
  }
  // Only available tokens reach the engine, so voice tags can only pick installed voices.
  m_engine->SetTokens(installed);
  // The supported voices in their fixed order, whatever the enumeration order.
  m_speakers.clear();
  // The outer loop runs over the supported table, so speaker order follows it. Each supported
  // voice takes its first case-insensitive match, and a supported voice that is not installed is
  // left out.
  for (const SupportedVoice_Struct& supported : kSupportedVoices) {
    for (const VoiceToken_Struct& token : installed) {
      if (EqualsIgnoringCase(token.Description, supported.EngineName)) {
        m_speakers.push_back({std::string(supported.DisplayName), token});
        break;
      }
    }
  }
  // The engine counts as ready even with no speakers. ApplyVoice then meets m_voicesReady false
  // and CheckSpeechReady shows the voices-missing prompt at once.
  m_engineReady = true;
  m_voicesReady = !m_speakers.empty();
  m_selected = m_voicesReady ? 0 : -1;
  ApplyVoice();
  if (m_voicesReady) {
    m_engine->SetRate(m_rate);
    m_engine->SetVolume(m_volume);
  }
}

void TSpeechState::ApplyVoice() {
  if (CheckSpeechReady()) return;
  if (!m_engine) {
    Log("no m_cpVoice!\r\n");
    return;
  }
  // With no speakers m_selected is -1, so nothing is applied.
  if (m_selected < 0 || m_selected >= static_cast<int>(m_speakers.size())) return;
  std::string error;
  if (!m_engine->SetVoice(m_speakers[m_selected].Token, error)) {
    Log("Set voice error!\r\n");
    m_voicesReady = false;
    return;
  }
  // Tries 16 kHz, then 22.05 kHz; if both are refused, voice readiness is cleared.
  if (!m_device->SetFormat(kSpeechFormat16k) && !m_device->SetFormat(kSpeechFormat22k)) {
    Log("Set WaveFormat Error!\r\n");
    m_voicesReady = false;
    return;
  }
  SpeechOutput_Struct output;
  output.Device = m_device.get();
  if (!m_engine->SetOutput(output, error)) {
    Log("Set Voice Output Error!\r\n");
    m_voicesReady = false;
  }
}

// Returns true when speech is not ready. If the engine is ready but the voices are not, the prompt
// and the download page are shown. Otherwise the stored error's message is shown, and nothing is
// shown when the index is -1.
bool TSpeechState::CheckSpeechReady() {
  if (m_engineReady && m_voicesReady) return false;
  if (m_engineReady) {
    m_prompter.ShowVoicesMissing();
    m_prompter.OpenWebPage(kVoiceDownloadPage);
    return true;
  }
  if (m_errorIndex >= 0 && m_errorIndex < static_cast<int>(std::size(kSpeechErrors))) {
    m_prompter.ShowSpeechError(kSpeechErrors[m_errorIndex].Message);
  }
  return true;
}

bool TSpeechState::HasSpeaker(std::string_view displayName) const {
  for (const SpeakerItem_Struct& speaker : m_speakers) {
    if (speaker.DisplayName == displayName) return true;
  }
  return false;
}

void TSpeechState::SpeakerChanged(int index) {
  if (index < 0 || index >= static_cast<int>(m_speakers.size())) return;
  m_selected = index;
  // A voice that failed to apply is tried again with the new choice; readiness comes back
  // when it applies.
  if (!m_engineReady) return;
  // Readiness is set first so that CheckSpeechReady inside ApplyVoice lets it run; ApplyVoice
  // clears it again if any step fails.
  m_voicesReady = true;
  ApplyVoice();
}

// The value is always stored so InitSpeech applies it later; it is sent to the engine only when
// everything is ready.
void TSpeechState::RateChanged(int rate) {
  m_rate = rate;
  if (m_engineReady && m_voicesReady && m_engine) m_engine->SetRate(rate);
}

void TSpeechState::VolumeChanged(int volume) {
  m_volume = volume;
  if (m_engineReady && m_voicesReady && m_engine) m_engine->SetVolume(volume);
}

// Order matters: remember the output, point it at the stream at 16 kHz, queue no events, speak
// asynchronously and wait without limit, then restore. The output is restored whenever the
// redirect succeeded. The interest stays 0 afterwards.
bool TSpeechState::SynthesizeToBuffer(std::u16string_view text, std::vector<std::uint8_t>& buffer) {
  if (!m_engineReady || !m_voicesReady || !m_engine) return false;
  buffer.clear();
  m_exportStream.Clear();
  const SpeechOutput_Struct remembered = m_engine->Output();
  SpeechOutput_Struct exportOutput;
  exportOutput.Stream = &m_exportStream;
  exportOutput.StreamFormat = kSpeechFormat16k;
  std::string error;
  bool ok = m_engine->SetOutput(exportOutput, error);
  if (ok) {
    m_engine->SetInterest(0);
    ok = m_engine->Speak(text, kSpeakAsync | kSpeakIsXml, nullptr, error);
    if (ok) m_engine->WaitUntilDone(-1);
    m_engine->SetOutput(remembered, error);
  }
  // On any failure the partial audio is dropped, and the log names the passage by its opening
  // words.
  if (!ok) {
    m_exportStream.Clear();
    Log("Speak refused: " + error + " in \"" + PassageOpening(text) + "\"\r\n");
    return false;
  }
  // Copies the bytes out, then empties the stream so no audio stays held between exports.
  buffer = m_exportStream.Data();
  m_exportStream.Clear();
  return true;
}

std::string PassageOpening(std::u16string_view text) {
  constexpr std::size_t kLength = 40;
  static constexpr struct {
    std::u16string_view entity;
    char16_t c;
  } kEntities[] = {
      {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
  std::u16string plain;
  bool tag = false;
  // Stops once plain holds 41 characters; the extra one shows whether a cut at 40 would split a
  // word.
  for (std::size_t i = 0; i < text.size() && plain.size() <= kLength; ++i) {
    const char16_t c = text[i];
    // A tag parts words like a blank ("morning.<voice>Do").
    if (tag || c == u'<') {
      // A '<' with no closing '>' drops the rest of the text.
      tag = c != u'>';
      if (!tag && !plain.empty() && plain.back() != u' ') plain += u' ';
      continue;
    }
    char16_t read = c == u'\r' || c == u'\n' || c == u'\t' ? u' ' : c;
    for (const auto& entity : kEntities) {
      if (text.substr(i).starts_with(entity.entity)) {
        read = entity.c;
        // Skips all but the entity's last unit, which the loop's ++i passes; for "&amp;" i grows
        // by 4.
        i += entity.entity.size() - 1;
        break;
      }
    }
    if (read == u' ' && (plain.empty() || plain.back() == u' ')) continue;
    plain += read;
  }
  // If plain[40] is a blank, the cut at 40 ends a word. Otherwise it moves back to the last blank
  // when that blank lies past index 20: a blank at 25 gives 25 characters plus "…", while a blank
  // at 10 keeps 40 characters.
  if (plain.size() > kLength) {
    // Cut at a blank when there is one in the second half, so that no word is broken.
    const bool wordEnds = plain[kLength] == u' ';
    plain.resize(kLength);
    const std::size_t blank = plain.rfind(u' ');
    if (!wordEnds && blank != std::u16string::npos && blank > kLength / 2) plain.resize(blank);
    while (!plain.empty() && plain.back() == u' ') plain.pop_back();
    plain += u'…';
  }
  while (!plain.empty() && plain.back() == u' ') plain.pop_back();
  std::string utf8;
  Utf16ToUtf8(plain, utf8);
  return utf8;
}

}  // namespace vqtts
