// The program's one formatting service and the rounding that uses it; kept apart
// so that code rounding with a service of its own needs no engine behind it.
#include "processing/EmbeddedHost.h"
#include "processing/RoundSignificant.h"

namespace quill {

namespace host {

SpreadsheetHost& FormattingService()
{
    static EmbeddedHost service;
    return service;
}

} // namespace host

std::string RoundSignificant(const std::string& value, double digits)
{
    return RoundSignificant(host::FormattingService(), value, digits);
}

} // namespace quill
