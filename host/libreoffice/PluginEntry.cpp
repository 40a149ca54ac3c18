// The plugin's entry point and the object behind it.
#include "host/libreoffice/LibreOfficeBackend.h"
#include "host/libreoffice/OfficeApplication.h"
#include "host/libreoffice/OfficePool.h"
#include "host/libreoffice/OfficeSupervisor.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <filesystem>
#include <map>

namespace quill::host {

namespace {

namespace css = uno::css;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

// Closes a document and hands its office back, whatever happened.
struct ScopedDocument {
    // Held as a shared pointer so it can be handed back to the pool once the document is closed.
    std::shared_ptr<Office> office;
    Reference<css::lang::XComponent> component;
    ~ScopedDocument()
    {
        // An office that is no longer usable is not asked to close anything; it still goes back to
        // the pool below.
        if (component.is() && office->usable()) {
            try {
                office->guarded("Cannot close a document", office->settings().timeLimit,
                                [&] { Reference<css::util::XCloseable>(component, UNO_QUERY_THROW)->close(true); });
            } catch (const HostError&) {
                // A close that fails or runs past the time limit ends that office before it is
                // handed back.
                office->end();
            }
        }
        // The document reference is released before the office goes back, so the pool never gets
        // an office that this object still points into.
        component.clear();
        OfficePool::instance().giveBack(std::move(office));
    }
};

// The extension must match a key exactly, case included: "report.xlsx" gives "Calc MS Excel 2007
// XML", while "report.XLSX" or a name without an extension throws.
rtl::OUString filterFor(const std::string& target)
{
    static const std::map<std::string, const char*> filters{{".xls", "MS Excel 97"},
                                                            {".ods", "calc8"},
                                                            {".fods", "OpenDocument Spreadsheet Flat XML"},
                                                            {".xlsx", "Calc MS Excel 2007 XML"},
                                                            {".csv", "Text - txt - csv (StarCalc)"}};
    const auto found = filters.find(std::filesystem::path(target).extension().string());
    if (found == filters.end())
        throw HostError("Cannot store " + target + ": no format is known for its extension.");
    return rtl::OUString::createFromAscii(found->second);
}

class Backend : public LibreOfficeBackend {
public:
    std::shared_ptr<Application> createInstance(const OfficeSettings& settings, const numfmt::NumberLocale& locale,
                                                std::shared_ptr<BlockPicker> picker) override
    {
        return std::make_shared<OfficeApplication>(settings, locale, std::move(picker));
    }

    void convert(const OfficeSettings& settings, const std::string& source, const std::string& target) override
    {
        // The filter is picked before an office is taken, so an unknown extension fails without
        // loading anything.
        const rtl::OUString filter = filterFor(target);
        // The component is set only after the ScopedDocument exists, so if loading throws, the
        // destructor still hands the office back, with no document to close.
        ScopedDocument document{OfficePool::instance().take(settings), {}};
        document.component = load(*document.office, uno::FileUrl(source), "Cannot open " + source);
        // "Overwrite" lets the store replace a target file that already exists.
        std::vector<css::beans::PropertyValue> properties{uno::Property("FilterName", css::uno::Any(filter)),
                                                          uno::Property("Overwrite", css::uno::Any(true))};
        // Contents rather than shown texts: formulas, values in full, texts quoted; a file per sheet (NAME-SHEET.csv).
        if (target.ends_with(".csv"))
            properties.push_back(uno::Property(
                "FilterOptions", css::uno::Any(rtl::OUString("44,34,76,1,,1033,true,true,false,true,false,-1"))));
        document.office->guarded("Cannot store " + target, settings.timeLimit, [&] {
            Reference<css::frame::XStorable>(document.component, UNO_QUERY_THROW)
                ->storeToURL(uno::FileUrl(target), uno::Properties(properties));
        });
    }

