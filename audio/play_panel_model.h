#pragma once
// The play panel without its window: a list of clips, the one chosen, play/pause and stop, the
// position shown as a track-bar percentage and "0:05/1:23", five volume bars, and export of a
// clip's stored bytes. It drives the sound engine; the window (or the command line) shows its
// state and forwards clicks, the 20 ms timer and the engine's end of data.
//
// One thread only, the one that calls the engine.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/object_list.h"
#include "audio/sound_engine.h"
#include "storage/document_container.h"

namespace vqtts {

class TPlayPanelModel {
 public:
  // notifyEnd is handed to the engine with every OpenPlayback: it runs on the engine's worker and
  // must bring the news to this model's thread, which then calls PlayFinished(). Applies the
  // initial volume level 4 (-5 dB) to the engine.
  TPlayPanelModel(TSound& sound, PlayEndCallback notifyEnd);
  // Closes playback. The engine must outlive the panel.
  ~TPlayPanelModel();
  TPlayPanelModel(const TPlayPanelModel&) = delete;
  TPlayPanelModel& operator=(const TPlayPanelModel&) = delete;

  // --- clips: resource records, of which the panel uses the encoding name and the data ---
  void ClearClips() { m_clips.Clear(); }
  // Adds a copy of a clip's record.
  void AddClip(const ResLink_Struct& clip);
  ObjectList<ResLink_Struct>& Clips() { return m_clips; }
  int ClipCount() const { return m_clips.Count(); }
  int Index() const { return m_index; }

  // Closes playback; index 0, saved position 0, timer off, play glyph, track bar at 0.
  void ResetPanel();
  // Makes clip i current and opens playback of it from the start. "WAV22K1C16B" clips (and
  // unnamed ones) play as they are; any other name is decoded as MP3 ("音频解码出错！" and
  // false, without playback, when that fails). False when i is out of range.
  bool SelectClip(int i);
  // ResetPanel, SelectClip(i), then play as if the program pressed the button.
  bool PlayClip(int i);

  // --- the controls ---
  // The play/pause button. byUser: pressed by the user (then OnUserPlay runs first).
  void PlayPause(bool byUser);
  // The stop button: the next play starts from the beginning.
  void Stop();
  // The track bar was moved to position (0..100) by the user.
  void TrackChanged(int position);
  void SetMouseDown(bool down) { m_mouseDown = down; }
  void SetTrackShow(bool show) { m_trackShow = show; }
  bool TrackShow() const { return m_trackShow; }
  // The volume bar with this tag (1..5) was clicked, or the program sets a level 0..5; other
  // values are ignored.
  void SetVolumeLevel(int level);
  int VolumeLevel() const { return m_volumeLevel; }
  // Whether bar 1..5 shows the lit picture.
  bool BarLit(int bar) const { return m_volumeLevel >= bar; }
  // Writes clip Index()'s stored bytes unchanged to path ("保存成功！" or "保存失败！").
  // False without a current clip with data (nothing shown then) or when the write failed.
  bool Export(const std::string& path);

  // --- the timer and the engine ---
  // The 20 ms position timer.
  void Tick();
  // The engine's end of data, on this model's thread.
  void PlayFinished();

  // --- what the window shows ---
  bool TimerOn() const { return m_timerOn; }
  bool ShowsPauseGlyph() const { return m_pauseGlyph; }
  int TrackPosition() const { return m_trackPosition; }
  const std::string& ProgressText() const { return m_progressText; }
  double SavedPosition() const { return m_savedPosition; }

  // "1:23": whole minutes, then whole seconds as two digits.
  static std::string ProgressTime(double seconds);

  // Optional hooks of the host.
  std::function<void()> OnUserPlay;
  std::function<void()> OnPlayFinished;

 private:
  TSound& m_sound;
  PlayEndCallback m_notifyEnd;
  ObjectList<ResLink_Struct> m_clips{true};
  int m_index = 0;
  int m_volumeLevel = 4;
  double m_savedPosition = 0;
  bool m_timerOn = false;
  bool m_pauseGlyph = false;
  bool m_mouseDown = false;
  bool m_trackShow = true;
  int m_trackPosition = 0;
  std::string m_progressText = "0:00/0:00";
};

}  // namespace vqtts
