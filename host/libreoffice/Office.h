#pragma once

#include "host/SpreadsheetHost.h"
#include "host/libreoffice/LibreOfficeBackend.h"
#include "host/libreoffice/OfficeSupervisor.h"
#include "host/libreoffice/ProfileSlot.h"
#include "host/libreoffice/UnoSupport.h"

#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quill::host {

// A time limit that several calls share: each may take what the calls before it
// left, and all of them end `limit` after it was made (detecting a file's format
// and loading it are one step of the user's limit, not two).
class OfficeTimeLimit {
public:
    explicit OfficeTimeLimit(std::chrono::milliseconds limit)
        : m_limit(limit)
        , m_until(std::chrono::steady_clock::now() + limit)
    {
    }
    std::chrono::milliseconds limit() const { return m_limit; }
    std::chrono::steady_clock::time_point until() const { return m_until; }

private:
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_until;
};

// One headless office process of ours, reached through its own pipe, with a
// private profile; never the user's own LibreOffice. Every call into it goes
// through guarded(), which gives it a time limit and turns any failure into
// HostError; once the process has ended or misbehaved, the office is no
// longer usable and its pool lets it go.
class Office {
public:
    // Starts the process and connects to it. Throws HostError.
    explicit Office(const OfficeSettings& settings);
    ~Office();
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    // Runs `call` under `limit`: past it, the process is ended. Failures
    // become HostError "<what>: <why>".
    template <typename Call>
    auto guarded(const std::string& what, const OfficeTimeLimit& limit, Call&& call) -> decltype(call());
    template <typename Call>
    auto guarded(const std::string& what, std::chrono::milliseconds limit, Call&& call) -> decltype(call())
    {
        return guarded(what, OfficeTimeLimit(limit), std::forward<Call>(call));
    }

    bool usable();
    // Ends the process now.
    void end();
    // The process id; -1 once the process is gone.
    pid_t pid() const { return m_pid; }
    const OfficeSettings& settings() const { return m_settings; }
    const std::string& workFolder() const { return m_slot.work(); }
    uno::css::uno::Reference<uno::css::frame::XDesktop2> desktop() const { return m_desktop; }
    uno::css::uno::Reference<uno::css::uno::XComponentContext> context() const { return m_context; }
    // Can LibreOffice save files with this filter (the one a document was opened with)?
    bool canSaveWith(const rtl::OUString& filter);
    // Does this filter read into a spreadsheet document?
    bool readsSpreadsheets(const rtl::OUString& filter, const OfficeTimeLimit& limit);
    // The filter LibreOffice would open the file with (by content), or an empty name.
    rtl::OUString detectFilter(const std::string& what, const rtl::OUString& url, const OfficeTimeLimit& limit);

private:
    void launch();
    void connect();
    void configure();
    [[noreturn]] void fail(const std::string& what, const std::string& detail);
    void lost();

    OfficeSettings m_settings;
    ProfileSlot m_slot;
    std::string m_pipe;
    pid_t m_pid = -1;
    std::string m_lost; // why the process is gone, once it is
    uno::css::uno::Reference<uno::css::lang::XComponent> m_bridge;
    uno::css::uno::Reference<uno::css::uno::XComponentContext> m_context;
    uno::css::uno::Reference<uno::css::frame::XDesktop2> m_desktop;
    struct FilterFacts {
        bool exports = false;
        bool spreadsheet = false;
    };
    const FilterFacts& filterFacts(const rtl::OUString& filter, const OfficeTimeLimit& limit);

    std::map<std::string, FilterFacts> m_filters;
    uno::css::uno::Reference<uno::css::document::XTypeDetection> m_detection;
};

// Arms the supervisor's deadline for the office process while it lives.
class OfficeDeadline {
public:
    OfficeDeadline(pid_t pid, const OfficeTimeLimit& limit);
    ~OfficeDeadline();
    OfficeDeadline(const OfficeDeadline&) = delete;
    OfficeDeadline& operator=(const OfficeDeadline&) = delete;

private:
    pid_t m_pid;
};

template <typename Call>
auto Office::guarded(const std::string& what, const OfficeTimeLimit& limit, Call&& call) -> decltype(call())
{
    if (!usable())
        fail(what, {});
    try {
        const OfficeDeadline deadline(m_pid, limit);
        return call();
    } catch (const uno::css::lang::DisposedException&) {
        lost(); // the connection is gone: the process went or goes with it
        fail(what, {});
    } catch (const uno::css::uno::Exception& error) {
        fail(what, uno::ToUtf8(error.Message));
    }
}

} // namespace quill::host
