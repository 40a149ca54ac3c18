#pragma once

#include "numfmt/NumberFormat.h"
#include "xlsx/CellAddress.h"
#include "xlsx/Worksheet.h"
#include "xlsx/internal/SheetScanner.h"
#include "xlsx/package/ByteBuffer.h"
#include "xlsx/package/ChunkedDeflate.h"
#include "xlsx/package/WorkbookError.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

struct WorkbookContext;

// A replacement of the bytes [begin, end) of a part.
struct Splice {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

// One cell element read from the sheet XML.
struct ParsedCell {
    std::size_t begin = 0;
    std::size_t startTagEnd = 0;
    std::size_t end = 0;
    bool emptyTag = false;
    // The start tag is "<c", each attribute after one space, then ">", with no value
    // type or metadata: an edit that writes a number keeps it as it stands.
    bool plainTag = false;
    std::string_view qname;
    std::string_view prefix;
    std::uint32_t style = 0;
    std::string type;
    bool hasFormula = false;
    std::size_t formulaBegin = 0;
    std::size_t formulaEnd = 0;
    std::string formulaType, formulaRef, formulaSi, formula;
    bool hasValue = false;
    std::string value;
    std::optional<double> number; // the value read, for a number's type (n or none)
    bool hasInline = false;
    std::string inlineText;

    // Clears what the cell's attributes and children set, keeping the buffers.
    void clearContent();
};

// What reading one cell at a time keeps between calls: the parse buffers (no
// allocation per cell), the last cell read, and where the last lookup ended.
struct CellCursor {
    explicit CellCursor(const std::string& what)
        : scanner({}, what)
    {
    }
    ParsedCell cell;
    std::size_t offset = static_cast<std::size_t>(-1); // where `cell` was read from
    SheetScanner scanner;
    std::size_t slotHint = 0;
};

// The cells of one worksheet: the sheet's XML kept as it is in the package,
// a compact sorted index of where each cell element starts, and the edits
// made since the last save. Nothing like a document tree is built, so a
// million-cell sheet costs its XML plus a few bytes per cell. Indexing lives
// in WorksheetIndex.cpp, reading and setting cells in WorksheetCells.cpp,
// writing the edits back into the XML in WorksheetRewrite.cpp.
class WorksheetImpl {
public:
    using Loader = std::function<ByteBuffer()>;

    WorksheetImpl(WorkbookContext& context, std::string name, std::string partName, bool hidden, Loader loader);

    const std::string& name() const { return m_name; }
    const std::string& partName() const { return m_partName; }
    bool isHidden() const { return m_hidden; }

    std::optional<CellRect> usedRange() const;
    bool hasCell(std::int32_t row, std::int32_t column) const;
    std::string cellText(std::int32_t row, std::int32_t column) const;
    numfmt::ShownValue cellShown(std::int32_t row, std::int32_t column) const;
    void readShown(std::span<const CellPosition> cells,
                   const std::function<void(std::size_t, numfmt::ShownValue&, std::exception_ptr)>& use,
                   const std::function<void()>& meanwhile = {}) const;
    void prepareReadAhead();
    bool updateCells(const CellRect& rect, const Worksheet::UpdateRule& rule, const Worksheet::UpdateReporter& report,
                     const Worksheet::UpdateOptions& options);
    void setCellValue(std::int32_t row, std::int32_t column, std::string_view typed);
    void checkWritable(std::int32_t row, std::int32_t column) const;
    void forEachCell(const CellRect& rect, const std::function<void(std::int32_t, std::int32_t)>& visit) const;

    // Saving.
    bool hasEdits() const { return m_editCount > 0; }
    // Would a save change a cell's value, type or formula?
    bool hasChanges() const { return m_editCount > m_sameEdits; }
    // Applies the edits to the XML kept in memory (the sheet's part then differs from
    // the file's).
    void applyEdits();
    // Applies the edits and compresses the new part on `pool`, piece by piece on
    // every thread, then drops the XML and the index as park() does; a part changed
    // before and read back is compressed as it stands. Throws WorkbookError when
    // the edits cannot be applied, and what the compressor throws (out of memory);
    // the edits are dropped then and the XML read again from the file when next used.
    void applyEditsDeflated(ThreadPool& pool, const std::function<void()>& mostlyDone = {});
    bool partChanged() const { return m_partChanged; }
    bool formulaReplaced() const { return m_formulaReplaced; }
    std::string_view xml() const { return m_xml.view(); }
    void markSaved();

