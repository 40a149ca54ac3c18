/*
 * Guards every use of an instance's objects by refusing once it has quit.
 */
#include "host/embedded/EmbeddedInstance.h"

namespace quill::host {

void EmbeddedInstance::ensureAlive() const
{
    if (quit)
        throw HostError("The spreadsheet instance has quit; its workbooks are closed.");
}

} // namespace quill::host
