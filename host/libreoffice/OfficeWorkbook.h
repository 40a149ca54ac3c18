#pragma once

#include "host/SpreadsheetHost.h"
#include "host/libreoffice/OfficeInstance.h"
#include "host/libreoffice/OfficeWorksheet.h"

#include <memory>
#include <string>
#include <vector>

namespace quill::host {

// A workbook open in the office: loaded hidden, without macros, link
// updates or recalculation, and saved in place in the format it came in.
class OfficeWorkbook : public Workbook {
public:
    // Opens `path` in the instance's office process. Throws HostError, and
    // then leaves nothing open; a workbook whose format LibreOffice cannot
    // save, or that it opened read-only, is refused here, before any change.
    OfficeWorkbook(std::shared_ptr<OfficeInstance> instance, const std::string& path);

    std::string path() const override;
    std::shared_ptr<Worksheet> activeSheet() const override;
    std::vector<std::shared_ptr<Worksheet>> worksheets() const override;
    // Stores with the filter it was opened with to a new file beside the
    // original, then puts that file in the original's place, unless another
    // program changed the original since it was opened.
    void save() override;
    bool isModified() const override;
    // Closes the document without saving.
    void close();

private:
    void inspect();
    void store();

    std::shared_ptr<OfficeDocument> m_document;
    std::vector<std::shared_ptr<OfficeWorksheet>> m_sheets;
};

} // namespace quill::host
