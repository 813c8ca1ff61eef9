// The editor frame's bottom panel — the speech settings ("TTS设置"), the speak button and the
// clip player ("原声播放") — and the frame's speech state and reading aloud behind them.

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include "audio/speech_device.h"
#include "audio/ui/sound_play_panel_frame.h"
#include "shell/ui/application.h"
#include "shell/ui/tts_frame.h"
#include "shell/ui/tts_frame_read_aloud.h"
#include "speech/read_aloud.h"
#include "support/ui/desktop.h"
#include "support/ui/error_prompt_form.h"
#include "support/ui/qt_text.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {
namespace {

// A teacher previews a script again and again: one key starts and stops the reading.
const QKeySequence kSpeakKey(Qt::Key_F5);

// Missing voices are told by the frame's own voices-missing prompt, speech errors through the
// message boxes; the voices' download page opens in the desktop's browser.
class TFrameSpeechPrompter final : public TSpeechPrompter {
 public:
  // The owner becomes the parent of the voices-missing prompt, so Qt deletes that prompt together
  // with the owner.
  explicit TFrameSpeechPrompter(QWidget* owner) : m_owner(owner) {}
  // The prompt is built on first use and reused after that. QPointer turns null if the dialog is
  // deleted, and the next call then builds a new one. exec() blocks until the teacher closes it.
  void ShowVoicesMissing() override {
    if (!m_prompt) m_prompt = new TTTSErrorPromptfrm(m_owner);
    m_prompt->exec();
  }
  // When the desktop cannot open the address, the message-box prompter is asked instead.
  void OpenWebPage(std::string_view address) override {
    if (!OpenWebAddress(QUrl(Q8(address)))) m_messages.OpenWebPage(address);
  }
  void ShowSpeechError(std::string_view message) override { m_messages.ShowSpeechError(message); }

 private:
  QWidget* m_owner;
  QPointer<TTTSErrorPromptfrm> m_prompt;  // made at its first use, kept with the frame
  // The message-box prompter that errors go to, and that page addresses go to when the desktop
  // fails.
  TReporterSpeechPrompter m_messages;
};

// The page step is a tenth of the range, using integer division. Speed runs from -10 to 10, so its
// step is 2; volume runs from 0 to 100, so its step is 10.
QSlider* SettingBar(QWidget* parent, const QString& name, int minimum, int maximum, int value) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(minimum, maximum);
  bar->setValue(value);
  bar->setFixedWidth(86);
  bar->setPageStep((maximum - minimum) / 10);
  return bar;
}

}  // namespace

