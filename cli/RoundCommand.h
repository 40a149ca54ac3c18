#pragma once

namespace quill::cli {

// `quillmere round ...`: argv[0] is the program, argv[1] is "round".
// Returns the exit status: 0 all processed, 1 any file failed, 2 usage error.
int runRound(int argc, char** argv);

} // namespace quill::cli
