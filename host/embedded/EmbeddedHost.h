#pragma once

#include "host/BlockPicker.h"
#include "host/SpreadsheetHost.h"
#include "numfmt/NumberFormat.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace quill::host {

// The default back end: the embedded workbook engine of xlsx/. Instances can
// always be created; the running instance is a desktop spreadsheet application
// of this user, when one runs. The Text worksheet function goes straight to the
// number-format engine, each pattern parsed once; it may be called from several
// threads, but each instance is used by one thread at a time.
class EmbeddedHost : public SpreadsheetHost {
public:
    // `locale`: the separators of shown texts, typed values and formatted numbers.
    // `readOnly`: every file is opened for reading only (a file that could not
    // be replaced safely is still read) and every save fails.
    explicit EmbeddedHost(std::shared_ptr<BlockPicker> picker = nullptr, numfmt::NumberLocale locale = {},
                          bool readOnly = false);
    ~EmbeddedHost() override;

    // What InputBox(Type:=8) asks in the instances created from now on.
    void setBlockPicker(std::shared_ptr<BlockPicker> picker);

    std::shared_ptr<Application> createInstance() override;
    std::shared_ptr<Application> runningInstance() override;
    std::string text(const std::string& value, const std::string& pattern) override;
    std::string text(double value, const std::string& pattern) override;
    std::optional<double> shownNumber(double value, const std::string& pattern) override;
    const numfmt::NumberLocale& numberLocale() const override;
    void setKeepStep(userfile::KeepStep keep) override;

private:
    std::string format(double value, const std::string& pattern);
    const numfmt::NumberFormat& formatOf(const std::string& pattern);

    std::shared_ptr<BlockPicker> m_picker;
    numfmt::NumberLocale m_locale;
    userfile::KeepStep m_keep;
    bool m_readOnly;
    std::mutex m_formatMutex;
    numfmt::FormatCache m_formats;
    const std::uint64_t m_serial; // tells this host's formats from those of hosts before
};

} // namespace quill::host
