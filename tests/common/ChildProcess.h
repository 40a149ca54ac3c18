#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Runs test bodies in a forked child, for what a test process cannot undo in itself:
// dropping to another user, a memory ceiling, being killed.
namespace fixtures {

struct ChildOptions {
    // Drop to user and group nobody (65534) first; the child exits with 77 when it cannot.
    bool asNobody = false;
    // Limit the child's address space to what it uses at the start plus this many bytes.
    std::size_t addressCeiling = 0;
};

struct ChildResult {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;
    std::string report; // what the body returned, or the message of what it threw
    long peakMb = -1; // the child's peak resident memory, when it ended normally
};

ChildResult runInChild(const std::function<std::string()>& body, const ChildOptions& options = {});

} // namespace fixtures
