#include "host/HostFactory.h"

#include "host/embedded/EmbeddedHost.h"

namespace quill::host {

struct AutoHost::BackEnds {
    explicit BackEnds(HostOptions options)
        : embedded(std::move(options.picker), std::move(options.locale))
    {
    }
    EmbeddedHost embedded;
};

AutoHost::AutoHost(HostOptions options)
    : m_backEnds(std::make_unique<BackEnds>(std::move(options)))
{
}

AutoHost::~AutoHost() = default;

void AutoHost::setBlockPicker(std::shared_ptr<BlockPicker> picker)
{
    m_backEnds->embedded.setBlockPicker(std::move(picker));
}

std::shared_ptr<Application> AutoHost::createInstance() { return m_backEnds->embedded.createInstance(); }

std::shared_ptr<Application> AutoHost::runningInstance() { return m_backEnds->embedded.runningInstance(); }

std::string AutoHost::text(const std::string& value, const std::string& pattern)
{
    return m_backEnds->embedded.text(value, pattern);
}

std::string AutoHost::text(double value, const std::string& pattern)
{
    return m_backEnds->embedded.text(value, pattern);
}

const numfmt::NumberLocale& AutoHost::numberLocale() const { return m_backEnds->embedded.numberLocale(); }

void AutoHost::setKeepStep(userfile::KeepStep keep) { m_backEnds->embedded.setKeepStep(std::move(keep)); }

std::unique_ptr<AutoHost> MakeSpreadsheetHost(HostOptions options)
{
    return std::make_unique<AutoHost>(std::move(options));
}

} // namespace quill::host
