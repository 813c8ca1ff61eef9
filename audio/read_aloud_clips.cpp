/*
 * Routes the panel's end-of-play and user-play hooks to the reader. PlayClip stops the panel,
 * replaces its list with a copy of the single clip, and plays index 0.
 */
#include "audio/read_aloud_clips.h"

namespace vqtts {

void TPlayPanelClipPlayer::Connect(TReadAloud& reader) {
  m_panel.OnPlayFinished = [&reader] { reader.ClipFinished(); };
  m_panel.OnUserPlay = [&reader] { reader.PanelPlayPressed(); };
}

void TPlayPanelClipPlayer::StopPressed() { m_panel.Stop(); }

bool TPlayPanelClipPlayer::PlayClip(const ResLink_Struct& clip) {
  m_panel.Stop();
  m_panel.ClearClips();
  m_panel.AddClip(clip);
  return m_panel.PlayClip(0);
}

}  // namespace vqtts
