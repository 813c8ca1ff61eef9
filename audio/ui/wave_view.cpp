/*
 * Draws the clip editor's waveform and the markers above it. The clip's picture is rendered from
 * the per-column extremes of TWaveColumns into a cached image, m_wave. That cache is redrawn only
 * when m_waveDirty is set or the widget's size changes. Frame copies the cache, or renders the
 * live samples while recording, and then draws the edge times, the selection and the play line on
 * top. Mouse input goes to the On* callbacks, and each marker passes itself so that one handler
 * can serve all three.
 */
#include "audio/ui/wave_view.h"

#include <algorithm>
#include <limits>

#include <QPainter>
#include <QPolygon>

namespace vqtts {

TWaveView::TWaveView(const TClipModel& model, const TWaveColumns& columns, QWidget* parent)
    : QWidget(parent), m_model(model), m_columns(columns) {
  // The frame covers every pixel of the widget, so Qt need not clear the background before each
  // paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
}

void TWaveView::SetScroll(int pixels) {
  if (pixels == m_scroll) return;
  m_scroll = pixels;
  // A new scroll position changes which columns are visible, so the cached picture must be
  // rendered again.
  m_waveDirty = true;
  update();
}

void TWaveView::SetPlayLine(double seconds) {
  // NaN never compares equal to itself, so two hidden lines count as the same only through the
  // isnan pair.
  const bool same = (std::isnan(seconds) && std::isnan(m_playLine)) || seconds == m_playLine;
  if (same) return;
  // Only the strips of the old and the new line are painted again.
  for (const double at : {m_playLine, seconds}) {
    // The strip is 3 pixels wide and starts one pixel to the left, so it covers the line's pixel
    // on both sides.
    if (!std::isnan(at)) update(TClipModel::PixelOfTime(at, m_scroll) - 1, 0, 3, height());
  }
  m_playLine = seconds;
}

void TWaveView::SetLiveSamples(std::span<const std::int16_t> samples) {
  m_live = !samples.empty();
  // The samples are copied, so the caller's buffer may change after the call returns.
  m_liveSamples.assign(samples.begin(), samples.end());
  // When recording ends, the cached clip picture is marked to be rendered again on the next frame.
  if (!m_live) m_waveDirty = true;
  update();
}

void TWaveView::ColumnsChanged() {
  m_waveDirty = true;
  update();
}

void TWaveView::RenderWave() {
  // expandedTo keeps the image at least 1 x 1, so a zero-sized widget still gets a valid image.
  m_wave = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  m_wave.fill(kWaveBackground);
  QPainter painter(&m_wave);
  // For a height of 200, zero is 100 and scale is about 0.00305, so a sample of 16384 plots 50
  // pixels above the line.
  const int zero = height() / 2;
  painter.setPen(kWaveZeroLine);
  painter.drawLine(0, zero, width() - 1, zero);

  // A line through each column's largest sample (at its left edge) and smallest (one pixel
  // on), as far as the scaled value lies on its side of the zero line; from the column before
  // the view, so that the line enters it. It starts at the zero line of the clip's start.
  const double scale = zero / 32768.0;
  QPolygon line;
  // The range starts one column before the view, so the polyline enters from off-screen and does
  // not start at the left edge.
  const int first = std::max(0, m_scroll - 1);
  const int last = std::min(m_columns.Width() - 1, m_scroll + width());
  // The clip's first column lies at x = -m_scroll, so the line starts on the zero line there.
  if (first == 0) line << QPoint(-m_scroll, zero);
  for (int column = first; column <= last; ++column) {
    // A column without samples adds no points, and the line joins its neighbours across it.
    if (!m_columns.HasSamples(column)) continue;
    const int high = static_cast<int>(m_columns.Max(column) * scale);
    const int low = static_cast<int>(m_columns.Min(column) * scale);
    if (high >= 0) line << QPoint(column - m_scroll, zero - high);
    if (low <= 0) line << QPoint(column + 1 - m_scroll, zero - low);
  }
  painter.setPen(kWavePen);
  painter.drawPolyline(line);
  m_waveDirty = false;
}

void TWaveView::RenderLive(QImage& image) const {
  image.fill(kWaveBackground);
  QPainter painter(&image);
  painter.setPen(kWaveLive);
  const int zero = height() / 2;
  const int w = std::max(1, width());
  // The last second spread over the width: each pixel column shows the samples that fall in it.
  const std::size_t count = m_liveSamples.size();
  std::size_t at = 0;
  for (int x = 0; x < w && at < count; ++x) {
    // The width stands for 22050 samples. With w = 441, pixel 0 ends at sample 50 and pixel 1 at
    // sample 100. The max with at + 1 makes every pixel take at least one sample when the width
    // exceeds the sample count.
    const std::size_t end = std::max(at + 1, static_cast<std::size_t>((x + 1) * 22050LL / w));
    int high = std::numeric_limits<int>::min();
    int low = std::numeric_limits<int>::max();
    for (; at < end && at < count; ++at) {
      // Larger samples give smaller y, so the names high and low hold the opposite extremes;
      // drawLine does not care about their order.
      const int y = zero - m_liveSamples[at] * zero / 32767;
      high = std::max(high, y);
      low = std::min(low, y);
    }
    painter.drawLine(x, low, x, high);
  }
}

void TWaveView::DrawOverlays(QImage& image) const {
  QPainter painter(&image);
  const int w = width();
  const int h = height();
  if (!m_live) {
    // The times of the view's edges.
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    // Opaque mode fills each text's box with the background, so the times stay readable over the
    // wave.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(kWaveBackground);
    painter.setPen(kWaveEdgeTimes);
    const QString left = QString::fromStdString(TClipModel::TimeText(m_scroll / TClipModel::kZoom));
    const QString right =
        QString::fromStdString(TClipModel::TimeText((m_scroll + w) / TClipModel::kZoom));
    painter.drawText(QRect(2, 1, w / 2 - 2, 14), Qt::AlignLeft | Qt::AlignTop, left);
    painter.drawText(QRect(w / 2, 1, w / 2 - 2, 14), Qt::AlignRight | Qt::AlignTop, right);
    painter.setBackgroundMode(Qt::TransparentMode);

    // The selection, darkened, with lines at its edges.
    if (m_model.HasSelection()) {
      const int from = TClipModel::PixelOfTime(m_model.SelStartSec(), m_scroll);
      const int to = TClipModel::PixelOfTime(m_model.SelEndSec(), m_scroll);
      // The rectangle is clipped to the widget, so a selection that lies off-screen gives an empty
      // area and draws nothing.
      const QRect area = QRect(QPoint(from, 0), QPoint(to, h - 1)).intersected(rect());
      if (!area.isEmpty()) {
        // The raster op ANDs the grey with each pixel, so the wave under the selection is dimmed
        // rather than covered.
        painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        painter.fillRect(area, kWaveSelection);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(Qt::gray);
        for (const int x : {from, to})
          if (x >= 0 && x < w) painter.drawLine(x, 0, x, h - 1);
      }
    }
  }
  if (!std::isnan(m_playLine)) {
    const int x = TClipModel::PixelOfTime(m_playLine, m_scroll);
    // Only a play line inside the view is drawn; its x is computed either way.
    if (TClipModel::IsTimeVisible(m_playLine, m_scroll, w)) {
      painter.setPen(kWavePlayLine);
      painter.drawLine(x, 0, x, h - 1);
    }
  }
}

QImage TWaveView::Frame() {
  QImage frame(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  if (m_live) {
    RenderLive(frame);
  } else {
    // The size check catches a resize even if no resizeEvent marked the cache dirty.
    if (m_waveDirty || m_wave.size() != frame.size()) RenderWave();
    // The overlays are drawn on a copy, so the cache stays free of them for the next frame.
    frame = m_wave.copy();
  }
  DrawOverlays(frame);
  return frame;
}

void TWaveView::paintEvent(QPaintEvent* event) {
  const QImage frame = Frame();
  QPainter painter(this);
  // Only the damaged rectangle is copied, which is what lets SetPlayLine repaint just two thin
  // strips.
  painter.drawImage(event->rect(), frame, event->rect());
}

void TWaveView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_waveDirty = true;
}

void TWaveView::mousePressEvent(QMouseEvent* event) {
  // Without a callback set, the press is simply ignored.
  if (OnPress) OnPress(event);
}

void TWaveView::mouseMoveEvent(QMouseEvent* event) {
  if (OnMove) OnMove(event);
}

void TWaveView::mouseReleaseEvent(QMouseEvent* event) {
  if (OnRelease) OnRelease(event);
}

// ---- Markers ----

TClipMarker::TClipMarker(ClipMarker which, QWidget* parent) : QWidget(parent), m_which(which) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::SizeHorCursor);
}

void TClipMarker::SetActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  // An active marker is raised above its siblings, so it stays on top where markers overlap.
  if (active) raise();
  update();
}

void TClipMarker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // With kSize 8 the tip is the two pixels at x 3 and 4, which keeps the triangle symmetric on an
  // even width.
  const QPolygon triangle({QPoint(0, 0), QPoint(kSize - 1, 0), QPoint(kSize / 2 - 1, kSize - 1),
                           QPoint(kSize / 2, kSize - 1)});
  painter.setPen(Qt::black);
  painter.setBrush(m_active ? QBrush(Qt::black) : QBrush(Qt::white));
  painter.drawPolygon(triangle);
}

void TClipMarker::mousePressEvent(QMouseEvent* event) {
  // The marker passes itself, so one handler can tell the three markers apart.
  if (OnPress) OnPress(this, event);
}

void TClipMarker::mouseMoveEvent(QMouseEvent* event) {
  if (OnMove) OnMove(this, event);
}

void TClipMarker::mouseReleaseEvent(QMouseEvent* event) {
  if (OnRelease) OnRelease(this, event);
}

}  // namespace vqtts
