#pragma once

#include <stdexcept>

namespace userfile {

// A file that cannot be opened or replaced; the message is one line a user understands
// ("Cannot open /x/y.xlsx: no such file").
class UserFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace userfile
