#include "shell/ui/tool_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace vqtts {

QIcon GlyphIcon(const QString& glyph, const QColor& color) {
  QIcon icon;
  for (const int size : {16, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal radius = size / 5.0;
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), radius, radius);
    QFont font = QApplication::font();
    font.setPixelSize(static_cast<int>(size * 0.62));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QVector<QIcon> SampleTreeImages() {
  QStyle* style = QApplication::style();
  const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
  const QIcon document = GlyphIcon(QStringLiteral("卷"), QColor(0x2E, 0x7D, 0x32));
  return {open, QIcon(), QIcon(), closed, document};
}

}  // namespace vqtts
