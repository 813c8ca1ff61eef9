#pragma once
// The clip editor's waveform picture (`Image`) and its three markers (`PosImg`, `SelStartImg`,
// `SelEndImg`). They show what the editor's clip model and waveform columns hold; mouse input
// goes back to the editor through the callbacks. GUI thread only.

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include "audio/clip_model.h"
#include "audio/wave_columns.h"

namespace vqtts {

// Colours of the picture.
inline const QColor kWaveBackground = Qt::black;
inline const QColor kWaveZeroLine = QColor(128, 0, 0);  // maroon
inline const QColor kWavePen = Qt::blue;
inline const QColor kWaveLive = Qt::yellow;
inline const QColor kWaveEdgeTimes = Qt::yellow;
inline const QColor kWaveSelection = QColor(132, 132, 132);
inline const QColor kWavePlayLine = Qt::red;

class TWaveView : public QWidget {
  Q_OBJECT

 public:
  TWaveView(const TClipModel& model, const TWaveColumns& columns, QWidget* parent = nullptr);

  // The horizontal scroll position in waveform pixels.
  void SetScroll(int pixels);
  int Scroll() const { return m_scroll; }
  // The red play line at a time; hidden with NaN.
  void SetPlayLine(double seconds);
  double PlayLine() const { return m_playLine; }
  // Recording: the last second of samples, drawn over the whole width in yellow instead of the
  // clip. An empty span ends it.
  void SetLiveSamples(std::span<const std::int16_t> samples);
  bool ShowsLive() const { return m_live; }
  // The columns changed: the picture is drawn again.
  void ColumnsChanged();
  // What the view shows now, overlays included.
  QImage Frame();

  std::function<void(QMouseEvent*)> OnPress;
  std::function<void(QMouseEvent*)> OnMove;
  std::function<void(QMouseEvent*)> OnRelease;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The clip's columns in view, on black with the zero line.
  void RenderWave();
  void RenderLive(QImage& image) const;
  void DrawOverlays(QImage& image) const;

  const TClipModel& m_model;
  const TWaveColumns& m_columns;
  QImage m_wave;  // the columns in view, without overlays
  bool m_waveDirty = true;
  int m_scroll = 0;
  double m_playLine = NAN;
  bool m_live = false;
  std::vector<std::int16_t> m_liveSamples;
};

// A marker above the waveform: an 8 x 8 downward triangle, black outline on white, filled black
// when it is the active one. Its tip points at its time; its hint is that time.
class TClipMarker : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 8;

  TClipMarker(ClipMarker which, QWidget* parent = nullptr);
  ClipMarker Which() const { return m_which; }
  void SetActive(bool active);
  bool Active() const { return m_active; }

  std::function<void(TClipMarker*, QMouseEvent*)> OnPress;
  std::function<void(TClipMarker*, QMouseEvent*)> OnMove;
  std::function<void(TClipMarker*, QMouseEvent*)> OnRelease;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ClipMarker m_which;
  bool m_active = false;
};

}  // namespace vqtts