// The panel is built before the speech state exists, so every control handler checks m_speech or
// m_readAloud before using it.
void TTTSFrame::BuildSpeechPanel() {
  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  auto* row = new QHBoxLayout(BottomPanel);
  row->setContentsMargins(4, 0, 4, 2);
  row->setSpacing(6);

  TTSGroup = new QGroupBox(QStringLiteral("TTS设置"), BottomPanel);
  TTSGroup->setObjectName(QStringLiteral("TTSGroup"));
  auto* settings = new QHBoxLayout(TTSGroup);
  settings->setContentsMargins(6, 2, 6, 4);
  settings->setSpacing(4);
  // setBuddy ties each label to the control it names.
  auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, TTSGroup);
    l->setBuddy(buddy);
    return l;
  };
  SpeakerCombo = new QComboBox(TTSGroup);
  SpeakerCombo->setObjectName(QStringLiteral("SpeakerCombo"));
  SpeakerCombo->setMinimumWidth(96);
  // The bars start at the initial speech values. If they are moved before speech is up,
  // StartSpeech passes the new values on.
  SpeedBar = SettingBar(TTSGroup, QStringLiteral("SpeedBar"), -10, 10, kInitialSpeechRate);
  VolumeBar = SettingBar(TTSGroup, QStringLiteral("VolumeBar"), 0, 100, kInitialSpeechVolume);
  ReadPosCheck = new QCheckBox(QStringLiteral("光标追踪"), TTSGroup);
  ReadPosCheck->setObjectName(QStringLiteral("ReadPosCheck"));
  ReadPosCheck->setChecked(true);
  ReadPosCheck->setToolTip(QStringLiteral("朗读时选中正在读的词"));
  settings->addWidget(label(QStringLiteral("默认声音"), SpeakerCombo));
  settings->addWidget(SpeakerCombo);
  settings->addSpacing(4);
  settings->addWidget(label(QStringLiteral("语速"), SpeedBar));
  settings->addWidget(SpeedBar);
  settings->addWidget(label(QStringLiteral("音量"), VolumeBar));
  settings->addWidget(VolumeBar);
  settings->addSpacing(4);
  settings->addWidget(ReadPosCheck);
  row->addWidget(TTSGroup);

  // The caption comes from kSpeakCaption. SetSpeakCaption compares later captions with
  // kStopCaption to choose the icon.
  SpeakBtn =
      new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay),
                      QString::fromUtf8(kSpeakCaption.data(), kSpeakCaption.size()), BottomPanel);
  SpeakBtn->setObjectName(QStringLiteral("SpeakBtn"));
  SpeakBtn->setToolTip(
      QStringLiteral("朗读/停止 (%1)").arg(kSpeakKey.toString(QKeySequence::NativeText)));
  SpeakBtn->setMinimumSize(76, 40);
  SpeakBtn->setFocusPolicy(Qt::NoFocus);  // the cursor stays in the script
  row->addWidget(SpeakBtn, 0, Qt::AlignBottom);

  SoundGroup = new QGroupBox(QStringLiteral("原声播放"), BottomPanel);
  SoundGroup->setObjectName(QStringLiteral("SoundGroup"));
  auto* sound = new QHBoxLayout(SoundGroup);
  sound->setContentsMargins(2, 0, 2, 0);
  // Without a sound engine no play panel is built and the group is greyed out. StopReading checks
  // PlayPanel before using it.
  if (TSound* engine = ProgramSound()) {
    PlayPanel = new TSoundPlayPanelFrame(*engine, SoundGroup);
    PlayPanel->ExportBtn->hide();
    // A play press or a clip's end is passed on only once a read-aloud state exists. Before the
    // first speak press these events reach nothing.
    PlayPanel->SetOnUserPlay([this] {
      if (m_readAloud) m_readAloud->Reader().PanelPlayPressed();
    });
    PlayPanel->SetOnPlayFinished([this] {
      if (m_readAloud) m_readAloud->Reader().ClipFinished();
    });
    sound->addWidget(PlayPanel);
  } else {
    SoundGroup->setEnabled(false);
  }
  row->addWidget(SoundGroup, 1);

  // Mouse down, as the button of the original acted.
  connect(SpeakBtn, &QPushButton::pressed, this, &TTTSFrame::SpeakBtnPress);
  // WindowShortcut makes F5 work wherever focus is in the window, the script editor included. It
  // calls the same slot as the button.
  auto* speakKey = new QShortcut(kSpeakKey, this);
  speakKey->setContext(Qt::WindowShortcut);
  connect(speakKey, &QShortcut::activated, this, &TTTSFrame::SpeakBtnPress);

  // An index of -1 (an empty list) is ignored. During StartSpeech's refill, the signal blocker
  // keeps this handler silent.
  connect(SpeakerCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (m_speech && index >= 0) m_speech->SpeakerChanged(index);
  });
  connect(SpeedBar, &QSlider::valueChanged, this, [this](int rate) {
    if (m_speech) m_speech->RateChanged(rate);
  });
  connect(VolumeBar, &QSlider::valueChanged, this, [this](int volume) {
    if (m_speech) m_speech->VolumeChanged(volume);
  });

  // Speech starts once the frame has been given its folders and device, but before a teacher
  // can ask for it: a machine without voices is told at start.
  QTimer::singleShot(0, this, [this] { Speech(); });
}

