/*
 * Reads the workbook part and edits its calcPr element. readWorkbookPart collects, in one XML
 * pass, the date system, the first view's active tab and the sheet entries.
 * workbookWithFullCalcOnLoad calls findCalcPr to locate calcPr, or the place where it would go. It
 * then sets the existing element's fullCalcOnLoad to 1 or inserts a new element, by splicing into
 * the original text at offsets the reader reported. It returns the text unchanged when the flag is
 * already true or no place is found.
 */
#include "xlsx/internal/WorkbookPart.h"

#include "xlsx/internal/AsciiText.h"
#include "xlsx/internal/XmlEdits.h"
#include "xlsx/package/WorkbookError.h"
#include "xlsx/package/XmlReader.h"

namespace xlsx {

namespace {

// Where calcPr is, or where it would go.
struct CalcPrPlace {
    // The root element's prefix, so an inserted calcPr is written in the same namespace prefix.
    std::string rootPrefix;
    std::size_t begin = std::string::npos; // of calcPr; npos when there is none
    // Bounds the slice of text searched for the fullCalcOnLoad attribute.
    std::size_t startTagEnd = 0;
    // Its length gives the offset just after the element name: begin plus one for '<' plus the
    // name's size.
    std::string qname;
    bool hasFullCalcOnLoad = false;
    std::string fullCalcOnLoad;
    // Recorded at the first depth-2 element from the list, whether or not a calcPr exists.
    std::size_t insertAt = std::string::npos; // the first element that follows calcPr
    std::size_t rootEnd = 0;
};

CalcPrPlace findCalcPr(const std::string& xml, const std::string& what)
{
    // The children of workbook that come after calcPr, in schema order.
    static constexpr std::string_view kAfterCalcPr[]
        = {"oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
           "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};
    CalcPrPlace place;
    XmlReader reader;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 1)
            place.rootPrefix = std::string(element.prefix);
        if (element.depth != 2)
            return;
        // Only the first calcPr counts; any later one is ignored.
        if (element.name == "calcPr" && place.begin == std::string::npos) {
            place.begin = element.begin;
            place.startTagEnd = element.startTagEnd;
            place.qname = element.prefix.empty() ? "calcPr" : std::string(element.prefix) + ":calcPr";
            for (const auto& [name, value] : element.attributes)
                if (name == "fullCalcOnLoad") {
                    place.hasFullCalcOnLoad = true;
                    place.fullCalcOnLoad = std::string(value);
                }
        }
        if (place.insertAt == std::string::npos)
            for (auto name : kAfterCalcPr)
                if (element.name == name)
                    place.insertAt = element.begin;
    };
    reader.onEnd = [&](std::string_view, std::size_t depth, std::size_t end) {
        if (depth == 1)
            place.rootEnd = end;
    };
    reader.parse(xml, what);
    return place;
}

std::string withFullCalcOnLoadSet(const std::string& xml, const std::string& what, const CalcPrPlace& place)
{
    // An already true flag leaves the XML unchanged, so the save's comparison finds nothing to
    // rewrite.
    if (place.hasFullCalcOnLoad && isXmlTrue(place.fullCalcOnLoad))
        return xml;
    const std::string tag = xml.substr(place.begin, place.startTagEnd - place.begin);
    if (place.hasFullCalcOnLoad) {
        const auto at = tag.find("fullCalcOnLoad");
        // After the attribute name comes its opening quote, then the next quote of the same kind;
        // the value between them is replaced, so fullCalcOnLoad='0' becomes fullCalcOnLoad='1'.
        const auto quote = at == std::string::npos ? at : tag.find_first_of("\"'", at);
        const auto close = quote == std::string::npos ? quote : tag.find(tag[quote], quote + 1);
        if (close == std::string::npos)
            throw WorkbookError(what + ": an unreadable calcPr element");
        return spliced(xml, place.begin + quote + 1, place.begin + close, "1");
    }
    const std::size_t afterName = place.begin + 1 + place.qname.size();
    // Inserted right after the name, so <calcPr/> becomes <calcPr fullCalcOnLoad="1"/>.
    return spliced(xml, afterName, afterName, " fullCalcOnLoad=\"1\"");
}

std::string withCalcPrAdded(const std::string& xml, const CalcPrPlace& place)
{
    std::size_t insertAt = place.insertAt;
    if (insertAt == std::string::npos) {
        // With no later sibling, the element goes before the last "</" at or before the root's
        // end, that is, before the root's end tag. Without one, the XML is returned as it is.
        insertAt = xml.rfind("</", place.rootEnd);
        if (insertAt == std::string::npos)
            return xml;
    }
    std::string element = "<";
    if (!place.rootPrefix.empty())
        element.append(place.rootPrefix).append(":");
    element.append("calcPr fullCalcOnLoad=\"1\"/>");
    return spliced(xml, insertAt, insertAt, element);
}

} // namespace

WorkbookPartInfo readWorkbookPart(std::string_view xml, const std::string& what)
{
    WorkbookPartInfo info;
    bool sawView = false;
    XmlReader reader;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 2 && element.name == "workbookPr") {
            if (isXmlTrue(element.attribute("date1904")))
                info.date1904 = true;
        } else if (element.depth == 3 && element.name == "workbookView" && !sawView) {
            sawView = true;
            info.activeTab = toIntOr(element.attribute("activeTab"), 0);
        } else if (element.depth == 3 && element.name == "sheet") {
            SheetEntry entry;
            entry.name = std::string(element.attribute("name"));
            const auto state = element.attribute("state");
            // Both hidden and veryHidden count as hidden.
            entry.hidden = state == "hidden" || state == "veryHidden";
            // The relationship id is taken from the attribute whose name is id; an entry without
            // one keeps an empty relationshipId.
            for (const auto& [name, value] : element.attributes)
                if (name == "id")
                    entry.relationshipId = std::string(value);
            info.sheets.push_back(std::move(entry));
        }
    };
    reader.parse(xml, what);
    return info;
}

std::string workbookWithFullCalcOnLoad(const std::string& xml, const std::string& what)
{
    const CalcPrPlace place = findCalcPr(xml, what);
    return place.begin != std::string::npos ? withFullCalcOnLoadSet(xml, what, place) : withCalcPrAdded(xml, place);
}

} // namespace xlsx
