#pragma once

// What a compiled section's shown number stands for (DisplayMeaning), worked
// out once from its tokens.

#include "numfmt/internal/FormatSection.h"

namespace numfmt {

DisplayMeaning sectionMeaning(const FormatSection& section);

} // namespace numfmt
