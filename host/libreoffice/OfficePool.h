#pragma once

#include "host/libreoffice/LibreOfficeBackend.h"
#include "host/libreoffice/Office.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quill::host {

// The warm office processes of the program: an instance takes one at its
// first Open and hands it back at Quit, so that N jobs use N processes and a
// file does not pay for a start. An office that misbehaved is not taken back.
class OfficePool {
public:
    static OfficePool& instance();

    // An idle, usable office, or a new one. Throws HostError.
    std::shared_ptr<Office> take(const OfficeSettings& settings);
    void giveBack(std::shared_ptr<Office> office);
    std::vector<int> processes();
    // Ends every office process; at program exit and on demand.
    void shutdown();

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Office>> m_idle;
    std::vector<std::weak_ptr<Office>> m_all;
};

} // namespace quill::host
