#include "xlsx/internal/SheetScanner.h"
#include "xlsx/package/WorkbookError.h"

#include <gtest/gtest.h>

#include <optional>

using xlsx::SheetScanner;
using Event = xlsx::SheetScanner::Event;

namespace {

const std::string kWhat = "Cannot read t.xlsx, sheet 'S'";

// Reads to the end; the message of the failure, or "" when there was none.
std::string scanError(std::string_view xml)
{
    try {
        SheetScanner scanner(xml, kWhat);
        while (scanner.next() != Event::End) { }
    } catch (const xlsx::WorkbookError& error) {
        return error.what();
    }
    return {};
}

std::string decoded(std::string_view raw, bool attribute = false)
{
    std::string out;
    xlsx::appendDecodedXml(out, raw, kWhat, attribute);
    return out;
}

} // namespace

TEST(SheetScanner, ReportsEachTokenWithItsNamesSpansAndDepth)
{
    const std::string xml = "<?xml version=\"1.0\"?><x:ws xmlns:x=\"u\" a='1' b = \"2&amp;\">"
                            "<!-- note --><x:r/>t&lt;<![CDATA[<c>]]></x:ws>";
    SheetScanner scanner(xml, kWhat);

    ASSERT_EQ(scanner.next(), Event::StartTag);
    EXPECT_EQ(scanner.qname(), "x:ws");
    EXPECT_EQ(scanner.localName(), "ws");
    EXPECT_EQ(scanner.prefix(), "x");
    EXPECT_EQ(scanner.tokenBegin(), xml.find("<x:ws"));
    EXPECT_EQ(scanner.depth(), 1u);
    ASSERT_EQ(scanner.attributes().size(), 3u);
    EXPECT_EQ(scanner.attributes()[0].localName(), "x");
    EXPECT_EQ(scanner.attribute("b"), "2&amp;"); // undecoded
    // A rewrite copies kept attributes by their span.
    const auto& b = scanner.attributes()[2];
    EXPECT_EQ(xml.substr(b.begin, b.end - b.begin), "b = \"2&amp;\"");

    ASSERT_EQ(scanner.next(), Event::EmptyTag); // the comment is skipped
    EXPECT_EQ(scanner.qname(), "x:r");
    EXPECT_EQ(scanner.depth(), 1u);
    EXPECT_EQ(xml.substr(scanner.tokenBegin(), scanner.position() - scanner.tokenBegin()), "<x:r/>");

    ASSERT_EQ(scanner.next(), Event::Text);
    EXPECT_EQ(scanner.text(), "t&lt;");
    ASSERT_EQ(scanner.next(), Event::CData);
    EXPECT_EQ(scanner.text(), "<c>");

    ASSERT_EQ(scanner.next(), Event::EndTag);
    EXPECT_EQ(scanner.localName(), "ws");
    EXPECT_EQ(scanner.depth(), 1u); // counted until the next token
    EXPECT_EQ(scanner.next(), Event::End);
    EXPECT_EQ(scanner.depth(), 0u);
}

TEST(SheetScanner, SkipsAnElementWithSameNamedChildrenAndRestartsAnywhere)
{
    const std::string xml = "<a><b><b/><b>x</b></b><c k=\"v\"/><d><e/></d></a>";
    SheetScanner scanner(xml, kWhat);
    ASSERT_EQ(scanner.next(), Event::StartTag);
    ASSERT_EQ(scanner.next(), Event::StartTag);
    scanner.skipElement();
    EXPECT_EQ(scanner.position(), xml.find("<c "));
    ASSERT_EQ(scanner.next(), Event::EmptyTag);
    EXPECT_EQ(scanner.attribute("k"), "v");

    // A cell is read by starting at its offset: depth counts from there.
    scanner.reset(xml, xml.find("<d>"));
    ASSERT_EQ(scanner.next(), Event::StartTag);
    EXPECT_EQ(scanner.localName(), "d");
    EXPECT_EQ(scanner.depth(), 1u);
    ASSERT_EQ(scanner.next(), Event::EmptyTag);
    EXPECT_TRUE(scanner.attributes().empty());
    ASSERT_EQ(scanner.next(), Event::EndTag);
    EXPECT_EQ(scanner.depth(), 1u);
    EXPECT_EQ(scanner.position(), xml.find("</a>"));
}

