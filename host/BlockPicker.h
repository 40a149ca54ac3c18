#pragma once

#include "host/SpreadsheetHost.h"

#include <memory>
#include <string>

namespace quill::host {

// What stands behind InputBox(Type:=8) for a back end without a window of its
// own: the window's block dialog, or a fixed reference on the command line.
class BlockPicker {
public:
    virtual ~BlockPicker() = default;
    // The block the user marks in the workbook, or nullptr on Cancel.
    virtual std::shared_ptr<Range> pickBlock(const Workbook& workbook, const std::string& prompt) = 0;
};

} // namespace quill::host
