#pragma once

#include "host/BlockPicker.h"
#include "numfmt/NumberFormat.h"
#include "userfile/Replacement.h"
#include "xlsx/Workbook.h"
#include "xlsx/package/WorkbookError.h"

#include <memory>
#include <string>
#include <vector>

namespace quill::host {

// What every object handed out by one embedded instance shares: the open
// workbooks and whether the instance has quit. One thread at a time.
struct EmbeddedInstance {
    numfmt::NumberLocale locale;
    std::shared_ptr<BlockPicker> picker;
    userfile::KeepStep keep; // run by every save right before the file is replaced
    bool readOnly = false; // files are opened for reading only, and never saved
    std::vector<std::unique_ptr<xlsx::Workbook>> workbooks;
    bool visible = false;
    bool quit = false;

    // Throws HostError once the instance has quit: its objects are dead and
    // nothing of it may touch a file again.
    void ensureAlive() const;
};

// Runs an engine call on a live instance, turning the engine's failures into
// HostError with the same message (it already names the file, sheet and cell).
template <typename Call>
auto engineCall(const EmbeddedInstance& instance, Call&& call) -> decltype(call())
{
    instance.ensureAlive();
    try {
        return call();
    } catch (const xlsx::WorkbookError& error) {
        throw HostError(error.what());
    } catch (const numfmt::FormatError& error) {
        throw HostError(error.what());
    }
}

// "Microsoft Excel": the default member a spreadsheet application gives, which
// the presence check compares; every back end of ours answers with it.
inline const std::string kApplicationName = "Microsoft Excel";

} // namespace quill::host
