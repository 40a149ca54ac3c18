#pragma once

class QWidget;

namespace quill {

// Moves a top-level window so that its outer frame is centred on its screen.
void CenterOnScreen(QWidget& window);

} // namespace quill
