/*
 * Flushes every open C stream, then ends the process through quick_exit.
 */
#include "app/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>

namespace quill {

void endProgramAtOnce(int status)
{
    std::fflush(nullptr);
    std::quick_exit(status);
}

} // namespace quill
