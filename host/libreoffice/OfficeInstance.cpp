/*
 * Keeps the lifetime rules of one office-backed instance and of its documents. The instance takes
 * an office from OfficePool only when needed and returns it when destroyed. A document closes
 * without saving exactly once, either explicitly or at destruction.
 */
#include "host/libreoffice/OfficeInstance.h"

#include "host/libreoffice/OfficePool.h"

#include <com/sun/star/util/XCloseable.hpp>

#include <filesystem>

namespace quill::host {

OfficeInstance::~OfficeInstance() { OfficePool::instance().giveBack(std::move(office)); }

void OfficeInstance::ensureAlive() const
{
    if (quit)
        throw HostError("The spreadsheet instance has quit; its workbooks are closed.");
}

Office& OfficeInstance::ensureOffice()
{
    ensureAlive();
    // A missing or broken office goes to giveBack, which drops it, and an idle or new one is taken
    // with the stored settings.
    if (!office || !office->usable()) {
        OfficePool::instance().giveBack(std::move(office));
        office = OfficePool::instance().take(settings);
    }
    return *office;
}

void OfficeDocument::ensureOpen() const
{
    instance->ensureAlive();
    if (closed)
        throw HostError("The workbook " + path + " is closed.");
}

OfficeDocument::~OfficeDocument() { close(); }

void OfficeDocument::close()
{
    if (closed)
        return;
    // Marked closed before any office call, so a second close, including the one in the
    // destructor, does nothing.
    closed = true;
    if (!office || !component.is()) {
        dropReadingCopy();
        return;
    }
    if (office->usable()) {
        try {
            office->guarded("Cannot close " + path, instance->settings.timeLimit, [&] {
                uno::css::uno::Reference<uno::css::util::XCloseable>(component, uno::css::uno::UNO_QUERY_THROW)
                    ->close(true);
            });
        } catch (const HostError&) {
            // A close that failed or ran past its limit leaves the office in doubt, so its process
            // is ended and the pool will not take it back.
            office->end();
        }
    }
    sheetRefs.clear();
    contentBlocks.clear();
    sheets.clear();
    formats.clear();
    component.clear();
    dropReadingCopy();
}

void OfficeDocument::dropReadingCopy()
{
    // The error_code overload keeps a failed removal from throwing out of close or a destructor.
    std::error_code error;
    if (!readingCopy.empty())
        std::filesystem::remove_all(readingCopy, error);
    readingCopy.clear();
}

} // namespace quill::host
