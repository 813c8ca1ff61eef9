#pragma once
// The play panel model as the read-aloud's clip player: a clip chunk becomes the panel's only
// clip and plays; the panel's end of playback and the user's play go back to the reader.

#include "audio/play_panel_model.h"
#include "speech/read_aloud.h"

namespace vqtts {

class TPlayPanelClipPlayer final : public TReadAloudClipPlayer {
 public:
  // The panel must outlive the player.
  explicit TPlayPanelClipPlayer(TPlayPanelModel& panel) : m_panel(panel) {}

  // Hands the panel's end of playback (PlayFinished) and the user's play to reader, which must
  // outlive the panel's use of them.
  void Connect(TReadAloud& reader);

  void StopPressed() override;
  bool PlayClip(const ResLink_Struct& clip) override;

 private:
  TPlayPanelModel& m_panel;
};

}  // namespace vqtts
