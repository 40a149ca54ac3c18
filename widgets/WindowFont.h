#pragma once

#include <QFont>

namespace quill {

// Arial, bold, at the given size; Liberation Sans (same metrics) where Arial is not installed.
QFont arialBold(double pointSize);

} // namespace quill
