#pragma once
// TSoundPlayPanelFrame: the small clip player that the editor frame shows in "原声播放". It plays
// one clip out of a list of resource records through the sound engine: play/pause and stop, a
// position track bar with "0:05/1:23", five volume bars, and an export button that writes the
// clip's stored bytes to a file. The logic is TPlayPanelModel's; this widget shows its state and
// hands it the clicks, the 20 ms position timer and the engine's end of data. GUI thread only.

#include <array>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "audio/play_panel_model.h"

namespace vqtts {

class TSoundPlayPanelFrame : public QWidget {
  Q_OBJECT

 public:
  // The engine must outlive the panel.
  explicit TSoundPlayPanelFrame(TSound& sound, QWidget* parent = nullptr);
  ~TSoundPlayPanelFrame() override;

  TPlayPanelModel& Model() { return m_model; }

  // Host hooks: the user pressed play (before playback resumes); the engine reached the end of
  // the clip.
  void SetOnUserPlay(std::function<void()> hook) { m_model.OnUserPlay = std::move(hook); }
  void SetOnPlayFinished(std::function<void()> hook) { m_onPlayFinished = std::move(hook); }

  // The clip list holds only a copy of clip (an unnamed encoding counts as PCM), which plays
  // from its start. False when it cannot be played ("音频解码出错！" for a bad MP3 clip).
  bool PlayResource(const ResLink_Struct& clip);
  // The buttons, as if clicked (the program's presses: OnUserPlay is not called for play).
  void PlayPauseClick(bool byUser = true);
  void StopBtnClick();
  // Clicking volume bar 1..5.
  void VolumeBarClick(int level);
  // The save dialog, then the current clip's stored bytes into the chosen file.
  void ExportBtnClick();
  // Closes playback and shows the empty state.
  void ResetPanel();

  QToolButton* PlayPauseBtn;
  QToolButton* StopBtn;
  QSlider* TrackBar;
  QCheckBox* TrackShowCheck;
  QLabel* ProgressLabel;
  std::array<QLabel*, 5> VolumeImgs{};  // V1Img .. V5Img
  QToolButton* ExportBtn;
  QTimer PosTimer;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PosTimerTick();
  void TrackBarChanged();
  // Shows the model's state: glyph, timer, track bar, label and bars.
  void ShowState();
  void EndOfData();

  // Set while the widget lives; the engine's end of data may arrive after it has gone. Made
  // before the model, whose end-of-data callback watches it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  TPlayPanelModel m_model;
  std::function<void()> m_onPlayFinished;
  QPixmap m_onImg;   // VOnImg: a lit bar
  QPixmap m_offImg;  // VOffImg: an unlit bar
};

}  // namespace vqtts
