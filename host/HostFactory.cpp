/*
 * AutoHost keeps its options and one embedded host in a heap-held BackEnds. It hands out
 * AutoApplication instances that reach that embedded host through a callback and start LibreOffice
 * only when a file needs it. Formatting and locale calls all go to the embedded host. A
 * process-wide count of live hosts decides when the loaded LibreOffice back end is shut down.
 */
#include "host/HostFactory.h"

#include "host/LibreOfficeLoader.h"
#include "host/embedded/EmbeddedHost.h"

#include <atomic>

namespace quill::host {

struct AutoHost::BackEnds {
    explicit BackEnds(HostOptions hostOptions)
        : options(std::move(hostOptions))
        , embedded(options.picker, options.locale, options.readOnly)
    {
        // The read-only flag is copied into the office settings, so LibreOffice instances are made
        // with the same flag as the embedded host.
        options.office.readOnly = options.readOnly;
    }
    HostOptions options;
    EmbeddedHost embedded;
};

namespace {

std::atomic<int> g_liveHosts{0};

} // namespace

AutoHost::AutoHost(HostOptions options)
    : m_backEnds(std::make_unique<BackEnds>(std::move(options)))
{
    ++g_liveHosts;
}

AutoHost::~AutoHost()
{
    // With the last host, the office processes end and their connections
    // close, while the program still runs: a connection's threads must not
    // outlive the UNO runtime, which goes away at exit.
    if (--g_liveHosts == 0)
        if (LibreOfficeBackend* backend = LoadedLibreOfficeBackend())
            backend->shutdown();
}

void AutoHost::setBlockPicker(std::shared_ptr<BlockPicker> picker)
{
    // The picker is stored in the options as well, so instances created later pass it into their
    // Setup; instances already created keep the copy they were given.
    m_backEnds->options.picker = picker;
    m_backEnds->embedded.setBlockPicker(std::move(picker));
}

std::shared_ptr<Application> AutoHost::createInstance()
{
    const HostOptions& options = m_backEnds->options;
    EmbeddedHost& embedded = m_backEnds->embedded;
    return std::make_shared<AutoApplication>(AutoApplication::Setup{options.engine, options.office, options.locale,
                                                                    options.picker,
                                                                    [&embedded] { return embedded.createInstance(); }});
}

std::shared_ptr<Application> AutoHost::runningInstance() { return m_backEnds->embedded.runningInstance(); }

std::string AutoHost::text(const std::string& value, const std::string& pattern)
{
    return m_backEnds->embedded.text(value, pattern);
}

std::string AutoHost::text(double value, const std::string& pattern)
{
    return m_backEnds->embedded.text(value, pattern);
}

std::optional<double> AutoHost::shownNumber(double value, const std::string& pattern)
{
    return m_backEnds->embedded.shownNumber(value, pattern);
}

const numfmt::NumberLocale& AutoHost::numberLocale() const { return m_backEnds->embedded.numberLocale(); }

void AutoHost::setKeepStep(userfile::KeepStep keep)
{
    m_backEnds->options.office.keep = keep;
    m_backEnds->embedded.setKeepStep(std::move(keep));
}

std::unique_ptr<AutoHost> MakeSpreadsheetHost(HostOptions options)
{
    return std::make_unique<AutoHost>(std::move(options));
}

} // namespace quill::host
