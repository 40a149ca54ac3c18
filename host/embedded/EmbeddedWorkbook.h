/*
 * Declares the embedded workbook. It keeps its instance alive through a shared pointer, refers to
 * the engine workbook that the instance owns, and holds one worksheet wrapper for each engine
 * worksheet.
 */
#pragma once

#include "host/SpreadsheetHost.h"
#include "host/embedded/EmbeddedInstance.h"
#include "host/embedded/EmbeddedWorksheet.h"

#include <memory>
#include <vector>

namespace quill::host {

// A workbook open in an embedded instance (owned by the instance).
class EmbeddedWorkbook : public Workbook {
public:
    EmbeddedWorkbook(std::shared_ptr<EmbeddedInstance> instance, xlsx::Workbook& workbook);

    std::string path() const override;
    std::shared_ptr<Worksheet> activeSheet() const override;
    std::vector<std::shared_ptr<Worksheet>> worksheets() const override;
    void save() override;
    bool isModified() const override;

private:
    std::shared_ptr<EmbeddedInstance> m_instance;
    // Points into the instance's workbooks, so it is valid only while that entry lives.
    xlsx::Workbook& m_workbook;
    std::vector<std::shared_ptr<EmbeddedWorksheet>> m_sheets;
};

} // namespace quill::host
