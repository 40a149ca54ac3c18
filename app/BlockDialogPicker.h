#pragma once

#include "host/BlockPicker.h"
#include "numfmt/NumberFormat.h"

class QWidget;

namespace quill {

// The embedded engine's block prompt: shows the modal BlockDialog over the window.
class BlockDialogPicker final : public host::BlockPicker {
public:
    // `locale`: the separators of the cells' shown texts (the back end's).
    explicit BlockDialogPicker(numfmt::NumberLocale locale, QWidget* parent = nullptr);
    std::shared_ptr<host::Range> pickBlock(const host::Workbook& workbook, const std::string& prompt) override;

private:
    numfmt::NumberLocale m_locale;
    QWidget* m_parent;
};

} // namespace quill
