#pragma once

#include "host/BlockPicker.h"

class QWidget;

namespace quill {

// The embedded engine's block prompt: shows the modal BlockDialog over the window.
class BlockDialogPicker final : public host::BlockPicker {
public:
    explicit BlockDialogPicker(QWidget* parent = nullptr);
    std::shared_ptr<host::Range> pickBlock(const host::Workbook& workbook, const std::string& prompt) override;

private:
    QWidget* m_parent;
};

} // namespace quill
