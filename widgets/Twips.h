#pragma once

#include <QRect>

namespace quill {

// Window layouts are given in twips; 15 twips make one device-independent pixel.
inline constexpr int kTwipsPerPixel = 15;

// The nearest whole pixel.
int twipsToPixels(int twips);
// A rectangle given as left, top, width, height in twips.
QRect twipsRect(int left, int top, int width, int height);

} // namespace quill
