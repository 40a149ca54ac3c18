/*
 * Turns relationship targets into package part names: percent escapes are decoded, backslashes
 * become slashes, a relative target is joined to its source part's folder, and "." and ".."
 * segments are folded away. Also names the relationships part that belongs to a part.
 */
#include "xlsx/internal/PartName.h"

#include <charconv>
#include <vector>

namespace xlsx {

namespace {

// A '%' whose next two bytes parse as a base-16 number becomes that one byte; any other '%' is
// kept. For example, "a%20b\c" gives "a b/c".
std::string percentDecoded(std::string_view target)
{
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // The test needs both bytes after '%' to exist, so a '%' in the last two positions is
        // copied as is.
        if (target[i] == '%' && i + 2 < target.size()) {
            int value = 0;
            const auto [end, error] = std::from_chars(target.data() + i + 1, target.data() + i + 3, value, 16);
            if (error == std::errc() && end == target.data() + i + 3) {
                decoded.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        // Only literal backslashes become '/'; a decoded %5C was pushed above and stays a
        // backslash.
        decoded.push_back(target[i] == '\\' ? '/' : target[i]);
    }
    return decoded;
}

} // namespace

// The result never starts with a slash. For example, source "xl/drawings/d1.xml" with target
// "../media/a.png" gives "xl/drawings/../media/a.png", which folds to "xl/media/a.png". A ".."
// above the root is dropped rather than refused.
std::string resolvePartName(const std::string& sourcePart, std::string_view target)
{
    const std::string decoded = percentDecoded(target);
    std::string path;
    // An absolute target ignores the source part; its leading slash is cut so it matches the
    // slashless names this function returns.
    if (!decoded.empty() && decoded.front() == '/') {
        path = decoded.substr(1);
    } else {
        // A source part with no slash, such as "", lies at the root, so the target is taken as is.
        const auto slash = sourcePart.rfind('/');
        path = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + decoded;
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The loop also runs at start == size so a final segment is taken; empty segments from "//" or
    // a trailing slash are skipped below.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& segment : segments)
        out += (out.empty() ? "" : "/") + segment;
    return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a name with no slash, "a.xml", gives
// "_rels/a.xml.rels".
std::string relationshipsPartOf(const std::string& partName)
{
    const auto slash = partName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : partName.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? partName : partName.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

} // namespace xlsx
