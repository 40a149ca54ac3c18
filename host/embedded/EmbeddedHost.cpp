#include "host/embedded/EmbeddedHost.h"

#include "host/RunningSpreadsheet.h"
#include "host/embedded/EmbeddedApplication.h"
#include "numfmt/TypedNumber.h"

#include <array>
#include <atomic>

namespace quill::host {

namespace {

std::uint64_t nextHostSerial()
{
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

} // namespace

EmbeddedHost::EmbeddedHost(std::shared_ptr<BlockPicker> picker, numfmt::NumberLocale locale, bool readOnly)
    : m_picker(std::move(picker))
    , m_locale(std::move(locale))
    , m_readOnly(readOnly)
    , m_serial(nextHostSerial())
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

std::optional<double> EmbeddedHost::shownNumber(double value, const std::string& pattern)
{
    try {
        return formatOf(pattern).shownNumber(value, {numfmt::DateSystem::Date1900, &m_locale});
    } catch (const numfmt::FormatError&) {
        return std::nullopt; // text() says what is wrong with the pattern
    }
}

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
    // A walk asks for the same few patterns for every cell, on several threads at
    // once: the mantissa pattern and a decimal pattern per decade of the numbers
    // (often more than four on a sheet of measurements). Each thread remembers the
    // last sixteen it was given, so that nearly every call takes neither the lock
    // nor a hash of the pattern. A cached format stays where it is while its host
    // lives; the serial keeps a thread from taking one of a host gone before.
    struct Remembered {
        std::uint64_t host = 0;
        std::string pattern;
        const numfmt::NumberFormat* format = nullptr;
    };
    thread_local std::array<Remembered, 16> t_remembered;
    thread_local std::size_t t_next = 0;
    for (const Remembered& remembered : t_remembered)
        if (remembered.host == m_serial && remembered.pattern == pattern)
            return *remembered.format;
    const numfmt::NumberFormat* format = nullptr;
    {
        const std::lock_guard lock(m_formatMutex);
        format = &m_formats.get(pattern);
    }
    Remembered& slot = t_remembered[t_next++ % t_remembered.size()];
    slot.host = m_serial;
    slot.pattern = pattern;
    slot.format = format;
    return *format;
}

void EmbeddedHost::setKeepStep(userfile::KeepStep keep) { m_keep = std::move(keep); }

} // namespace quill::host
