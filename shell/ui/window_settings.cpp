/*
 * Keeps window geometry, pane widths, speech settings, dialog folders and recent documents in an
 * INI file. Every method returns early when no path was given, and otherwise opens a fresh
 * QSettings; the changes are written when that object is destroyed. Restore feeds the frame's bars
 * and check box directly. It defers the voice choice until the frame's SpeechStarted, because the
 * voice list is empty until speech is up. RememberDialogFolders installs callbacks that map a
 * dialog caption to a purpose key under "Folders/".
 */
#include "shell/ui/window_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QSettings>
#include <QSlider>
#include <QWidget>

#include "shell/ui/tts_frame.h"
#include "support/ui/message_box.h"

namespace vqtts {

namespace {

const QString kGeometryKey = QStringLiteral("Window/Geometry");
const QString kSideBarKey = QStringLiteral("Window/SideBarWidth");
const QString kSideBrowserKey = QStringLiteral("Window/SideBrowserWidth");
const QString kVoiceKey = QStringLiteral("Speech/Voice");
const QString kRateKey = QStringLiteral("Speech/Rate");
const QString kVolumeKey = QStringLiteral("Speech/Volume");
const QString kFollowKey = QStringLiteral("Speech/FollowCursor");
const QString kRecentKey = QStringLiteral("RecentDocuments/Files");
// A prefix: the folder for the "Documents" purpose is stored under "Folders/Documents".
const QString kFoldersGroup = QStringLiteral("Folders/");

// A stored number, or fallback when the value is missing or not a number.
int IntValue(const QSettings& settings, const QString& key, int fallback) {
  // A missing key gives an invalid QVariant, whose toInt reports ok as false, so the fallback is
  // used.
  bool ok = false;
  const int value = settings.value(key).toInt(&ok);
  return ok ? value : fallback;
}

void SelectVoice(QComboBox& combo, const QString& voice) {
  // A voice not in the list leaves the current choice as it is.
  const int index = combo.findText(voice);
  if (index >= 0) combo.setCurrentIndex(index);
}

}  // namespace

// Known captions map to a shared key. For example, the open and save dialog captions both give
// "Documents". Any other caption is used as its own key.
QString DialogPurpose(const QString& caption) {
  static const std::pair<const char*, const char*> purposes[] = {
      {"打开", "Documents"}, {"保存", "Documents"},  {"插入图片", "Pictures"},
      {"音频导出", "Audio"}, {"试卷分离", "Papers"}, {"请选择目录", "Upgrade"}};
  for (const auto& [known, purpose] : purposes) {
    if (caption == QString::fromUtf8(known)) return QString::fromLatin1(purpose);
  }
  return caption;
}

TWindowSettings::TWindowSettings(const QString& configHome) {
  // An empty configHome leaves m_path empty, so Enabled() is false and every method does nothing.
  if (!configHome.isEmpty())
    m_path = configHome + QLatin1Char('/') + QString::fromLatin1(kWindowSettingsFile);
}

// Passes this, the Owner registered in RememberDialogFolders, whose callbacks capture this
// pointer.
TWindowSettings::~TWindowSettings() { ClearDialogFolderMemory(this); }

std::unique_ptr<QSettings> TWindowSettings::Open() const {
  return std::make_unique<QSettings>(m_path, QSettings::IniFormat);
}

void TWindowSettings::Restore(QMainWindow& window, TTTSFrame& frame) const {
  if (!Enabled()) return;
  const auto settings = Open();
  // Qt checks the stored geometry and keeps the window on a screen that is there now.
  window.restoreGeometry(settings->value(kGeometryKey).toByteArray());
  // The frame's current widths are the fallbacks, so missing keys change nothing.
  frame.SetPaneWidths(IntValue(*settings, kSideBarKey, frame.SideBarWidth()),
                      IntValue(*settings, kSideBrowserKey, frame.SideBrowserWidth()));
  frame.SpeedBar->setValue(IntValue(*settings, kRateKey, frame.SpeedBar->value()));
  frame.VolumeBar->setValue(IntValue(*settings, kVolumeKey, frame.VolumeBar->value()));
  // Defaults to checked, matching the check box's state when the panel is built.
  frame.ReadPosCheck->setChecked(settings->value(kFollowKey, true).toBool());
  const QString voice = settings->value(kVoiceKey).toString();
  if (voice.isEmpty()) return;
  // Before speech is up the combo is empty. The choice then waits for SpeechStarted, which
  // StartSpeech emits after filling the list. The combo is the connection's context and the voice
  // is copied, and the single-shot connection fires only once.
  if (frame.SpeakerCombo->count() > 0) {
    SelectVoice(*frame.SpeakerCombo, voice);
  } else {
    QComboBox* combo = frame.SpeakerCombo;
    QObject::connect(
        &frame, &TTTSFrame::SpeechStarted, combo, [combo, voice] { SelectVoice(*combo, voice); },
        Qt::SingleShotConnection);
  }
}

void TWindowSettings::Save(const QMainWindow& window, const TTTSFrame& frame) const {
  if (!Enabled()) return;
  const auto settings = Open();
  settings->setValue(kGeometryKey, window.saveGeometry());
  settings->setValue(kSideBarKey, frame.SideBarWidth());
  settings->setValue(kSideBrowserKey, frame.SideBrowserWidth());
  // Before speech is up the list is empty: the voice chosen last time stays.
  if (frame.SpeakerCombo->count() > 0)
    settings->setValue(kVoiceKey, frame.SpeakerCombo->currentText());
  settings->setValue(kRateKey, frame.SpeedBar->value());
  settings->setValue(kVolumeKey, frame.VolumeBar->value());
  settings->setValue(kFollowKey, frame.ReadPosCheck->isChecked());
}

void TWindowSettings::RememberDialogFolders(const QWidget* window) {
  if (!Enabled()) return;
  // Only dialogs whose parent belongs to this top-level window use the stored folders. Other
  // dialogs get an empty folder and record nothing.
  auto ours = [window](const QWidget* parent) { return parent && parent->window() == window; };
  DialogFolderMemory_Struct memory;
  memory.Folder = [this, ours](const QWidget* parent, const QString& caption) {
    return ours(parent) ? Folder(DialogPurpose(caption)) : QString();
  };
  memory.Chosen = [this, ours](const QWidget* parent, const QString& caption,
                               const QString& folder) {
    if (ours(parent)) SetFolder(DialogPurpose(caption), folder);
  };
  memory.Owner = this;
  SetDialogFolderMemory(std::move(memory));
}

QString TWindowSettings::Folder(const QString& purpose) const {
  // Empty when disabled or when nothing is stored for the purpose.
  if (!Enabled()) return QString();
  return Open()->value(kFoldersGroup + purpose).toString();
}

void TWindowSettings::SetFolder(const QString& purpose, const QString& folder) const {
  if (Enabled()) Open()->setValue(kFoldersGroup + purpose, folder);
}

QStringList TWindowSettings::RecentDocuments() const {
  if (!Enabled()) return {};
  return Open()->value(kRecentKey).toStringList();
}

void TWindowSettings::SetRecentDocuments(const QStringList& paths) const {
  if (Enabled()) Open()->setValue(kRecentKey, paths);
}

}  // namespace vqtts
