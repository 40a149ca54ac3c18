#pragma once

#include "host/SpreadsheetHost.h"

#include <memory>
#include <string>

namespace quill::host {

// Is a desktop spreadsheet application running for this user? On Linux: a
// LibreOffice process (soffice) of this user that is not headless, found in
// `procRoot` (/proc; tests give another folder).
bool DesktopSpreadsheetRuns(const std::string& procRoot = "/proc");

// Stands for a desktop spreadsheet application that runs outside our control:
// it answers to its name and refuses everything else.
class RunningSpreadsheet : public Application {
public:
    std::string name() const override;
    void open(const std::string& path) override;
    int workbooksCount() const override;
    std::shared_ptr<Workbook> workbook(int index) const override;
    void setVisible(bool visible) override;
    std::shared_ptr<Range> inputBoxRange(const std::string& prompt) override;
    void quit() override;
};

} // namespace quill::host
