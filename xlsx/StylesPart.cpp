/*
 * Fills the workbook context from the styles part. It stores custom number-format codes by id and
 * pushes one CellStyle per xf under cellXfs, in order. A cell's style index is therefore a
 * position in context.styles. Depth checks confine each match to its expected nesting, so xf
 * elements elsewhere in the part are ignored.
 */
#include "xlsx/internal/StylesPart.h"

#include "xlsx/internal/AsciiText.h"
#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/package/XmlReader.h"

namespace xlsx {

void readStylesPart(std::string_view xml, const std::string& what, WorkbookContext& context)
{
    XmlReader reader;
    bool inCellXfs = false;
    bool inXf = false;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 2 && element.name == "cellXfs")
            inCellXfs = true;
        else if (element.depth == 3 && element.name == "numFmt")
            context.customFormats[toIntOr(element.attribute("numFmtId"), -1)]
                = std::string(element.attribute("formatCode"));
        else if (element.depth == 3 && inCellXfs && element.name == "xf") {
            inXf = true;
            // A style starts locked; only a protection child whose locked attribute reads as false
            // clears it.
            context.styles.push_back(CellStyle{toIntOr(element.attribute("numFmtId"), 0), true});
        } else if (element.depth == 4 && inXf && element.name == "protection") {
            context.styles.back().locked = !isXmlFalse(element.attribute("locked"));
        }
    };
    reader.onEnd = [&](std::string_view name, std::size_t depth, std::size_t) {
        if (depth == 2 && name == "cellXfs")
            inCellXfs = false;
        else if (depth == 3 && name == "xf")
            inXf = false;
    };
    reader.parse(xml, what);
}

} // namespace xlsx
