#pragma once

#include <stdexcept>

namespace quill::undo {

// A run that cannot be kept, listed or undone; the message is one line a user understands.
class UndoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quill::undo
