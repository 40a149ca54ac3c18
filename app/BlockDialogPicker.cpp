/*
 * Adapts the host's block prompt to BlockDialog: each pickBlock call runs a fresh modal dialog and
 * returns its block, or nullptr when cancelled.
 */
#include "app/BlockDialogPicker.h"

#include "app/BlockDialog.h"

namespace quill {

BlockDialogPicker::BlockDialogPicker(numfmt::NumberLocale locale, QWidget* parent)
    : m_locale(std::move(locale))
    , m_parent(parent)
{
}

std::shared_ptr<host::Range> BlockDialogPicker::pickBlock(const host::Workbook& workbook, const std::string& prompt)
{
    BlockDialog dialog(workbook, QString::fromStdString(prompt), m_locale, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return dialog.block();
}

} // namespace quill
