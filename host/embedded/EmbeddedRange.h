#pragma once

#include "host/BlockRange.h"
#include "host/embedded/EmbeddedWorksheet.h"
#include "xlsx/CellAddress.h"

namespace quill::host {

// A rectangle of one worksheet of the embedded engine.
using EmbeddedRange = BlockRange<EmbeddedWorksheet, xlsx::CellRect, &CheckCellInSheet>;

} // namespace quill::host
