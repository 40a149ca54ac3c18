#pragma once

#include "host/SpreadsheetHost.h"
#include "host/libreoffice/OfficeInstance.h"

#include <memory>
#include <vector>

namespace quill::host {

class OfficeWorkbook;

// One instance of the LibreOffice back end: hidden, no workbook open at
// first. Its office process comes from the pool at the first Open and goes
// back at Quit, with every document closed.
class OfficeApplication : public Application {
public:
    OfficeApplication(const OfficeSettings& settings, const numfmt::NumberLocale& locale,
                      std::shared_ptr<BlockPicker> picker);
    ~OfficeApplication() override;

    std::string name() const override;
    void open(const std::string& path) override;
    int workbooksCount() const override;
    std::shared_ptr<Workbook> workbook(int index) const override;
    void setVisible(bool visible) override;
    std::shared_ptr<Range> inputBoxRange(const std::string& prompt) override;
    void quit() override;

private:
    void closeAll();

    std::shared_ptr<OfficeInstance> m_instance;
    std::vector<std::shared_ptr<OfficeWorkbook>> m_workbooks;
};

} // namespace quill::host
