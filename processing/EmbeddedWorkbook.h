/*
 * Declares the Workbook wrapper around one engine workbook of an embedded instance, holding the
 * instance by shared pointer next to a plain reference to the engine's workbook.
 */
#pragma once

#include "processing/EmbeddedInstance.h"
#include "processing/EmbeddedWorksheet.h"
#include "processing/SpreadsheetHost.h"

#include <memory>
#include <vector>

namespace quill::host {

// A workbook open in an embedded instance (owned by the instance).
class EmbeddedWorkbook : public Workbook {
public:
    EmbeddedWorkbook(std::shared_ptr<EmbeddedInstance> instance, sheets::Workbook& workbook);

    std::string path() const override;
    std::shared_ptr<Worksheet> activeSheet() const override;
    std::vector<std::shared_ptr<Worksheet>> worksheets() const override;
    void save() override;

private:
    std::shared_ptr<EmbeddedInstance> m_instance;
    sheets::Workbook& m_workbook;
    // Held as EmbeddedWorksheet rather than as the base Worksheet that activeSheet and worksheets
    // hand out.
    std::vector<std::shared_ptr<EmbeddedWorksheet>> m_sheets;
};

} // namespace quill::host
