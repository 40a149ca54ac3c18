#pragma once

#include "numfmt/NumberFormat.h"
#include "userfile/Replacement.h"
#include "xlsx/Worksheet.h"
#include "xlsx/package/WorkbookError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace xlsx {

struct OpenOptions {
    // Separators shown in cell texts and read in typed input (Worksheet::setCellValue).
    numfmt::NumberLocale locale;
    // Caps against zip bombs: the largest expanded part, and the largest
    // expansion ratio of a part bigger than 1 MiB. A sheet is held whole in
    // memory while it is edited and saved (about twice its XML at the peak):
    // 128 MiB (some 2.8 M cells) keeps that within about 256 MB.
    std::uint64_t maxPartSize = std::uint64_t{128} << 20;
    std::uint64_t maxExpansionRatio = 500;
    // When a sheet is read while another one whose XML is larger than this is in
    // memory, that other sheet is set aside: its edits are applied, its part
    // compressed for the save and its XML dropped, so that walking a workbook
    // holds about one large sheet at a time. Reading it again costs an inflate.
    std::uint64_t setAsideSheetsAbove = std::uint64_t{4} << 20;
    // For reading only (a dry run, a comparison): a file that could not be replaced safely is
    // still read, and a save fails.
    bool readOnly = false;
};

// An Office Open XML workbook (.xlsx, .xlsm, .xltx, .xltm; decided by the
// package's content, not the file name) open for reading and editing cells.
// Not thread-safe, but different Workbook objects may be used on different
// threads at once: the engine keeps no global state.
class Workbook {
public:
    // Opens the package and reads the workbook, styles and shared strings;
    // worksheets are read when first used. The file is opened as a user's
    // file that will be replaced (userfile::UserFile): a symbolic link leads to
    // its target, and a file that could not be replaced safely (other hard
    // links, read-only, another user's) is refused before anything is read.
    // Throws WorkbookError naming the file and what is wrong (no such file,
    // not a workbook, an .xls/.xlsb/.ods file, an encrypted workbook, a
    // damaged package, a zip bomb, …).
    static std::unique_ptr<Workbook> open(const std::string& path, const OpenOptions& options = {});

    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const std::string& path() const;

    // Worksheets in workbook order, hidden ones included; chart sheets,
    // macro sheets and dialog sheets are not worksheets.
    std::size_t worksheetCount() const;
    Worksheet& worksheet(std::size_t index);
    const Worksheet& worksheet(std::size_t index) const;
    // The position in the worksheet list of the active tab; nullopt when the
    // active tab is not a worksheet (a chart sheet, for instance).
    std::optional<std::size_t> activeSheetIndex() const;

    numfmt::DateSystem dateSystem() const;
    // Has a cell's value, type or formula changed since opening (or the last
    // save)? A cell set to what it holds is no change; a formula replaced by
    // its own cached value is one.
    bool isModified() const;

    // Writes the workbook back to its own file through userfile::Replacement:
    // a temporary file beside it, given the original's owner, permissions and
    // extended attributes, synced, then - if the file at the path is still the
    // one opened - `keep` runs and the new file takes the original's name.
    // Untouched parts are copied byte for byte; changed workbooks are marked
    // for a full recalculation on load. On failure (WorkbookError, or what
    // `keep` threw) the original file is left exactly as it was. Saving an
    // unmodified workbook rewrites the package with every part copied.
    void save(const userfile::KeepStep& keep = {});

private:
    explicit Workbook(std::unique_ptr<WorkbookImpl> impl);
    std::unique_ptr<WorkbookImpl> m_impl;
};

} // namespace xlsx