    // Each cell element's place in the XML, and the cell at a place as the walks read it
    // and as the general scanner reads it: the short way for common cells must give what
    // the scanner gives (the tests compare them).
    std::vector<std::size_t> cellOffsets() const;
    ParsedCell readCell(std::size_t offset) const;
    ParsedCell scanCell(std::size_t offset) const;

    // Setting a sheet aside while others are walked, so that a workbook holds one
    // large sheet in memory at a time. park() applies the edits, compresses a
    // changed part on `pool` (applyEditsDeflated) and drops the XML and the index; the next use reads
    // the sheet again, from the compressed part when it changed. A sheet inside
    // its own forEachCell stays. A failure to apply the edits is kept for the
    // save, which throws it as it would have without parking.
    // `mostlyDone`, when given, is called once, from one of the pool's threads, when
    // most of the XML has been rewritten and handed back: the next sheet may start
    // loading then, while the rest is compressed.
    void park(ThreadPool& pool, const std::function<void()>& mostlyDone = {});
    bool isLoaded() const { return m_loaded; }
    std::size_t loadedSize() const { return m_loaded ? m_xml.size() : 0; }
    // The changed part as park() compressed it (null when the XML is live or unchanged).
    const DeflatedPart* deflated() const { return m_parked ? &m_deflated : nullptr; }
    std::uint64_t deflatedFrom() const { return m_deflatedFrom; }
    bool hasPendingFailure() const { return !m_editFailure.empty(); }
    // Called before the sheet reads its XML (again).
    // The hook may call `startLoading` (once, from any thread) to have the sheet's XML
    // read while it still runs.
    using BeforeLoad = std::function<void(const WorksheetImpl&, const std::function<void()>& startLoading)>;
    void setBeforeLoad(BeforeLoad hook) { m_beforeLoad = std::move(hook); }

private:
    struct CellSlot {
        std::uint32_t row;
        std::uint16_t column;
        std::uint16_t unused;
        std::uint32_t offset;
    };
    enum class EditKind : std::uint8_t { Number, Text, Boolean, Clear };
    struct Edit {
        double number = 0;
        std::uint32_t text = 0;
        EditKind kind = EditKind::Clear;
        bool keepsCell = false; // the cell as the file holds it
        // Of a number written into a cell whose start tag is kept as it stands (a plain
        // tag): the tag's length, so that the rewrite copies it without reading it again.
        std::uint16_t keptTag = 0;
    };
    static_assert(sizeof(Edit) == 16, "an edit per cell of a large sheet: keep it small");
    struct SharedMaster {
        std::int32_t row = 0;
        std::int32_t column = 0;
        std::string si;
        CellRect ref;
        std::string formula;
    };
    static constexpr std::uint32_t kNoEdit = 0xffffffffu;
    // Cells sort by key: row-major, as a walk visits them.
    static std::uint64_t key(std::int64_t row, std::int64_t column)
    {
        return (static_cast<std::uint64_t>(row) << 16) | static_cast<std::uint64_t>(column);
    }
    static std::int32_t rowOfKey(std::uint64_t k) { return static_cast<std::int32_t>(k >> 16); }
    static std::int32_t columnOfKey(std::uint64_t k) { return static_cast<std::int32_t>(k & 0xffff); }

    void ensureLoaded() const;
    void dropXml();

    // Indexing, in the order buildIndex takes the steps.
    struct IndexCursor;
    struct IndexPart;
    void buildIndex();
    void resetIndex();
    // Indexes the events from where `scanner` stands to the end, or up to the
    // cell table's start tag (kToTheCellTable), or up to the token at `stopAt`:
    // true when it stopped there on a row's tag of the cell table.
    static constexpr std::size_t kToTheEnd = static_cast<std::size_t>(-1);
    static constexpr std::size_t kToTheCellTable = static_cast<std::size_t>(-2);
    bool indexEvents(SheetScanner& scanner, IndexCursor& cursor, IndexPart& part, std::size_t stopAt);
    bool indexTableInParts(const SheetScanner& atTable, const IndexCursor& cursor);
    bool resetIndexAfterParts();
    void takeIndexPart(IndexPart&& part);
    void indexSheetChild(SheetScanner& scanner, bool empty, IndexCursor& cursor);
    void indexRow(SheetScanner& scanner, bool empty, IndexCursor& cursor);
    void indexCell(SheetScanner& scanner, bool empty, IndexCursor& cursor, IndexPart& part);
    std::int64_t indexedColumn(const SheetScanner& scanner, const IndexCursor& cursor) const;
    void indexCellFormula(SheetScanner& scanner, IndexPart& part);
    void finishIndex(const IndexCursor& cursor);

