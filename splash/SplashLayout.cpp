#include "splash/SplashLayout.h"

namespace quill {

namespace {
constexpr int kStripTwips = 300; // white strip under the picture that holds the check box
constexpr int kCheckLeft = 120;
constexpr int kCheckWidth = 4215;
constexpr int kCheckHeight = 375;
constexpr int kCheckMargin = 20; // between the check box and the bottom edge
constexpr int kBeyond = 10000; // a far end that the window clips
constexpr int kLineInset = 10; // the right and bottom lines sit just inside the edge
} // namespace

SplashLayout SplashLayout::forPicture(QSize pictureTwips)
{
    const int w = pictureTwips.width();
    const int h = pictureTwips.height() + kStripTwips;
    SplashLayout layout;
    layout.window = QSize(w, h);
    layout.image1 = QRect(0, 0, w, h);
    layout.check1 = QRect(kCheckLeft, h - kCheckHeight - kCheckMargin, kCheckWidth, kCheckHeight);
    layout.line1 = QLine(0, 0, 0, kBeyond);
    layout.line2 = QLine(0, 0, kBeyond, 0);
    layout.line3 = QLine(w - kLineInset, 0, w - kLineInset, kBeyond);
    layout.line4 = QLine(0, h - kLineInset, kBeyond, h - kLineInset);
    return layout;
}

} // namespace quill