// Speech is created on first use. The prompter is made first because the speech state takes it by
// reference. A test factory replaces OpenSpeechDevice when one is set. An empty program folder
// falls back to the data folder.
TSpeechState& TTTSFrame::Speech() {
  if (!m_speech) {
    m_speechPrompter = std::make_unique<TFrameSpeechPrompter>(this);
    m_speech = std::make_unique<TSpeechState>(
        *m_speechPrompter, m_speechDeviceFactory ? m_speechDeviceFactory : OpenSpeechDevice,
        (m_programFolder.isEmpty() ? m_dataFolder : m_programFolder).toStdString(),
        m_dataFolder.toStdString());
    m_speech->InitSpeech();
    StartSpeech();
  }
  return *m_speech;
}

// Needs m_speech. The blocker keeps clear() and addItem() from sending SpeakerChanged for each
// step of the refill. SpeechStarted is emitted last, and TWindowSettings::Restore may wait on it
// to pick the stored voice. That pick then goes through currentIndexChanged as usual.
void TTTSFrame::StartSpeech() {
  {
    const QSignalBlocker quiet(SpeakerCombo);
    SpeakerCombo->clear();
    for (const SpeakerItem_Struct& speaker : m_speech->Speakers())
      SpeakerCombo->addItem(Q8(speaker.DisplayName));
    SpeakerCombo->setCurrentIndex(m_speech->SelectedSpeaker());
  }
  // Bars moved before speech was up count.
  if (SpeedBar->value() != m_speech->Rate()) m_speech->RateChanged(SpeedBar->value());
  if (VolumeBar->value() != m_speech->Volume()) m_speech->VolumeChanged(VolumeBar->value());
  emit SpeechStarted();
}

// Speech is created before the reader that uses it. PlayPanel may be null when there is no sound
// engine.
TFrameReadAloud& TTTSFrame::ReadAloudState() {
  if (!m_readAloud) {
    TSpeechState& speech = Speech();
    m_readAloud = std::make_unique<TFrameReadAloud>(*this, speech, *m_resources, PlayPanel);
  }
  return *m_readAloud;
}

// Null until the first speak press, or after EndReadAloud.
TReadAloud* TTTSFrame::ReadAloud() { return m_readAloud ? &m_readAloud->Reader() : nullptr; }

std::chrono::steady_clock::time_point TTTSFrame::WordEventsRaisedAt() const {
  // A default time point (the clock's epoch) means no reader exists yet.
  return m_readAloud ? m_readAloud->EventsRaisedAt() : std::chrono::steady_clock::time_point();
}

bool TTTSFrame::Reading() const { return m_readAloud && m_readAloud->Reader().Reading(); }

// Ignored while an audio export runs. The export sets m_exporting for its whole length on this
// thread.
void TTTSFrame::SpeakBtnPress() {
  if (m_exporting) return;
  ReadAloudState().Reader().SpeakPressed();
}

void TTTSFrame::StopSpeaking() {
  if (m_readAloud) m_readAloud->Reader().StopSpeaking();
}

// With no reader yet, a clip started from the play panel is still stopped.
void TTTSFrame::StopReading() {
  if (m_readAloud)
    m_readAloud->Reader().StopReading();
  else if (PlayPanel)
    PlayPanel->StopBtnClick();
}

// Reading is stopped before the reader is destroyed. After the reset, the play panel callbacks
// find m_readAloud null and do nothing.
void TTTSFrame::EndReadAloud() {
  StopReading();
  m_readAloud.reset();
}

void TTTSFrame::SetSpeakCaption(const QString& caption) {
  SpeakBtn->setText(caption);
  // Only the stop caption gets the stop icon; every other caption gets the play icon.
  const bool speaking = caption == QString::fromUtf8(kStopCaption.data(), kStopCaption.size());
  SpeakBtn->setIcon(style()->standardIcon(speaking ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
}

void TTTSFrame::SetSpeechStatus(const QString& text) { StatusPanel0->setText(text); }

}  // namespace vqtts