TEST(SheetScanner, APlainValueIsReadAsTheTokensWouldReadIt)
{
    // What the scanner says after the element's end tag, and then at the next token.
    struct After {
        std::size_t tokenBegin, position, depth;
        std::string qname, localName, prefix, text;
        std::string rest; // the tokens to the end: where each begins, its depth
        bool operator==(const After&) const = default;
    };
    const auto after = [](SheetScanner& scanner) {
        After a{scanner.tokenBegin(),
                scanner.position(),
                scanner.depth(),
                std::string(scanner.qname()),
                std::string(scanner.localName()),
                std::string(scanner.prefix()),
                std::string(scanner.text()),
                {}};
        try {
            while (scanner.next() != Event::End)
                a.rest += std::to_string(scanner.tokenBegin()) + "/" + std::to_string(scanner.depth()) + " ";
        } catch (const xlsx::WorkbookError& error) {
            a.rest += error.what();
        }
        return a;
    };
    // The cell's start tag read, then its end reached either way.
    const auto scanned = [&](const std::string& xml, bool plain, std::string* value) {
        SheetScanner scanner(xml, kWhat);
        EXPECT_EQ(scanner.next(), Event::StartTag); // the row
        EXPECT_EQ(scanner.next(), Event::StartTag); // the cell
        std::string_view text;
        if (plain) {
            if (!scanner.readPlainValue(text))
                return std::optional<After>();
            *value = std::string(text);
        } else {
            scanner.skipElement();
        }
        return std::optional<After>(after(scanner));
    };
    const struct {
        std::string content;
        const char* value; // null when it is not a plain value
    } cases[] = {
        {"<c r=\"A1\"><v>12.5</v></c>", "12.5"}, // as nearly every cell is written
        {"<c><v></v></c>", ""}, // an empty value
        {"<c t=\"s\"><v> 7 ></v></c>", " 7 >"}, // blanks and '>' kept as they are
        {"<x:c><x:v>-1E-3</x:v></x:c>", "-1E-3"}, // the cell's own prefix
        {"<x:c><v>1</v></x:c>", nullptr}, // another prefix: read the usual way
        {"<c><x:v>1</x:v></c>", nullptr}, // the same
        {"<c><v>1&amp;2</v></c>", nullptr}, // something to decode
        {"<c><v>1\r\n</v></c>", nullptr}, // a line end to normalise
        {"<c><v/></c>", nullptr}, // an empty-element value
        {"<c><v a=\"1\">1</v></c>", nullptr}, // an attribute
        {"<c><v>1</v ></c>", nullptr}, // a blank in an end tag
        {"<c><v>1</v></c >", nullptr}, // the same in the cell's
        {"<c><f>A1</f><v>1</v></c>", nullptr}, // a formula
        {"<c><v>1</v><is/></c>", nullptr}, // something after the value
        {"<c><v>1<!-- n --></v></c>", nullptr}, // a comment
        {"<c><v>1</v></cc></c>", nullptr}, // an end tag of another name
        {"<c>\n<v>1</v></c>", nullptr}, // a blank before the value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string xml = "<row>" + c.content + "<c/></row>";
        std::string value;
        const std::optional<After> plain = scanned(xml, true, &value);
        ASSERT_EQ(plain.has_value(), c.value != nullptr);
        if (plain) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(*plain, *scanned(xml, false, nullptr));
        }
    }
    // Cut short, nothing is read: the usual way says what is wrong.
    for (const std::string cut : {"<row><c><v>1</v></c", "<row><c><v>1</v>", "<row><c><v>1", "<row><c><v"}) {
        SheetScanner scanner(cut, kWhat);
        scanner.next();
        scanner.next();
        const std::size_t at = scanner.position();
        std::string_view text;
        EXPECT_FALSE(scanner.readPlainValue(text)) << cut;
        EXPECT_EQ(scanner.position(), at);
    }
}

TEST(SheetScanner, RefusesDamagedXmlNamingTheProblemAndItsByte)
{
    const std::pair<std::string, std::string> cases[] = {
        {"<!DOCTYPE a><a/>", "a document type or entity declaration, refused at byte 0"},
        {"<a><!-- x", "unterminated comment at byte 3"},
        {"<a><![CDATA[x", "unterminated CDATA section at byte 3"},
        {"<a><?pi", "unterminated processing instruction at byte 3"},
        {"<a><b></a>", "unexpected end tag </a> at byte 6"},
        {"<a><b>", "the document ends inside <b> at byte 6"},
        {"<a></a b>", "malformed end tag at byte 3"},
        {"<a>< b/></a>", "malformed tag at byte 3"},
        {"<a b='1'c='2'/>", "malformed attribute at byte 0"},
        {"<a b/>", "attribute without value at byte 0"},
        {"<a b=1/>", "unquoted attribute value at byte 0"},
    };
    for (const auto& [xml, problem] : cases)
        EXPECT_EQ(scanError(xml), kWhat + ": the XML is damaged (" + problem + ")") << xml;

    std::string deep;
    for (int i = 0; i < 257; ++i)
        deep += "<a>";
    EXPECT_NE(scanError(deep).find("elements nested too deeply"), std::string::npos);
    EXPECT_EQ(scanError("<a>x</a>"), "");
}

TEST(XmlText, DecodesReferencesAndLineEndsAsAnXmlParserWould)
{
    EXPECT_EQ(decoded("a&lt;&gt;&amp;&quot;&apos;&#x41;&#66;"), "a<>&\"'AB");
    EXPECT_EQ(decoded("&#xE9;&#x20AC;&#x1F600;"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(decoded("1\r\n2\r3\n4\t5"), "1\n2\n3\n4\t5");
    EXPECT_EQ(decoded("1\r\n2\r3\n4\t5", true), "1 2 3 4 5"); // attribute values normalise blanks
    EXPECT_EQ(decoded("&#10;&#9;", true), "\n\t"); // but not referenced ones

    for (const char* bad : {"&#0;", "&#1;", "&#xD800;", "&#x110000;", "&#;", "&#x;", "&#12a;", "a & b", "&lt"})
        EXPECT_THROW(decoded(bad), xlsx::WorkbookError) << bad;
    try {
        decoded("&nbsp;");
        ADD_FAILURE() << "an undefined entity was read";
    } catch (const xlsx::WorkbookError& error) {
        EXPECT_EQ(std::string(error.what()), kWhat + ": the XML refers to an undefined entity &nbsp;");
    }
}

TEST(XmlText, EscapedTextReadsBackAsItWas)
{
    const std::string text = "<a> & \"b\" 'c'\r\n\tend\r";
    std::string escaped;
    xlsx::appendEscapedXml(escaped, text);
    EXPECT_EQ(escaped.find('<'), std::string::npos);
    EXPECT_EQ(escaped.find('\r'), std::string::npos); // a raw one would read back as a line feed
    EXPECT_EQ(decoded(escaped), text);
}
