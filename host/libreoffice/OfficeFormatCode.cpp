#include "host/libreoffice/OfficeFormatCode.h"

namespace quill::host {

namespace {

// Drops LibreOffice's calendar modifiers ("[~buddhist]"): the fields stay
// dates and times, which is all the rounding needs to know of them.
std::string withoutCalendars(const std::string& code)
{
    std::string out;
    out.reserve(code.size());
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == '\\' && i + 1 < code.size()) {
            out.append(code, i, 2);
            ++i;
            continue;
        }
        if (!quoted && code.compare(i, 2, "[~") == 0) {
            const std::size_t end = code.find(']', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

std::optional<numfmt::NumberFormat> ParseOfficeFormat(const std::string& code, const std::string& language)
{
    // Codes of another language use its own keywords and separators ("JJJJ", "0,00").
    if (!language.empty() && language != "en")
        return std::nullopt;
    try {
        return numfmt::NumberFormat::parse(withoutCalendars(code));
    } catch (const numfmt::FormatError&) {
        return std::nullopt;
    }
}

} // namespace quill::host
