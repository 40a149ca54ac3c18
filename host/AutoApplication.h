#pragma once

#include "host/BlockPicker.h"
#include "host/SpreadsheetHost.h"
#include "host/libreoffice/LibreOfficeBackend.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quill::host {

// Which back end opens the files: chosen per file by its content (auto), or forced.
enum class Engine { Auto, Embedded, LibreOffice };

// An instance that opens each workbook with the back end its content needs:
// Office Open XML with the embedded engine, the formats only LibreOffice
// writes (.xls, .ods, .fods) with LibreOffice. A file no back end may change
// (password-protected, .xlsb, CSV, not a workbook) is refused before any
// office process starts.
class AutoApplication : public Application {
public:
    struct Setup {
        Engine engine = Engine::Auto;
        OfficeSettings office;
        numfmt::NumberLocale locale;
        std::shared_ptr<BlockPicker> picker;
        std::function<std::shared_ptr<Application>()> makeEmbedded;
    };
    explicit AutoApplication(Setup setup);

    std::string name() const override;
    void open(const std::string& path) override;
    int workbooksCount() const override;
    std::shared_ptr<Workbook> workbook(int index) const override;
    void setVisible(bool visible) override;
    std::shared_ptr<Range> inputBoxRange(const std::string& prompt) override;
    // Quits every back-end instance; the first failure is passed on after all have quit.
    void quit() override;

private:
    Application& backEndFor(const std::string& path);
    void ensureAlive() const;

    Setup m_setup;
    std::shared_ptr<Application> m_embedded;
    std::shared_ptr<Application> m_office;
    std::vector<std::pair<Application*, int>> m_workbooks; // back end, index there
    bool m_visible = false;
    bool m_quit = false;
};

} // namespace quill::host
