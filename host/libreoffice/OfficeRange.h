#pragma once

#include "host/BlockRange.h"
#include "host/libreoffice/OfficeWorksheet.h"
#include "host/libreoffice/SheetCells.h"

namespace quill::host {

// A rectangle of one sheet of a document open in the office.
using OfficeRange = BlockRange<OfficeWorksheet, CellBlock, &CheckOfficeCell>;

} // namespace quill::host
