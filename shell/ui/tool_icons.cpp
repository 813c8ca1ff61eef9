/*
 * Builds the program's icons. Drawn icons wrap a drawing function in a QIconEngine, which paints
 * it centred in the largest square that fits the requested rect, so every size and device pixel
 * ratio is painted fresh rather than scaled. ForMode turns each colour grey for the Disabled mode.
 * The folder icons are used only when the desktop theme lacks its own, and the program icon comes
 * from PNG files in a compiled-in resource.
 */
#include "shell/ui/tool_icons.h"

#include <functional>
#include <memory>

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this free function; ProgramIcon
// calls it before reading the ":/icons" files.
static void InitProgramIconResource() { Q_INIT_RESOURCE(program_icon); }

namespace vqtts {

namespace {

using TDrawing = std::function<void(QPainter& painter, const QRectF& square, QIcon::Mode mode)>;

// An icon drawn anew for each size and device pixel ratio asked for.
class TDrawnIconEngine final : public QIconEngine {
 public:
  explicit TDrawnIconEngine(TDrawing draw) : m_draw(std::move(draw)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // The picture stays square and centred: a 40x30 rect gives side 30 and a square at x 5, y 0.
    const int side = std::min(rect.width(), rect.height());
    const QRectF square(rect.x() + (rect.width() - side) / 2.0,
                        rect.y() + (rect.height() - side) / 2.0, side, side);
    // Saving and restoring the painter keeps the render hints and the pen and brush set by the
    // drawing from leaking into the caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    m_draw(*painter, square, mode);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // size is in device pixels (QIcon has multiplied it by scale): a 2x screen gets twice the
  // detail, not a picture blown up.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, pixmap.rect(), mode, state);
    // The painter must end before the pixmap is returned, so that painting into it is complete.
    painter.end();
    // A 32x32 pixmap at scale 2 reports a logical size of 16x16, so its extra pixels are shown as
    // detail.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  // Any size can be drawn, so the requested size is returned unchanged.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  // The copy gets its own copy of the drawing function, whose lambdas hold their captures by
  // value.
  QIconEngine* clone() const override { return new TDrawnIconEngine(m_draw); }
  QString key() const override { return QStringLiteral("vqtts-drawn"); }

 private:
  TDrawing m_draw;
};

// Disabled commands show their picture in grey.
QColor ForMode(const QColor& color, QIcon::Mode mode) {
  if (mode != QIcon::Disabled) return color;
  // qGray weights red, green and blue by 11, 16 and 5 out of 32. Pure red gives 87, and
  // lighter(150) raises that to about 130.
  const int grey = qGray(color.rgb());
  return QColor(grey, grey, grey).lighter(150);
}

// A folder, its front tilted open or shut.
void DrawFolder(QPainter& painter, const QRectF& square, QIcon::Mode mode, bool open) {
  const qreal s = square.width();
  // Maps unit coordinates onto the square: with s 32 at origin (0,0), at(0.5, 0.25) is (16, 8).
  auto at = [&square, s](qreal x, qreal y) { return square.topLeft() + QPointF(x * s, y * s); };
  // The outline is s/24 wide and at least 1 pixel: a 48-pixel icon gets a 2-pixel line.
  painter.setPen(QPen(ForMode(QColor(0x2B, 0x5C, 0x94), mode), std::max(1.0, s / 24.0)));
  painter.setBrush(ForMode(QColor(0x4A, 0x86, 0xC8), mode));
  const QPolygonF back({at(0.06, 0.22), at(0.38, 0.22), at(0.46, 0.30), at(0.94, 0.30),
                        at(0.94, 0.84), at(0.06, 0.84)});
  painter.drawPolygon(back);
  painter.setBrush(ForMode(QColor(0x7F, 0xB2, 0xE5), mode));
  // The open front is a slanted quadrilateral that reaches past the back's right edge; the shut
  // front is a rectangle over the lower part.
  if (open) {
    painter.drawPolygon(
        QPolygonF({at(0.20, 0.44), at(0.99, 0.44), at(0.86, 0.84), at(0.06, 0.84)}));
  } else {
    painter.drawRect(QRectF(at(0.06, 0.38), at(0.94, 0.84)));
  }
}

QIcon FolderIcon(bool open) {
  return QIcon(
      new TDrawnIconEngine([open](QPainter& painter, const QRectF& square, QIcon::Mode mode) {
        DrawFolder(painter, square, mode, open);
      }));
}

}  // namespace

QIcon GlyphIcon(const QString& glyph, const QColor& color) {
  return QIcon(new TDrawnIconEngine(
      [glyph, color](QPainter& painter, const QRectF& square, QIcon::Mode mode) {
        const qreal side = square.width();
        painter.setPen(Qt::NoPen);
        painter.setBrush(ForMode(color, mode));
        // The half-pixel inset keeps the antialiased edge of the tile inside the square.
        const QRectF tile = square.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(tile, side / 5.0, side / 5.0);
        QFont font = QApplication::font();
        // The glyph is 62% of the side and at least 1 pixel: a 28-pixel icon gets a 17-pixel
        // character.
        font.setPixelSize(std::max(1, static_cast<int>(side * 0.62)));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(tile, Qt::AlignCenter, glyph);
      }));
}

QIcon OpenIcon() { return QIcon::fromTheme(QStringLiteral("document-open"), FolderIcon(true)); }

QVector<QIcon> SampleTreeImages() {
  const QIcon open = QIcon::fromTheme(QStringLiteral("folder-open"), FolderIcon(true));
  const QIcon closed = QIcon::fromTheme(QStringLiteral("folder"), FolderIcon(false));
  const QIcon document = GlyphIcon(QStringLiteral("卷"), QColor(0x2E, 0x7D, 0x32));
  // Positions are the tree's image indices; 1 and 2 hold empty icons.
  return {open, QIcon(), QIcon(), closed, document};
}

QIcon ProgramIcon() {
  InitProgramIconResource();
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/vqtts-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace vqtts
