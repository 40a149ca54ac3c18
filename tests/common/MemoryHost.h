#pragma once

// The in-memory spreadsheet back end of the tests: workbooks are maps of shown
// texts kept under a path ("files"), every instance works on its own copy and
// saving writes the copy back, a quit instance throws like a real one, and what
// happens is journaled. The Text worksheet function implements the two pattern
// forms of the rounding, written from their description rather than from the
// engine, in the host's number locale.

#include "host/BlockPicker.h"
#include "host/SpreadsheetHost.h"
#include "numfmt/NumberFormat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {

using CellPlace = std::pair<std::int64_t, std::int64_t>; // (row, column)
using MemoryCells = std::map<CellPlace, std::string>; // shown texts

struct MemorySheet {
    std::string name;
    MemoryCells cells;
    std::set<CellPlace> refusing; // writes here fail, as on a locked cell
};

struct MemoryBook {
    std::vector<MemorySheet> sheets;
    std::size_t active = 0;
    bool modified = false; // of an open copy: a cell set to another text since it was opened or saved
};

class MemoryHost : public host::SpreadsheetHost {
public:
    explicit MemoryHost(numfmt::NumberLocale locale = {});

    // The "disk".
    std::map<std::string, MemoryBook> files;
    // Set before the call they affect.
    bool createFails = false;
    bool saveFails = false;
    std::optional<std::string> runningName; // a running application and its name
    std::shared_ptr<host::BlockPicker> picker; // for the instances created from now on

    // What happened, in order: "create#1", "open#1 /w/a.xlsx", "visible#1",
    // "prompt#1 text", "save#1 /w/a.xlsx", "quit#1" (instances numbered from 1).
    std::vector<std::string> journal;
    std::vector<std::string> reads; // "Sheet!row,column" of each cell text read
    std::vector<std::string> writes; // "Sheet!row,column=text" of each value set
    std::map<std::string, int> saves; // per path
    int created = 0;

    // One workbook on "disk" with the given sheets.
    void addFile(const std::string& path, std::vector<std::pair<std::string, MemoryCells>> sheets,
                 std::size_t active = 0);
    const MemoryCells& sheetOf(const std::string& path, std::size_t sheet = 0) const;

    std::shared_ptr<host::Application> createInstance() override;
    std::shared_ptr<host::Application> runningInstance() override;
    std::string text(const std::string& value, const std::string& pattern) override;
    std::string text(double value, const std::string& pattern) override;
    const numfmt::NumberLocale& numberLocale() const override;
    void setKeepStep(userfile::KeepStep keep) override;
    // The keep step of the instances created from now on; the memory "disk" has
    // no files, so saves journal "keep#N path" instead of calling it.
    userfile::KeepStep keep;

private:
    numfmt::NumberLocale m_locale;
};

} // namespace quill::test
