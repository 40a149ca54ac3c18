#pragma once

#include "processing/BlockPicker.h"
#include "processing/SpreadsheetHost.h"
#include "sheets/NumberFormat.h"

#include <memory>
#include <mutex>
#include <optional>

namespace quill::host {

// The default back end: the embedded workbook engine of sheets/. Instances can
// always be created; the running instance is a desktop spreadsheet application
// of this user, when one runs. The Text worksheet function goes straight to the
// number-format engine, each pattern parsed once; it may be called from several
// threads, but each instance is used by one thread at a time.
class EmbeddedHost : public SpreadsheetHost {
public:
    // Without a locale, the user's (UserNumberLocale) at the time of each call.
    explicit EmbeddedHost(std::shared_ptr<BlockPicker> picker = nullptr,
                          std::optional<sheets::NumberLocale> locale = std::nullopt);
    ~EmbeddedHost() override;

    // What InputBox(Type:=8) asks in the instances created from now on.
    void setBlockPicker(std::shared_ptr<BlockPicker> picker);

    std::shared_ptr<Application> createInstance() override;
    std::shared_ptr<Application> runningInstance() override;
    std::string text(const std::string& value, const std::string& pattern) override;
    std::string text(double value, const std::string& pattern) override;

private:
    const sheets::NumberLocale& locale() const;
    std::string format(double value, const std::string& pattern);

    std::shared_ptr<BlockPicker> m_picker;
    std::optional<sheets::NumberLocale> m_locale;
    std::mutex m_formatMutex;
    sheets::FormatCache m_formats;
};

// The program's one formatting service, created on first use and kept to the end.
SpreadsheetHost& FormattingService();

} // namespace quill::host