    // The first slot whose key is `k` or more.
    std::vector<CellSlot>::const_iterator slotAtOrAfter(std::uint64_t k) const;
    long findSlot(std::int32_t row, std::int32_t column) const { return findSlot(m_cursor, row, column); }
    long findSlot(CellCursor& cursor, std::int32_t row, std::int32_t column) const;
    // Reads the start tag of the cell element at `offset` with the cell
    // scanner; true when it is an empty-element tag.
    bool readCellStartTag(CellCursor& cursor, std::size_t offset) const;
    // Reads the cell element at `offset` into a buffer reused by the next call.
    const ParsedCell& parseCell(std::size_t offset) const { return parseCell(m_cursor, offset); }
    const ParsedCell& parseCell(CellCursor& cursor, std::size_t offset) const;
    // The short way for a cell of the common forms (a start tag whose attributes need no
    // decoding, then nothing, or a plain value after a plain formula if any): false, with
    // `cell` half read, for any other.
    bool readPlainCell(ParsedCell& cell, std::size_t offset) const;
    const ParsedCell& scanCell(CellCursor& cursor, std::size_t offset) const;
    numfmt::ShownValue cellShown(CellCursor& cursor, std::int32_t row, std::int32_t column) const;
    numfmt::ShownValue showValue(const ParsedCell& cell, std::int32_t row, std::int32_t column) const;
    numfmt::ShownValue showEdit(const Edit& edit, std::uint32_t style) const;
    Edit makeEdit(std::string_view typed, std::uint32_t style);
    // The edit a typed text makes, but for a text's place among the edit texts.
    Edit typedEdit(std::string_view typed, std::uint32_t style) const;
    bool keepsStoredCell(const Edit& edit, const ParsedCell* cell) const;
    // `text`: the text of a Text edit.
    bool keepsStoredCell(const Edit& edit, const ParsedCell* cell, std::string_view text) const;
    void replaceEdit(std::uint32_t index, const Edit& edit);
    void checkWritableParsed(std::int32_t row, std::int32_t column, const ParsedCell* cell) const;
    void checkWritableStyle(std::int32_t row, std::int32_t column, std::uint32_t style) const;
    // Records the edit of an existing cell, as parsed.
    void editSlot(std::int32_t row, std::int32_t column, std::size_t index, const Edit& edit, const ParsedCell& cell);
    // The same with what the cell holds known: a formula, and the shared range it heads (or null).
    void editSlot(std::size_t index, const Edit& edit, bool formula, SharedMaster* master);
    // A shared range's head that an edit would replace, if `cell` is one.
    std::optional<SharedMaster> headedSharedRange(std::int32_t row, std::int32_t column, const ParsedCell& cell) const;
    // The update walk: read and decided on the pool a stretch at a time, set in order.
    struct UpdateBatch;
    struct UpdateRun;
    void updateStretch(UpdateBatch& batch, std::size_t stretch, const Worksheet::UpdateRule& rule,
                       const Worksheet::UpdateOptions& options) const;
    void takeUpdates(UpdateBatch& batch, UpdateRun& run);
    // Whether a cell holding a number shows it as a date or a time or in the format's own digits.
    bool leftUnshown(const ParsedCell& cell) const;
    // `original` holds the attributes of the cell's start tag, or is null for a new cell.
    void appendCellElement(std::string& out, const std::vector<RawAttribute>* original, std::string_view prefix,
                           std::int32_t row, std::int32_t column, const Edit& edit) const;
    std::string cellElement(std::string_view prefix, std::int32_t row, std::int32_t column, const Edit& edit) const;
    void discardEdits();
    std::string where(std::int32_t row, std::int32_t column) const;
    const std::string& partWhat() const { return m_what; }

