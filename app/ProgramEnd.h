#pragma once

namespace quill {

// Ends the process now, from wherever it is called: also from inside a command
// that lets window events through (a run between two cells), where leaving the event
// loop would not return. Settings are written when they change, and a file being
// saved is replaced in one step, so nothing is lost or left half-written.
// It ends through std::quick_exit: what must not outlive the program (an office
// process a back end started) registers its cleanup with std::at_quick_exit.
[[noreturn]] void endProgramAtOnce(int status);

} // namespace quill
