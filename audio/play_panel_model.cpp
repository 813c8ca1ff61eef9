/*
 * Holds the play panel's state over a shared TSound. Clips are copied into the panel's list.
 * SelectClip opens playback of one clip, and PlayPause starts or pauses it. m_savedPosition
 * carries the position across pauses, stops, track moves and reopening. Tick converts the engine's
 * position into the track percentage and the text. PlayFinished resets the panel after the
 * engine's end of data.
 */
#include "audio/play_panel_model.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "Common/replacing_file.h"
#include "Common/reporter.h"
#include "audio/pcm_format.h"

namespace vqtts {
namespace {

constexpr std::string_view kSaved = "保存成功！";
constexpr std::string_view kSaveFailed = "保存失败！";
constexpr std::string_view kDecodeFailed = "音频解码出错！";

}  // namespace

TPlayPanelModel::TPlayPanelModel(TSound& sound, PlayEndCallback notifyEnd)
    : m_sound(sound), m_notifyEnd(std::move(notifyEnd)) {
  // Sends the starting level 4 to the engine as 4 × 500 − 2500 = −500.
  SetVolumeLevel(m_volumeLevel);
}

TPlayPanelModel::~TPlayPanelModel() { ResetPanel(); }

void TPlayPanelModel::AddClip(const ResLink_Struct& clip) {
  auto copy = std::make_unique<ResLink_Struct>();
  CopyResource(clip, *copy);
  m_clips.Add(std::to_string(clip.ResId), std::move(copy));
}

void TPlayPanelModel::ResetPanel() {
  m_sound.ClosePlayback();
  // The index returns to 0 even with no clips, so every user of it checks the range.
  m_index = 0;
  m_savedPosition = 0;
  m_timerOn = false;
  m_pauseGlyph = false;
  m_trackPosition = 0;
}

bool TPlayPanelModel::SelectClip(int i) {
  if (i < 0 || i >= ClipCount()) return false;
  m_index = i;
  m_savedPosition = 0;
  const ResLink_Struct& clip = *m_clips.Item(i);
  if (IsWavEncodingName(clip.EncodeName)) {
    m_sound.SetPlayData(clip.Data);
  } else {
    // Every other name is taken for MP3, decoded into the engine's clip buffer.
    if (m_sound.LoadMp3Clip(clip.Data) < 0) {
      // Nothing stays open, so play cannot start the previous clip in this one's place.
      m_sound.ClosePlayback();
      Reporter().ShowMessage(kDecodeFailed, kDefaultCaption, MessageKind::Error);
      return false;
    }
    // Plays the decoded PCM from the engine's clip buffer, not the stored MP3 bytes.
    m_sound.SetPlayData(m_sound.ClipData());
  }
  m_sound.OpenPlayback(m_notifyEnd);
  return true;
}

bool TPlayPanelModel::PlayClip(int i) {
  ResetPanel();
  if (!SelectClip(i)) return false;
  PlayPause(false);
  return true;
}

void TPlayPanelModel::PlayPause(bool byUser) {
  if (m_sound.IsPlaying()) {
    // Saved before pausing, so the next play resumes from this position.
    m_savedPosition = m_sound.GetPosition();
    m_sound.Pause();
    m_pauseGlyph = false;
    m_timerOn = false;
    return;
  }
  if (byUser && OnUserPlay) OnUserPlay();
  // The clip editor shares the engine and closes its playback when it closes: the current clip is
  // opened again, from where it was.
  if (!m_sound.IsOpened() && m_index >= 0 && m_index < ClipCount()) {
    // SelectClip zeroes the saved position, so it is kept here and restored.
    const double saved = m_savedPosition;
    if (!SelectClip(m_index)) return;
    m_savedPosition = saved;
  }
  m_sound.Seek(m_savedPosition);
  m_sound.Play();
  // The glyph and the timer turn on only if the engine reports that it is playing.
  if (m_sound.IsPlaying()) {
    m_pauseGlyph = true;
    m_timerOn = true;
  }
}

void TPlayPanelModel::Stop() {
  // Pauses rather than closes, so the clip stays open for the next play.
  m_sound.Pause();
  // Moving the track bar to 0 is a change like the user's: it seeks to the start.
  TrackChanged(0);
  m_pauseGlyph = false;
  // Set here because TrackChanged skips its seek while the mouse is down or the track is hidden.
  m_savedPosition = 0;
}

void TPlayPanelModel::TrackChanged(int position) {
  m_trackPosition = position;
  if (m_mouseDown || !m_trackShow) return;
  // Percent to seconds: position 50 of an 80 s clip gives 40 s.
  m_savedPosition = position * m_sound.GetDuration() * 0.01;
  m_sound.Seek(m_savedPosition);
}

void TPlayPanelModel::SetVolumeLevel(int level) {
  if (level < 0 || level > 5) return;
  m_volumeLevel = level;
  // Levels 0..5 map to −2500..0 in steps of 500.
  m_sound.SetVolume(level * 500 - 2500);
}

bool TPlayPanelModel::Export(const std::string& path) {
  if (m_index < 0 || m_index >= ClipCount()) return false;
  const ResLink_Struct& clip = *m_clips.Item(m_index);
  if (clip.Data.empty()) return false;
  TReplacingFile file;
  // Each step runs only if the one before it succeeded, so Commit follows a complete write.
  const bool saved = file.Open(path) && file.Stream().WriteAll(clip.Data) && file.Commit();
  Reporter().ShowMessage(saved ? kSaved : kSaveFailed, kDefaultCaption,
                         saved ? MessageKind::Information : MessageKind::Error);
  return saved;
}

void TPlayPanelModel::Tick() {
  if (m_mouseDown || !m_trackShow) return;
  const double duration = m_sound.GetDuration();
  const double position = m_sound.GetPosition();
  // Zero duration would divide by zero; the timer stops instead.
  if (duration == 0) {
    m_timerOn = false;
    return;
  }
  const double percent = position / duration * 100;
  // Rounds half up: 49.6 percent shows as 50.
  m_trackPosition = static_cast<int>(percent + 0.5);
  m_progressText = ProgressTime(position) + "/" + ProgressTime(duration);
  // Stops the timer only at exactly 100 percent.
  if (percent == 100) m_timerOn = false;
}

void TPlayPanelModel::PlayFinished() {
  m_pauseGlyph = false;
  m_savedPosition = 0;
  if (OnPlayFinished) OnPlayFinished();
}

std::string TPlayPanelModel::ProgressTime(double seconds) {
  // Truncates the seconds: 83.9 s shows as "1:23".
  const auto whole = static_cast<long long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace vqtts
