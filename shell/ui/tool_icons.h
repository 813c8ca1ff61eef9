#pragma once
// The pictures of the frame's tool bar (MImageList) and of the sample tree (ImageList), drawn at
// start rather than shipped, so they follow the screen's scale.

#include <QIcon>
#include <QString>
#include <QVector>

namespace vqtts {

// A rounded square in color with one character in white, for the mark and clip commands.
QIcon GlyphIcon(const QString& glyph, const QColor& color);

// The sample tree's image list: 0 open folder, 3 closed folder, 4 document (1 and 2 unused).
QVector<QIcon> SampleTreeImages();

}  // namespace vqtts
