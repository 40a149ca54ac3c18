/*
 * Tells from a file's first bytes why it cannot be opened as a zip package, and returns an empty
 * string when it starts like one. A compound-file header leads to a search of up to the first 4
 * MiB for stream names in UTF-16. These names tell an encrypted workbook, an older binary workbook
 * and other compound documents apart.
 */
#include "xlsx/package/PackageProbe.h"

#include <cstring>
#include <fstream>

namespace xlsx {

namespace {

// Builds the ASCII text as little-endian UTF-16 by putting a zero byte after each character:
// "Book" becomes B,0,o,0,o,0,k,0.
bool containsUtf16(const std::string& data, std::string_view ascii)
{
    std::string wide;
    for (char ch : ascii) {
        wide.push_back(ch);
        wide.push_back('\0');
    }
    return data.find(wide) != std::string::npos;
}

} // namespace

std::string describeNonPackage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "the file cannot be read";
    std::string head(8, '\0');
    in.read(head.data(), 8);
    // A file shorter than eight bytes keeps only what was read.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.empty())
        return "the file is empty";
    // Only the signature is checked here; either of the two zip record signatures counts as a
    // package.
    if (head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06"))
        return {};
    if (head == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        // A compound file: its directory names the streams in UTF-16. Reading
        // the first megabyte finds the directory of any workbook-sized file.
        in.seekg(0);
        std::string data(std::size_t{4} << 20, '\0');
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(in.gcount()));
        if (containsUtf16(data, "EncryptedPackage"))
            return "the workbook is encrypted with a password; remove the password in the spreadsheet application "
                   "first";
        if (containsUtf16(data, "Workbook") || containsUtf16(data, "Book") || containsUtf16(data, "WORKBOOK"))
            return "is an Excel 97-2003 workbook (.xls); this version opens .xlsx, .xlsm, .xltx and .xltm";
        return "is an OLE2 compound document, not a workbook this version opens (.xlsx, .xlsm, .xltx, .xltm)";
    }
    if (head.starts_with("\x09\x08") || head.starts_with("\x09\x04") || head.starts_with("\x09\x02")
        || head.starts_with("\x09\x00"))
        return "is an Excel 2-4 workbook (.xls); this version opens .xlsx, .xlsm, .xltx and .xltm";
    return "not a zip package (this version opens .xlsx, .xlsm, .xltx and .xltm workbooks)";
}

} // namespace xlsx
