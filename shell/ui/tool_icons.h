#pragma once
// The pictures of the frame's tool bar (MImageList) and of the sample tree (ImageList), drawn
// when shown at the size and pixel density asked for, so they stay sharp on any screen; and the
// program's own icon for its windows.

#include <QIcon>
#include <QString>
#include <QVector>

namespace vqtts {

// A rounded square in color with one character in white, for the mark and clip commands. Drawn
// anew for each size and device pixel ratio, as the drawn folders are; grey when disabled.
QIcon GlyphIcon(const QString& glyph, const QColor& color);

// 打开: the desktop theme's picture when it has one, else a drawn open folder.
QIcon OpenIcon();

// The sample tree's image list: 0 open folder, 3 closed folder, 4 document (1 and 2 unused);
// the folders are the desktop theme's when it has them.
QVector<QIcon> SampleTreeImages();

// The program's icon in every size the desktop's icon theme has it (16 to 256 pixels).
QIcon ProgramIcon();

}  // namespace vqtts
