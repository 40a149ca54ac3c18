/*
 * Starts and drives one headless LibreOffice process for the host. The constructor launches
 * soffice.bin with a private profile and a pipe name of its own, connects a UNO bridge over that
 * pipe and sets some configuration; any failure ends the process and rethrows. Time limits come
 * from OfficeDeadline, which arms the process-wide OfficeSupervisor for the process id and disarms
 * it when destroyed. Once the process has gone, usable records why in m_lost and tears everything
 * down, and fail then reports that reason instead of the call's own error. Facts about each filter
 * are cached by name.
 */
#include "host/libreoffice/Office.h"

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/connection/XConnector.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>

#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quill::host {

namespace css = uno::css;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

// The first start on a new profile ends with this status and asks to be started again.
constexpr int kRestartStatus = 81;
// A start (a new profile, a cold disk) may take longer than any one call.
constexpr std::chrono::milliseconds kMinimumStartLimit{120000};
// Filters that LibreOffice can save with, by their flags.
constexpr sal_Int32 kFilterExport = 0x2;

// Whole seconds when there is at least one, else milliseconds: 60000 ms gives "60 s", 500 ms gives
// "500 ms", and 1500 ms is cut to "1 s".
std::string seconds(std::chrono::milliseconds limit)
{
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return whole >= 1 ? std::to_string(whole) + " s" : std::to_string(limit.count()) + " ms";
}

std::string uniquePipeName(int slot)
{
    // The process id, the slot and a counter tell apart offices of programs running at once and
    // successive offices of one slot; the first name of a program ends in 1.
    static std::atomic<unsigned> counter{0};
    return "quillmere-" + std::to_string(::getpid()) + "-" + std::to_string(slot) + "-" + std::to_string(++counter);
}

} // namespace

OfficeDeadline::OfficeDeadline(pid_t pid, const OfficeTimeLimit& limit)
    : m_pid(pid)
{
    // Armed for the end of the shared limit, not for now plus the limit, so every deadline made
    // from one OfficeTimeLimit spends the same budget.
    OfficeSupervisor::instance().arm(pid, limit.until(),
                                     "LibreOffice took longer than " + seconds(limit.limit()) + ", so it was stopped");
}

// Runs on every way out of the guarded scope, exceptions included.
OfficeDeadline::~OfficeDeadline() { OfficeSupervisor::instance().disarm(m_pid); }

namespace {

// The bridge writes to the office's socket without asking the system to spare the
// signal: once the office has gone (killed past its limits, or crashed on a file), a
// write would end this program with SIGPIPE. Ignored instead, the write fails and the
// call reports the office lost. A handler someone installed is left alone.
void survivePipesClosedByTheOffice()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current { };
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL
            && !(current.sa_flags & SA_SIGINFO)) {
            struct sigaction ignore { };
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

} // namespace

// m_pipe uses m_slot's number, so m_slot must stay declared before m_pipe.
Office::Office(const OfficeSettings& settings)
    : m_settings(settings)
    , m_slot(settings.cacheFolder)
    , m_pipe(uniquePipeName(m_slot.number()))
{
    // Done before any connection, so a write to an office that has gone fails instead of ending
    // the program.
    survivePipesClosedByTheOffice();
    try {
        launch();
        connect();
        configure();
    } catch (...) {
        // The destructor does not run for a throwing constructor, so this end is the only clean-up
        // of a process launched, or a bridge made, so far.
        end();
        throw;
    }
}

Office::~Office() { end(); }

void Office::launch()
{
    const std::string program = m_settings.programFolder + "/soffice.bin";
    rtl::OUString profileUrl = uno::FileUrl(m_slot.profile());
    // The profile lives in this office's slot and the office listens on the pipe named above; the
    // supervisor also watches the memory limit.
    m_pid = OfficeSupervisor::instance().spawn(
        {program, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
         "-env:UserInstallation=" + uno::ToUtf8(profileUrl), "--accept=pipe,name=" + m_pipe + ";urp;"},
        m_settings.memoryLimit);
}

