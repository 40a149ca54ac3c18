#include "host/embedded/EmbeddedHost.h"

#include "host/RunningSpreadsheet.h"
#include "host/embedded/EmbeddedApplication.h"
#include "numfmt/TypedNumber.h"

namespace quill::host {

EmbeddedHost::EmbeddedHost(std::shared_ptr<BlockPicker> picker, numfmt::NumberLocale locale, bool readOnly)
    : m_picker(std::move(picker))
    , m_locale(std::move(locale))
    , m_readOnly(readOnly)
{
}

EmbeddedHost::~EmbeddedHost() = default;

void EmbeddedHost::setBlockPicker(std::shared_ptr<BlockPicker> picker) { m_picker = std::move(picker); }

std::shared_ptr<Application> EmbeddedHost::createInstance()
{
    return std::make_shared<EmbeddedApplication>(m_locale, m_picker, m_keep, m_readOnly);
}

std::shared_ptr<Application> EmbeddedHost::runningInstance()
{
    if (!DesktopSpreadsheetRuns())
        throw HostError("No desktop spreadsheet application is running.");
    return std::make_shared<RunningSpreadsheet>();
}

std::string EmbeddedHost::text(const std::string& value, const std::string& pattern)
{
    // The value is read as typed input; a text that is no number keeps the text section.
    const std::optional<double> number = numfmt::parseTypedNumber(value, m_locale);
    if (number)
        return format(*number, pattern);
    try {
        const numfmt::FormatOptions options{numfmt::DateSystem::Date1900, &m_locale};
        return formatOf(pattern).formatText(value, options);
    } catch (const numfmt::FormatError& error) {
        throw HostError("Cannot format \"" + value + "\" with the number format \"" + pattern + "\": " + error.what());
    }
}

std::string EmbeddedHost::text(double value, const std::string& pattern) { return format(value, pattern); }

const numfmt::NumberLocale& EmbeddedHost::numberLocale() const { return m_locale; }

std::string EmbeddedHost::format(double value, const std::string& pattern)
{
    try {
        const numfmt::FormatOptions options{numfmt::DateSystem::Date1900, &m_locale};
        return formatOf(pattern).format(value, options);
    } catch (const numfmt::FormatError& error) {
        throw HostError("Cannot format a number with the number format \"" + pattern + "\": " + error.what());
    }
}

const numfmt::NumberFormat& EmbeddedHost::formatOf(const std::string& pattern)
{
    // Only the lookup needs the lock: a cached format stays where it is and
    // formats on several threads at once.
    const std::lock_guard lock(m_formatMutex);
    return m_formats.get(pattern);
}

void EmbeddedHost::setKeepStep(userfile::KeepStep keep) { m_keep = std::move(keep); }

} // namespace quill::host
