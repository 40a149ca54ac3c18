#pragma once

#include "host/AutoApplication.h"
#include "host/BlockPicker.h"
#include "host/SpreadsheetHost.h"
#include "host/libreoffice/LibreOfficeBackend.h"
#include "numfmt/NumberFormat.h"

#include <memory>

namespace quill::host {

// What every back end is made with: the user's separators, what stands
// behind the block prompt, which back end opens the files and how the
// LibreOffice processes run.
struct HostOptions {
    numfmt::NumberLocale locale;
    std::shared_ptr<BlockPicker> picker;
    Engine engine = Engine::Auto;
    OfficeSettings office = {};
    // For reading only (a dry run): every back end opens files for reading,
    // reads a file that could not be replaced safely, and never saves.
    bool readOnly = false;
};

// The back end that the window and the command line use: it chooses, for each
// file it opens, the back end that reads that file. The block picker may be
// set after it is made (the window's picker needs the window first). The
// LibreOffice processes of the program end when its last AutoHost goes.
class AutoHost : public SpreadsheetHost {
public:
    explicit AutoHost(HostOptions options);
    ~AutoHost() override;

    // What InputBox(Type:=8) asks in the instances created from now on.
    void setBlockPicker(std::shared_ptr<BlockPicker> picker);

    // Never starts an office process: that happens when a file needs one.
    std::shared_ptr<Application> createInstance() override;
    std::shared_ptr<Application> runningInstance() override;
    // Our own number-format engine for both back ends: for the two pattern
    // forms of the rounding it gives LibreOffice's TEXT results too.
    std::string text(const std::string& value, const std::string& pattern) override;
    std::string text(double value, const std::string& pattern) override;
    std::optional<double> shownNumber(double value, const std::string& pattern) override;
    void setKeepStep(userfile::KeepStep keep) override;
    const numfmt::NumberLocale& numberLocale() const override;

private:
    struct BackEnds;
    std::unique_ptr<BackEnds> m_backEnds;
};

std::unique_ptr<AutoHost> MakeSpreadsheetHost(HostOptions options);

} // namespace quill::host