void Office::connect()
{
    const Reference<css::uno::XComponentContext> local = uno::LocalContext(m_settings.programFolder);
    const Reference<css::connection::XConnector> connector = css::connection::Connector::create(local);
    const Reference<css::bridge::XBridgeFactory2> bridges = css::bridge::BridgeFactory::create(local);
    const rtl::OUString address = uno::ToUno("pipe,name=" + m_pipe);
    // Never below two minutes: a time limit of 60 s gives 120 s, while 300 s stays 300 s.
    const std::chrono::milliseconds limit = std::max(m_settings.timeLimit, kMinimumStartLimit);
    const OfficeTimeLimit start(limit); // the attempts share it
    int restarts = 0;
    std::string lastProblem;
    for (;;) {
        try {
            // Each attempt arms its own deadline, but every one ends at start.until(), so a hung
            // connect is cut off.
            const OfficeDeadline deadline(m_pid, start);
            const Reference<css::connection::XConnection> connection = connector->connect(address);
            const Reference<css::bridge::XBridge> bridge = bridges->createBridge("", "urp", connection, nullptr);
            m_bridge.set(bridge, UNO_QUERY_THROW);
            m_context.set(bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
            // Success leaves the loop; a NoConnectException only means the office is not listening
            // yet and is retried without a message.
            break;
        } catch (const css::connection::NoConnectException&) {
        } catch (const css::uno::Exception& error) {
            // Kept for the message if the office then ends.
            lastProblem = uno::ToUtf8(error.Message);
        }
        if (const std::optional<int> status = OfficeSupervisor::instance().exitStatus(m_pid)) {
            // Exit status 81 asks for a new start; up to two relaunches are made, all within the
            // first start's limit.
            if (WIFEXITED(*status) && WEXITSTATUS(*status) == kRestartStatus && ++restarts <= 2) {
                OfficeSupervisor::instance().end(m_pid);
                launch();
                continue;
            }
            // Stopped by us: past its memory limit already while starting, say so.
            if (const std::string reason = OfficeSupervisor::instance().endReason(m_pid); !reason.empty())
                throw HostError(reason + ".");
            // An exit reports its code, and a signal reports 128 plus its number, so SIGKILL shows
            // 137.
            throw HostError("LibreOffice ended while starting (" + m_settings.programFolder + "/soffice.bin, status "
                            + std::to_string(WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status))
                            + (lastProblem.empty() ? ")" : "): " + lastProblem));
        }
        // The process still runs but does not answer: tries again every 50 ms until the limit.
        if (std::chrono::steady_clock::now() >= start.until())
            throw HostError("LibreOffice did not start within " + seconds(limit) + ".");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Created only after the bridge and the remote context exist.
    m_desktop = css::frame::Desktop::create(m_context);
}

void Office::configure()
{
    // Nothing of ours may appear beside the user's files (no lock files), and
    // a document must show what it was saved with (no recalculation on load).
    guarded("Cannot set up LibreOffice", std::max(m_settings.timeLimit, kMinimumStartLimit), [&] {
        const Reference<css::lang::XMultiServiceFactory> provider
            = css::configuration::theDefaultProvider::get(m_context);
        // Opens an update access at the node path, sets each property and commits; any failure
        // throws inside guarded.
        const auto set = [&](const char* node, const std::vector<std::pair<const char*, css::uno::Any>>& values) {
            css::beans::NamedValue path;
            path.Name = "nodepath";
            path.Value <<= rtl::OUString::createFromAscii(node);
            css::uno::Sequence<css::uno::Any> arguments(1);
            arguments[0] <<= path;
            const Reference<css::uno::XInterface> access = provider->createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationUpdateAccess", arguments);
            const Reference<css::beans::XPropertySet> properties(access, UNO_QUERY_THROW);
            for (const auto& [name, value] : values)
                properties->setPropertyValue(rtl::OUString::createFromAscii(name), value);
            Reference<css::util::XChangesBatch>(access, UNO_QUERY_THROW)->commitChanges();
        };
        const sal_Int32 never = 1;
        set("/org.openoffice.Office.Common/Misc", {{"UseLocking", css::uno::Any(false)}});
        set("/org.openoffice.Office.Calc/Formula/Load",
            {{"OOXMLRecalcMode", css::uno::Any(never)}, {"ODFRecalcMode", css::uno::Any(never)}});
        set("/org.openoffice.Office.Recovery/AutoSave", {{"Enabled", css::uno::Any(false)}});
    });
}

bool Office::usable()
{
    // Checked only while no reason is recorded; a reason from the supervisor, which ended the
    // process itself, wins over a bare exit.
    if (m_lost.empty() && m_pid > 0) {
        const std::string reason = OfficeSupervisor::instance().endReason(m_pid);
        if (!reason.empty())
            m_lost = reason;
        else if (OfficeSupervisor::instance().exitStatus(m_pid))
            m_lost = "LibreOffice stopped unexpectedly (it may have crashed on this file)";
    }
    // Tears down once lost; end keeps the reason already recorded.
    if (!m_lost.empty() && m_pid > 0)
        end();
    return m_lost.empty() && m_pid > 0;
}

void Office::end()
{
    // Keeps an earlier reason and only records a general one when none exists.
    if (m_lost.empty())
        m_lost = "LibreOffice was stopped";
    // The remote references are dropped before the process and the bridge go.
    m_desktop.clear();
    m_context.clear();
    if (m_pid > 0)
        OfficeSupervisor::instance().end(m_pid);
    // Marks the office ended, so a later end or usable does not touch the process again.
    m_pid = -1;
    // Disposing the bridge stops its threads; its proxies are dead from now on.
    if (m_bridge.is()) {
        try {
            // Errors are swallowed because the destructor calls end.
            m_bridge->dispose();
        } catch (const css::uno::Exception&) {
        }
        m_bridge.clear();
    }
}

void Office::lost()
{
    // The process usually ends a moment after its connection; wait for it to say why.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Polls every 20 ms for up to 2 s while the supervisor notices the exit.
    while (usable() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (usable()) {
        // Still running after 2 s: taken as hung, and ended.
        m_lost = "LibreOffice stopped answering";
        end();
    }
}

void Office::fail(const std::string& what, const std::string& detail)
{
    // Once the office has gone, its reason replaces the call's own detail.
    if (!usable())
        throw HostError(what + ": " + m_lost + ".");
    throw HostError(what + ": " + detail);
}

const Office::FilterFacts& Office::filterFacts(const rtl::OUString& filter, const OfficeTimeLimit& limit)
{
    const std::string name = uno::ToUtf8(filter);
    // Answered from the cache without asking the office again.
    if (const auto found = m_filters.find(name); found != m_filters.end())
        return found->second;
    const FilterFacts facts = guarded("Cannot ask LibreOffice about the format " + name, limit, [&] {
        FilterFacts read;
        const Reference<css::container::XNameAccess> filters(
            m_context->getServiceManager()->createInstanceWithContext("com.sun.star.document.FilterFactory", m_context),
            UNO_QUERY_THROW);
        css::uno::Sequence<css::beans::PropertyValue> properties;
        // An unknown filter, or one whose properties cannot be read, gives default-constructed
        // facts, which are cached too.
        if (!filters->hasByName(filter) || !(filters->getByName(filter) >>= properties))
            return read;
        for (const css::beans::PropertyValue& property : properties)
            if (property.Name == "Flags")
                read.exports = (property.Value.get<sal_Int32>() & kFilterExport) != 0;
            else if (property.Name == "DocumentService")
                read.spreadsheet = property.Value.get<rtl::OUString>() == "com.sun.star.sheet.SpreadsheetDocument";
        return read;
    });
    // Stored even when the filter was unknown, so it is not asked about again.
    return m_filters[name] = facts;
}

bool Office::canSaveWith(const rtl::OUString& filter)
{
    // A fresh limit is made on each call, but it is spent only when the cache has no answer.
    return filterFacts(filter, OfficeTimeLimit(m_settings.timeLimit)).exports;
}

bool Office::readsSpreadsheets(const rtl::OUString& filter, const OfficeTimeLimit& limit)
{
    return filterFacts(filter, limit).spreadsheet;
}

rtl::OUString Office::detectFilter(const std::string& what, const rtl::OUString& url, const OfficeTimeLimit& limit)
{
    return guarded(what, limit, [&] {
        // The detection service is created once, at first use, and kept.
        if (!m_detection.is())
            m_detection.set(m_context->getServiceManager()->createInstanceWithContext(
                                "com.sun.star.document.TypeDetection", m_context),
                            UNO_QUERY_THROW);
        css::uno::Sequence<css::beans::PropertyValue> descriptor
            = uno::Properties({uno::Property("URL", css::uno::Any(url))});
        rtl::OUString filter;
        // With deep detection; an empty type means the file was not recognised and gives an empty
        // filter. Otherwise the call has filled in the descriptor, from which FilterName is read.
        if (m_detection->queryTypeByDescriptor(descriptor, true).isEmpty())
            return filter;
        for (const css::beans::PropertyValue& property : descriptor)
            if (property.Name == "FilterName")
                property.Value >>= filter;
        return filter;
    });
}

} // namespace quill::host
