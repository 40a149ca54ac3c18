#include "cli/RoundCommand.h"

namespace quill::cli {

int runRound(int, char**)
{
    return 2;
}

} // namespace quill::cli
