#pragma once

#include <stdexcept>

namespace xlsx {

// Every failure of the workbook engine. The message names the file, and the
// sheet and cell where there is one, in words a user understands.
class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace xlsx
