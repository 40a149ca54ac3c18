#pragma once

#include "host/SpreadsheetHost.h"
#include "host/embedded/EmbeddedInstance.h"

#include <memory>
#include <vector>

namespace quill::host {

class EmbeddedWorkbook;

// One instance of the embedded engine: hidden, no workbook open at first.
class EmbeddedApplication : public Application {
public:
    EmbeddedApplication(const numfmt::NumberLocale& locale, std::shared_ptr<BlockPicker> picker,
                        userfile::KeepStep keep = {}, bool readOnly = false);

    std::string name() const override;
    void open(const std::string& path) override;
    int workbooksCount() const override;
    std::shared_ptr<Workbook> workbook(int index) const override;
    void setVisible(bool visible) override;
    bool isVisible() const;
    // Asks the block picker; throws HostError when there is none or no workbook is open.
    std::shared_ptr<Range> inputBoxRange(const std::string& prompt) override;
    // Closes every workbook without saving; afterwards every object of the instance throws.
    void quit() override;

private:
    std::shared_ptr<EmbeddedInstance> m_instance;
    std::vector<std::shared_ptr<EmbeddedWorkbook>> m_workbooks;
};

} // namespace quill::host
