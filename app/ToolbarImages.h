// Pictures of the toolbar and the program, drawn here so that nothing is taken from elsewhere.
#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

// Indices into the toolbar's image list.
enum TToolbarImage {
    imgBattery = 0,
    imgReset = 1,
    imgSave = 2,
    imgOpen = 3,
    imgChart = 4,
    imgSettings = 5,
    imgClose = 6, // stop: the port is open and the next click closes it
    imgStart = 7, // play: the next click opens the port
    imgInfo = 8,
};

inline constexpr int ToolbarImageCount = 9;
inline constexpr int ToolbarImageSize = 16;

// The nine 16 x 16 toolbar images, in index order.
QList<QPixmap> DrawToolbarImages();
// The icon of the main window: a battery with two curves.
QIcon DrawProgramIcon();