    // Computes the office's TEXT function for each value in a scratch new spreadsheet. Values go
    // down column A, formulas down column B, and the results come back in the order of `values`.
    // An empty list returns at once without taking an office.
    std::vector<std::string> textOf(const OfficeSettings& settings, const std::vector<double>& values,
                                    const std::string& pattern) override
    {
        std::vector<std::string> texts;
        if (values.empty())
            return texts;
        ScopedDocument document{OfficePool::instance().take(settings), {}};
        document.component = load(*document.office, "private:factory/scalc", "Cannot make a new spreadsheet");
        document.office->guarded("Cannot compute TEXT in LibreOffice", settings.timeLimit, [&] {
            const Reference<css::sheet::XSpreadsheetDocument> spreadsheet(document.component, UNO_QUERY_THROW);
            const Reference<css::container::XIndexAccess> sheets(spreadsheet->getSheets(), UNO_QUERY_THROW);
            const Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
            const auto last = static_cast<sal_Int32>(values.size()) - 1;
            css::uno::Sequence<css::uno::Sequence<css::uno::Any>> numbers(last + 1);
            css::uno::Sequence<css::uno::Sequence<rtl::OUString>> formulas(last + 1);
            std::string quoted;
            // Doubling each quote lets the pattern sit inside a formula string literal: 0"x"
            // becomes 0""x"".
            for (const char c : pattern)
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            for (sal_Int32 i = 0; i <= last; ++i) {
                numbers[i] = css::uno::Sequence<css::uno::Any>(1);
                numbers[i][0] <<= values[static_cast<std::size_t>(i)];
                formulas[i] = css::uno::Sequence<rtl::OUString>(1);
                // The formula in row i+1 reads the value in A of the same row, so i = 0 gives
                // =TEXT(A1;"…"), with the semicolon as the argument separator.
                formulas[i][0] = uno::ToUno("=TEXT(A" + std::to_string(i + 1) + ";\"" + quoted + "\")");
            }
            // One calculation at the end rather than one per formula set.
            const Reference<css::sheet::XCalculatable> calculation(document.component, UNO_QUERY_THROW);
            calculation->enableAutomaticCalculation(false);
            Reference<css::sheet::XCellRangeData>(sheet->getCellRangeByPosition(0, 0, 0, last), UNO_QUERY_THROW)
                ->setDataArray(numbers);
            // Column index 1 is B; rows 0 to `last` hold one formula per value.
            const Reference<css::table::XCellRange> results = sheet->getCellRangeByPosition(1, 0, 1, last);
            Reference<css::sheet::XCellRangeFormula>(results, UNO_QUERY_THROW)->setFormulaArray(formulas);
            calculation->calculateAll();
            // Each result row has a single cell, whose shown string is read as UTF-8.
            for (const auto& row : Reference<css::sheet::XCellRangeData>(results, UNO_QUERY_THROW)->getDataArray())
                texts.push_back(uno::ToUtf8(row[0].get<rtl::OUString>()));
        });
        return texts;
    }

    std::vector<int> officeProcesses() const override { return OfficePool::instance().processes(); }

    void shutdown() override { OfficePool::instance().shutdown(); }

private:
    // Every document loads hidden into a new frame under the office's time limit. When the office
    // hands back no component, the load ends in a HostError and no reference is returned.
    static Reference<css::lang::XComponent> load(Office& office, const rtl::OUString& url, const std::string& what)
    {
        const auto arguments = uno::Properties({uno::Property("Hidden", css::uno::Any(true))});
        Reference<css::lang::XComponent> component = office.guarded(what, office.settings().timeLimit, [&] {
            return office.desktop()->loadComponentFromURL(url, "_blank", 0, arguments);
        });
        if (!component.is())
            throw HostError(what + ": LibreOffice cannot read it.");
        return component;
    }
};

} // namespace

} // namespace quill::host

// The one backend is made on the first call and returned on every later call. Nothing here deletes
// it.
extern "C" __attribute__((visibility("default"))) quill::host::LibreOfficeBackend* quillmere_libreoffice_backend()
{
    static quill::host::Backend* const backend = new quill::host::Backend;
    return backend;
}
