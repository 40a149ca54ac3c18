#include "widgets/Twips.h"

#include <cmath>

namespace quill {

int twipsToPixels(int twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); }

QRect twipsRect(int left, int top, int width, int height)
{
    // Convert the edges rather than the size, so that adjacent controls never overlap by rounding.
    const int x = twipsToPixels(left);
    const int y = twipsToPixels(top);
    return QRect(x, y, twipsToPixels(left + width) - x, twipsToPixels(top + height) - y);
}

} // namespace quill
