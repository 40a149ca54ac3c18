#pragma once

namespace quill {

// Ends the process now, from wherever it is called: also from inside a command
// that lets window events through, where leaving the event loop would not return.
// Settings are written when they change, so nothing is lost.
[[noreturn]] void endProgramAtOnce(int status);

} // namespace quill
