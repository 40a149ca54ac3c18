#pragma once

#include "host/BlockPicker.h"
#include "host/libreoffice/LibreOfficeBackend.h"
#include "host/libreoffice/Office.h"
#include "numfmt/NumberFormat.h"
#include "userfile/UserFile.h"
#include "xlsx/package/BiffHeader.h"

#include "host/libreoffice/SheetCells.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::host {

// What every object handed out by one LibreOffice instance shares. One
// thread at a time. When the last object of the instance goes, its office
// process goes back to the pool.
struct OfficeInstance {
    OfficeInstance() = default;
    ~OfficeInstance();
    OfficeInstance(const OfficeInstance&) = delete;
    OfficeInstance& operator=(const OfficeInstance&) = delete;

    OfficeSettings settings;
    numfmt::NumberLocale locale;
    std::shared_ptr<BlockPicker> picker;
    std::shared_ptr<Office> office; // taken from the pool at the first Open
    bool visible = false;
    bool quit = false;

    // Throws HostError once the instance has quit.
    void ensureAlive() const;
    // The office process, taken from the pool when there is none or it broke.
    Office& ensureOffice();
};

// One document open in the office, shared by its workbook and its sheets;
// closed without saving at Quit, or when the last of them goes.
struct OfficeDocument {
    OfficeDocument() = default;
    ~OfficeDocument();
    OfficeDocument(const OfficeDocument&) = delete;
    OfficeDocument& operator=(const OfficeDocument&) = delete;

    std::shared_ptr<OfficeInstance> instance;
    std::shared_ptr<Office> office; // the process it was opened in
    std::string path;
    // The user's file as it was opened: a save replaces it only while it is still that file.
    std::unique_ptr<userfile::UserFile> file;
    rtl::OUString filter; // the format it was opened with, and is saved with
    std::string readingCopy; // opened for reading only: the folder of the copy the office loaded, gone at close
    uno::css::uno::Reference<uno::css::lang::XComponent> component;
    std::vector<std::string> sheetNames;
    // Asked for once: every call to the office is a round trip.
    uno::css::uno::Reference<uno::css::container::XIndexAccess> sheets;
    std::map<sal_Int32, uno::css::uno::Reference<uno::css::sheet::XSpreadsheet>> sheetRefs;
    uno::css::uno::Reference<uno::css::util::XNumberFormats> formats;
    std::map<sal_Int32, bool> textFormats; // number format key: is it the Text format?
    std::map<sal_Int32, std::optional<numfmt::NumberFormat>> numberFormats; // key: the parsed code, if understood
    // What the sheets show, read for all of them at once and taken by each sheet on first use.
    bool shownTextsRead = false;
    std::map<sal_Int32, SheetCells> shownTexts;
    // The blocks of cells with contents found on the way, by sheet, until its numbers are read.
    std::map<sal_Int32, uno::css::uno::Sequence<uno::css::table::CellRangeAddress>> contentBlocks;
    // Loaded without a frame: there is no view to tell the active sheet.
    bool withoutView = false;
    // Read from the file itself, where a hidden office does not tell: the
    // sheet it opens at, and in an .xls the formulas whose saved results are truth values.
    std::optional<std::size_t> fileActiveSheet;
    std::vector<std::vector<xlsx::BiffBooleanFormula>> excelBooleans; // by sheet
    bool closed = false;
    // Has a value written so far really changed a cell (its value, its type, or a formula gone)?
    bool modified = false;

    void ensureOpen() const;
    // Closes the document without saving; a document that does not close
    // leaves its office in doubt, and it is not used again.
    void close();
    void dropReadingCopy();
    // Runs a call on the document's office, under the instance's time limit.
    template <typename Call>
    auto call(const std::string& what, Call&& run) const -> decltype(run())
    {
        ensureOpen();
        return office->guarded(what, instance->settings.timeLimit, std::forward<Call>(run));
    }
};

// The name every back end of ours answers with (the presence check compares it).
inline const std::string kOfficeApplicationName = "Microsoft Excel";

} // namespace quill::host
