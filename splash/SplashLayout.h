#pragma once

#include <QLine>
#include <QRect>
#include <QSize>

namespace quill {

// Where the splash window puts its parts for a picture of a given size, all in twips.
struct SplashLayout {
    QSize window; // W x H: the picture's width, its height plus the white strip
    QRect image1; // the picture control, as tall as the window
    QRect check1; // "Hide this at next startup", 20 twips above the bottom edge
    QLine line1; // left edge
    QLine line2; // top edge
    QLine line3; // right edge
    QLine line4; // bottom edge

    static SplashLayout forPicture(QSize pictureTwips);
};

} // namespace quill