    // Rewriting, in the order applyEdits takes the steps.
    using NewCells = std::vector<std::pair<std::int32_t, std::uint32_t>>; // column, edit
    struct RowSpan {
        std::int64_t row;
        std::size_t begin, startTagEnd, endTag;
        bool empty;
    };
    std::vector<Splice> editSplices() const;
    void addSharedMasterSplice(const SharedMaster& master, std::vector<Splice>& splices) const;
    void addInsertedCellSplices(std::vector<Splice>& splices) const;
    std::map<std::int32_t, NewCells> addedCellsByRow() const;
    std::vector<RowSpan> rowSpans() const;
    std::string newCellElements(std::int32_t row, const NewCells& cells) const;
    std::string newRowElement(std::int32_t row, const NewCells& cells) const;
    std::vector<std::uint32_t> editedSlotsInXmlOrder() const;
    // The rewrite goes piece by piece: a piece is a stretch of the XML with the
    // changes that start in it, so that pieces are rewritten (and compressed) on
    // several threads at once. Where pieces are cut depends only on the XML, the
    // edits and the context's piece size, never on the threads.
    struct RewritePlan {
        std::vector<Splice> splices;
        std::vector<std::uint32_t> edited; // edited slots in XML order
        // Of each piece, then the totals: its first splice, its first edited slot, where it begins in the XML.
        std::vector<std::size_t> pieceSplices;
        std::vector<std::size_t> pieceEdits;
        std::vector<std::size_t> pieceBegins;
        std::size_t pieceCount() const { return pieceBegins.size() - 1; }
    };
    RewritePlan planRewrite() const;
    // Appends piece `piece` of the new XML to `out`; pieces may be written at once
    // on different threads, each with its own cursor.
    void rewritePiece(RewritePlan& plan, std::size_t piece, CellCursor& cursor, std::string& out) const;
    // Appends the edited cell of a slot to `out`; returns where its old element ends.
    std::size_t rewriteEditedCell(CellCursor& cursor, std::uint32_t slotIndex, std::string& out) const;
    // After a fault in a rewrite: the edits are dropped and the XML is read again from the file.
    [[noreturn]] void dropEditsAfterFault(const WorkbookError& error);
    void parkDeflated(DeflatedPart part, std::uint64_t size);

    WorkbookContext& m_context;
    std::string m_name;
    std::string m_partName;
    bool m_hidden = false;
    Loader m_loader;
    std::string m_what; // "Cannot read <file>, sheet '<name>'"
    mutable CellCursor m_cursor{m_what}; // the calling thread's; readShown's workers have their own

    mutable bool m_loaded = false;
    bool m_indexStale = false; // the XML was rewritten; index it when next read
    ByteBuffer m_xml;
    std::vector<CellSlot> m_slots;
    bool m_unordered = false;
    std::string m_sheetDataPrefix;
    std::size_t m_sheetDataBegin = 0;
    std::size_t m_sheetDataContent = 0; // just past its start tag
    std::size_t m_sheetDataEnd = 0; // its end tag, or its empty tag's end
    bool m_sheetDataEmpty = false;
    bool m_hasSheetData = false;
    bool m_protected = false;
    std::vector<CellRect> m_arrays;
    std::vector<CellRect> m_dataTables;
    std::int32_t m_minColumn = 0;
    std::int32_t m_maxColumn = 0;

    std::vector<Edit> m_edits;
    std::vector<std::string> m_editTexts;
    std::vector<std::uint32_t> m_editOf; // per slot, kNoEdit when unchanged
    std::map<std::uint64_t, std::uint32_t> m_added; // cells the XML does not have yet
    std::size_t m_editCount = 0;
    std::size_t m_sameEdits = 0; // of m_editCount, those that keep their cell
    std::vector<SharedMaster> m_replacedMasters;
    bool m_formulaReplaced = false;
    bool m_partChanged = false;

    BeforeLoad m_beforeLoad;
    mutable int m_walking = 0; // forEachCell calls under way
    bool m_parked = false;
    DeflatedPart m_deflated;
    std::uint64_t m_deflatedFrom = 0; // the XML's size
    std::string m_editFailure;
};

} // namespace xlsx
