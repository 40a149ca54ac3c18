/*
 * Tells a workbook file's format from its bytes and decides whether it may be opened, giving
 * either an accepted format with its usual extension or a refusal with a reason in the user's
 * words. ProbeWorkbookFile reads the first 64 KiB and dispatches by signature: zip packages go to
 * probeZip, OLE2 compound files to probeCompoundFile, a bare BIFF stream to probeBiffStream, and
 * anything else to probeText. Errors from the zip and compound readers are caught inside these
 * probes, so each path ends in a FileKind.
 */
#include "host/FileKind.h"

#include "xlsx/package/BiffHeader.h"
#include "xlsx/package/CompoundFile.h"
#include "xlsx/package/WorkbookError.h"
#include "xlsx/package/ZipArchive.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>

namespace quill::host {

namespace {

const char* const kPasswordProtected
    = "the workbook is password-protected; remove the password in a spreadsheet application first";
// The parts read to tell a package's kind are small; a larger one is no real package's.
constexpr std::uint64_t kProbePartLimit = 16u << 20;
constexpr std::size_t kHeadBytes = 64 * 1024;

FileKind accept(WorkbookFormat format, std::string extension) { return {format, std::move(extension), {}}; }

FileKind refuse(std::string problem, std::string extension = {})
{
    return {WorkbookFormat::Refused, std::move(extension), std::move(problem)};
}

FileKind cannotWriteBack(const std::string& what, std::string extension)
{
    return refuse("it is " + what
                      + ", which LibreOffice can read but cannot save in that format, so it is left "
                        "unchanged (save it as .xlsx or .xls first)",
                  std::move(extension));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string readHead(const std::string& path, std::size_t bytes, bool& readable)
{
    std::ifstream in(path, std::ios::binary);
    // readable only says whether the file opened. A short or empty file still counts as readable,
    // and gcount cuts the head to the bytes actually read, down to an empty string.
    readable = static_cast<bool>(in);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

std::optional<std::string> zipPart(xlsx::ZipReader& zip, std::string_view name)
{
    // A negative index means the part is absent, which gives nullopt rather than an error.
    const long index = zip.find(name);
    if (index < 0)
        return std::nullopt;
    return zip.readExpandedString(zip.entries()[static_cast<std::size_t>(index)]);
}

FileKind probeOpenDocument(xlsx::ZipReader& zip, const std::string& mime)
{
    const bool spreadsheet = mime == "application/vnd.oasis.opendocument.spreadsheet";
    if (!spreadsheet && mime != "application/vnd.oasis.opendocument.spreadsheet-template")
        return refuse("it is an OpenDocument file of another kind (" + mime + "), not a spreadsheet");
    const std::string extension = spreadsheet ? ".ods" : ".ots";
    // Encrypted parts are listed in the manifest with their encryption data.
    const std::optional<std::string> manifest = zipPart(zip, "META-INF/manifest.xml");
    if (manifest && contains(*manifest, "encryption-data"))
        return refuse(kPasswordProtected, extension);
    return accept(WorkbookFormat::OpenDocument, extension);
}

FileKind probeZip(const std::string& path)
{
    std::unique_ptr<xlsx::ZipReader> zip;
    try {
        zip = std::make_unique<xlsx::ZipReader>(path, xlsx::ZipLimits{kProbePartLimit, 1000});
        if (const std::optional<std::string> mime = zipPart(*zip, "mimetype");
            mime && mime->starts_with("application/vnd.oasis.opendocument"))
            return probeOpenDocument(*zip, *mime);
        const std::optional<std::string> types = zipPart(*zip, "[Content_Types].xml");
        if (types && contains(*types, "sheet.binary.macroEnabled.main"))
            return cannotWriteBack("an Excel binary workbook (.xlsb)", ".xlsb");
        // A package whose content types name neither SpreadsheetML nor ms-excel is refused only
        // when it is plainly a word-processing or presentation document. An unknown package, or
        // one with no content-types part, falls through to the embedded engine.
        if (types && !contains(*types, "spreadsheetml") && !contains(*types, "ms-excel")) {
            if (contains(*types, "wordprocessingml"))
                return refuse("it is a word-processing document, not a spreadsheet workbook", ".docx");
            if (contains(*types, "presentationml"))
                return refuse("it is a presentation, not a spreadsheet workbook", ".pptx");
        }
    } catch (const xlsx::WorkbookError&) {
        // A damaged package: the embedded engine says what is wrong with it.
    }
    return accept(WorkbookFormat::OfficeOpenXml, ".xlsx");
}

FileKind probeBiffStream(const std::string& stream)
{
    const xlsx::BiffHeader header = xlsx::ReadBiffHeader(stream);
    // The password checks come before the version checks, so an encrypted Excel 95 file is
    // reported as password-protected.
    if (header.encrypted || header.writePassword)
        return refuse(kPasswordProtected, ".xls");
    if (header.readOnlyRecommended)
        return refuse("the workbook is marked to be opened read-only, so LibreOffice does not change it; clear "
                      "\"read-only recommended\" in a spreadsheet application first",
                      ".xls");
    if (header.version == 5)
        return cannotWriteBack("an Excel 5.0/95 workbook", ".xls");
    if (header.version >= 2 && header.version <= 4)
        return cannotWriteBack("an Excel 2.x-4.0 workbook", ".xls");
    // BIFF8, or a stream too damaged to tell: LibreOffice decides.
    return accept(WorkbookFormat::Excel97, ".xls");
}

// The needle is widened to UTF-16LE by putting a zero byte after each ASCII character, as
// compound-file directory names are stored; e.g. "Book" becomes B\0o\0o\0k\0.
bool containsUtf16(std::string_view data, std::string_view ascii)
{
    std::string wide;
    for (const char c : ascii) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return contains(data, wide);
}

FileKind probeCompoundFile(const std::string& path)
{
    try {
        xlsx::CompoundFile file(path);
        if (file.hasRootStream("EncryptedPackage"))
            return refuse(kPasswordProtected, ".xlsx");
        // "Workbook" is tried before "Book", and only the first kHeadBytes of the stream are read
        // for its header.
        for (const char* name : {"Workbook", "Book"})
            if (file.hasRootStream(name))
                return probeBiffStream(file.readRootStream(name, kHeadBytes));
        if (file.hasRootStream("WordDocument"))
            return refuse("it is a word-processing document, not a spreadsheet workbook", ".doc");
        if (file.hasRootStream("PowerPoint Document"))
            return refuse("it is a presentation, not a spreadsheet workbook", ".ppt");
        return refuse("it is an OLE2 compound document without a workbook in it");
    } catch (const xlsx::WorkbookError&) {
        // A damaged directory: judge by the stream names it still shows, and let LibreOffice try.
        bool readable = false;
        // The fallback reads 4 MiB, a far larger head than kHeadBytes, so stream names further
        // into the file are still seen.
        const std::string head = readHead(path, std::size_t{4} << 20, readable);
        if (containsUtf16(head, "EncryptedPackage"))
            return refuse(kPasswordProtected, ".xlsx");
        if (containsUtf16(head, "Workbook") || containsUtf16(head, "Book"))
            return accept(WorkbookFormat::Excel97, ".xls");
        return refuse("it is a damaged OLE2 compound document without a workbook in it");
    }
}

FileKind probeText(std::string_view head)
{
    std::string_view rest = head;
    // A UTF-8 byte-order mark and leading whitespace are skipped before looking for "<". The min
    // keeps an all-whitespace head from going out of range: rest simply becomes empty.
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t\r\n"), rest.size()));
    if (rest.starts_with("<")) {
        if (contains(rest, "application/vnd.oasis.opendocument.spreadsheet"))
            return accept(WorkbookFormat::FlatOpenDocument, ".fods");
        return refuse("it is an XML or HTML file, not a workbook this program rounds");
    }
    // The NUL test uses the whole head: data without any NUL byte counts as text such as CSV,
    // while other binary data is refused as an unknown format.
    if (head.find('\0') == std::string_view::npos)
        return refuse("it is a text file (such as CSV), not a spreadsheet workbook");
    return refuse("its format is not a spreadsheet workbook format");
}

} // namespace

FileKind ProbeWorkbookFile(const std::string& path)
{
    bool readable = false;
    const std::string head = readHead(path, kHeadBytes, readable);
    if (!readable)
        return refuse("the file cannot be read");
    if (head.empty())
        return refuse("the file is empty");
    // "PK\3\4" starts a zip local file header, and "PK\5\6" starts the end record of an empty
    // archive.
    if (head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06"))
        return probeZip(path);
    if (xlsx::CompoundFile::hasSignature(head))
        return probeCompoundFile(path);
    // A nonzero BIFF version means the file is a bare workbook stream with no compound-file
    // wrapper.
    if (xlsx::ReadBiffHeader(head).version != 0)
        return probeBiffStream(head);
    return probeText(head);
}

} // namespace quill::host
