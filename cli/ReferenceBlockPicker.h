#pragma once

#include "host/BlockPicker.h"
#include "rounding/CellReference.h"

namespace quill::cli {

// The block prompt answered from the command line: always the same reference,
// on the sheet it names or else on the workbook's active sheet.
class ReferenceBlockPicker : public host::BlockPicker {
public:
    explicit ReferenceBlockPicker(CellReference reference);
    // Throws HostError when the workbook has no worksheet of that name.
    std::shared_ptr<host::Range> pickBlock(const host::Workbook& workbook, const std::string& prompt) override;

private:
    CellReference m_reference;
};

} // namespace quill::cli
