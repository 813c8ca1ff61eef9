#pragma once
// The editor frame's speech state without its window: the engine and output device it owns,
// the voice list in its fixed order, readiness, the error shown at first use, rate and volume,
// the diagnostic log ErrLog.txt and rendering to a memory buffer for the audio export.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/byte_stream.h"
#include "editor/markup.h"
#include "speech/engine_output.h"
#include "speech/speech_engine.h"
#include "speech/voice_catalogue.h"

namespace vqtts {

// What the speech state asks of the user interface. The desktop program shows dialogs; a
// headless program writes to standard error.
class TSpeechPrompter {
 public:
  virtual ~TSpeechPrompter() = default;
  // The voices-missing prompt, shown modally.
  virtual void ShowVoicesMissing() = 0;
  // Opens a web page in the user's browser.
  virtual void OpenWebPage(std::string_view address) = 0;
  // A message box with an OK button and no caption text.
  virtual void ShowSpeechError(std::string_view message) = 0;
};

// Tells everything through Reporter() and opens nothing.
class TReporterSpeechPrompter final : public TSpeechPrompter {
 public:
  void ShowVoicesMissing() override;
  void OpenWebPage(std::string_view address) override;
  void ShowSpeechError(std::string_view message) override;
};

// Where the voices can be had.
inline constexpr std::string_view kVoiceDownloadPage =
    "https://packages.debian.org/bookworm/espeak-ng-data";
inline constexpr const char* kErrLogName = "ErrLog.txt";

// The speech error table: what the user is told and the diagnostic line, by error index.
struct SpeechError_Struct {
  std::string_view Message;
  std::string_view Diagnostic;
};
inline constexpr SpeechError_Struct kSpeechErrors[] = {
    {"TTS引擎未正确安装！", "TTS Init Error!"},                    // 0: espeak-ng cannot start
    {"声音输出设备初始化失败！", "Create Audio Instance Error!"},  // 1: no sound device object
    {"对象句柄获取出错！", "cpTokenCategory"},                     // 2: espeak-ng lists no voices
    {"语音设定出错！", "SetId"},                                   // 3: Voices.ini cannot be read
    {"语音句柄枚举出错！", "EnumTokens"},                          // 4: (cannot happen here)
    {"获取语音库数量出错！", "ulCount"},                           // 5: (cannot happen here)
};

struct SpeakerItem_Struct {
  std::string DisplayName;  // "美语 男声", …
  VoiceToken_Struct Token;
};

// Makes the sound device the speech plays on; nullptr when there is none to be had.
using SpeechDeviceFactory = std::function<std::unique_ptr<TSpeechAudioDevice>()>;

inline constexpr int kInitialSpeechRate = -3;
inline constexpr int kInitialSpeechVolume = 70;

class TSpeechState {
 public:
  // programFolder holds ErrLog.txt when it is writable, else dataFolder does; dataFolder also
  // holds Voices.ini. The prompter must outlive the state.
  TSpeechState(TSpeechPrompter& prompter, SpeechDeviceFactory deviceFactory,
               std::string programFolder, std::string dataFolder);
  // Purges speech and frees the engine, then the device.
  ~TSpeechState();
  TSpeechState(const TSpeechState&) = delete;
  TSpeechState& operator=(const TSpeechState&) = delete;

  // Creates the engine, the device and the voice list, then applies the first voice, the
  // rate and the volume. A failing step is recorded (error index, a line in ErrLog.txt) and
  // told at the first use; missing voices are told at once.
  void InitSpeech();
  // Applies the selected voice, the output format (16 kHz, else 22.05 kHz) and the device.
  void ApplyVoice();
  // True when speech is NOT ready, after telling the user why; false when it is ready.
  bool CheckSpeechReady();

  // The voice list's selection changed: applies it.
  void SpeakerChanged(int index);
  // The rate (-10 to 10) and volume (0 to 100) controls moved.
  void RateChanged(int rate);
  void VolumeChanged(int volume);

  // Renders SAPI XML into 16 kHz 16-bit mono PCM bytes; false (buffer empty) when speech is not
  // ready or the text is refused (then ErrLog.txt says why, naming the passage by its first
  // words). The engine's output is restored afterwards in every case.
  bool SynthesizeToBuffer(std::u16string_view text, std::vector<std::uint8_t>& buffer);

  bool EngineReady() const { return m_engineReady; }
  bool VoicesReady() const { return m_voicesReady; }
  int ErrorIndex() const { return m_errorIndex; }
  const std::vector<SpeakerItem_Struct>& Speakers() const { return m_speakers; }
  // Whether the voice list holds that display name ("美语 男声", …): what voice marks ask.
  bool HasSpeaker(std::string_view displayName) const;
  int SelectedSpeaker() const { return m_selected; }
  int Rate() const { return m_rate; }
  int Volume() const { return m_volume; }
  // The engine for speaking, purging and events; nullptr when it could not be created.
  TSpeechEngine* Engine() { return m_engine.get(); }
  TSpeechAudioDevice* Device() { return m_device.get(); }
  const std::string& ErrLogPath() const { return m_errLogPath; }
  const std::string& LastLogText() const { return m_lastLogText; }
  const TVoiceCatalogue& Catalogue() const { return m_catalogue; }

 private:
  void Log(std::string_view text);
  void Fail(int index);

  TSpeechPrompter& m_prompter;
  SpeechDeviceFactory m_deviceFactory;
  std::string m_dataFolder;
  std::string m_errLogPath;
  std::string m_lastLogText;
  std::unique_ptr<TSpeechAudioDevice> m_device;
  std::unique_ptr<TSpeechEngine> m_engine;
  TMemoryStream m_exportStream;
  TVoiceCatalogue m_catalogue;
  std::vector<SpeakerItem_Struct> m_speakers;
  int m_selected = -1;
  bool m_engineReady = false;
  bool m_voicesReady = false;
  int m_errorIndex = -1;
  int m_rate = kInitialSpeechRate;
  int m_volume = kInitialSpeechVolume;
};

// How a speech passage is named to the user: the first words of its text (SAPI XML, well formed
// or not) without markup, cut after about 40 characters with "…"; UTF-8.
std::string PassageOpening(std::u16string_view text);

// The speech state's voice list as the mark readers ask for it: a voice mark gives voice tags
// when its voice is in the list. Status texts (missing voices) go to status, or nowhere.
class TSpeechVoices final : public TVoiceHost {
 public:
  explicit TSpeechVoices(const TSpeechState& state,
                         std::function<void(std::string_view text)> status = {})
      : m_state(state), m_status(std::move(status)) {}
  bool HasVoice(std::string_view displayName) const override {
    return m_state.HasSpeaker(displayName);
  }
  void SetStatusText(std::string_view text) override {
    if (m_status) m_status(text);
  }

 private:
  const TSpeechState& m_state;
  std::function<void(std::string_view)> m_status;
};

}  // namespace vqtts
