/*
 * Tests the helpers that read and rewrite package parts of an xlsx zip. They resolve relationship
 * targets to part names, look up content types, drop the calculation chain's relationship and
 * override, read the workbook part's sheets, active tab and date system, and set fullCalcOnLoad.
 * Each helper takes kWhat as the context text for any error it raises, though none of these inputs
 * makes one fail.
 */
#include "xlsx/internal/ContentTypesPart.h"
#include "xlsx/internal/PartName.h"
#include "xlsx/internal/RelationshipsPart.h"
#include "xlsx/internal/WorkbookPart.h"

#include <gtest/gtest.h>

namespace {

const std::string kWhat = "Cannot save t.xlsx: xl/workbook.xml";

// Shorthand that rewrites a workbook part with the shared context text.
std::string fullCalc(const std::string& xml) { return xlsx::workbookWithFullCalcOnLoad(xml, kWhat); }

} // namespace

TEST(PackageParts, RelationshipTargetsResolveFromTheFolderOfTheirSource)
{
    using xlsx::resolvePartName;
    // Targets resolve from the source's folder, "xl/" here. A leading '/' starts at the package
    // root and is dropped from the result.
    EXPECT_EQ(resolvePartName("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolvePartName("xl/workbook.xml", "/xl/styles.xml"), "xl/styles.xml");
    // "." steps are removed and each ".." climbs one folder. In the next case, climbing above the
    // root stops at the root, so "../../x.xml" becomes "x.xml".
    EXPECT_EQ(resolvePartName("xl/workbook.xml", "../customXml/./item1.xml"), "customXml/item1.xml");
    EXPECT_EQ(resolvePartName("xl/workbook.xml", "../../x.xml"), "x.xml");
    // Backslashes become slashes and percent escapes are decoded, so "%20" becomes a space.
    EXPECT_EQ(resolvePartName("xl/workbook.xml", "worksheets\\my%20sheet.xml"), "xl/worksheets/my sheet.xml");
    EXPECT_EQ(resolvePartName("", "xl/workbook.xml"), "xl/workbook.xml");
    // The relationships part sits in a "_rels" folder next to its source, named after the source
    // plus ".rels".
    EXPECT_EQ(xlsx::relationshipsPartOf("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(xlsx::relationshipsPartOf("book.xml"), "_rels/book.xml.rels");
}

TEST(PackageParts, ContentTypesAreLookedUpWithoutCaseOverridesFirst)
{
    const auto types
        = xlsx::readContentTypesPart("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                     "<Default Extension=\"XML\" ContentType=\"application/xml\"/>"
                                     "<Override PartName=\"/XL/Workbook.xml\" ContentType=\"main\"/></Types>",
                                     kWhat);
    // The override "/XL/Workbook.xml" matches "xl/workbook.xml" regardless of case, and it wins
    // over the Default for "XML".
    EXPECT_EQ(types.typeOf("xl/workbook.xml"), "main");
    EXPECT_EQ(types.typeOf("xl/styles.xml"), "application/xml");
    // An extension with no Default and no override gives an empty type.
    EXPECT_EQ(types.typeOf("xl/media/image1.png"), "");
}

TEST(PackageParts, DroppingTheCalculationChainRemovesOnlyItsEntries)
{
    const std::string rels
        = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
          "  <Relationship Id=\"rId1\" Type=\"http://x/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>\n"
          "  <Relationship Id=\"rId9\" Type=\"http://x/relationships/calcChain\" Target=\"calcChain.xml\"/>\n"
          "  <Relationship Id=\"rId3\" Type=\"http://x/relationships/styles\" Target=\"styles.xml\"/>\n"
          "</Relationships>";
    std::string expected = rels;
    const auto chain = expected.find("<Relationship Id=\"rId9\"");
    // The erase stops three characters before rId3, so only the calcChain element goes. The line
    // break and indentation around it stay, leaving a blank line.
    expected.erase(chain, expected.find("<Relationship Id=\"rId3\"") - chain - 3);
    EXPECT_EQ(xlsx::relationshipsWithoutType(rels, kWhat, "/calcChain"), expected);

    const std::string types = "<Types><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                              "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"chain\"></Override>"
                              "<Override PartName=\"/xl/calcChain2.xml\" ContentType=\"other\"/></Types>";
    // The override with an explicit end tag is removed whole. The override for calcChain2.xml
    // stays, so the part name must match in full and not just as a prefix.
    EXPECT_EQ(xlsx::contentTypesWithoutOverride(types, kWhat, "xl/calcChain.xml"),
              "<Types><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/calcChain2.xml\" ContentType=\"other\"/></Types>");
}

TEST(PackageParts, TheWorkbookPartNamesSheetsTheActiveTabAndTheDateSystem)
{
    const auto info = xlsx::readWorkbookPart(
        "<workbook xmlns:r=\"r\"><workbookPr date1904=\"true\"/><bookViews><workbookView activeTab=\"2\"/>"
        "<workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"A\" r:id=\"rId1\"/>"
        "<sheet name=\"B\" state=\"veryHidden\" r:id=\"rId2\"/><sheet name=\"C\"/></sheets></workbook>",
        kWhat);
    EXPECT_TRUE(info.date1904);
    // Only the first workbookView supplies the active tab.
    EXPECT_EQ(info.activeTab, 2); // the first view's
    ASSERT_EQ(info.sheets.size(), 3u);
    EXPECT_EQ(info.sheets[1].name, "B");
    // The state "veryHidden" counts as hidden.
    EXPECT_TRUE(info.sheets[1].hidden);
    EXPECT_EQ(info.sheets[1].relationshipId, "rId2");
    // A sheet without r:id gets an empty relationship id rather than an error.
    EXPECT_EQ(info.sheets[2].relationshipId, "");
}

TEST(PackageParts, FullCalcOnLoadIsSetWhereverCalcPrStandsOrWouldStand)
{
    // No calcPr: before the first element that follows it, or at the end.
    EXPECT_EQ(fullCalc("<workbook><sheets/><definedNames/><extLst/></workbook>"),
              "<workbook><sheets/><definedNames/><calcPr fullCalcOnLoad=\"1\"/><extLst/></workbook>");
    // The new element takes the prefix of the root element, here "x:".
    EXPECT_EQ(fullCalc("<x:workbook xmlns:x=\"u\"><x:sheets/></x:workbook>"),
              "<x:workbook xmlns:x=\"u\"><x:sheets/><x:calcPr fullCalcOnLoad=\"1\"/></x:workbook>");
    // A calcPr: the attribute added after its name, or its value set.
    EXPECT_EQ(fullCalc("<workbook><x:calcPr calcId=\"1\"/></workbook>"),
              "<workbook><x:calcPr fullCalcOnLoad=\"1\" calcId=\"1\"/></workbook>");
    EXPECT_EQ(fullCalc("<workbook><calcPr fullCalcOnLoad='0' calcId=\"1\"></calcPr></workbook>"),
              "<workbook><calcPr fullCalcOnLoad='1' calcId=\"1\"></calcPr></workbook>");
    const std::string set = "<workbook><calcPr fullCalcOnLoad=\"true\"/></workbook>";
    // A value of "true" already counts as set, so the text comes back unchanged.
    EXPECT_EQ(fullCalc(set), set);
}
