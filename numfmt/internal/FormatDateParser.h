#pragma once

// Compiles the date and time tokens of one section. "m" and "mm" are months
// unless they come right after hours or right before seconds: then minutes.

#include "numfmt/internal/FormatLexer.h"
#include "numfmt/internal/FormatSection.h"

#include <string>
#include <vector>

namespace numfmt {

class FormatDateParser {
public:
    explicit FormatDateParser(FormatSection& section);

    void addField(const LexToken& token); // y, m, d, h, s and the like
    void addElapsed(const LexToken& token); // [h], [mm], [ss]
    void addSubSecond(int decimals); // .0, .00, .000 after a time
    void addAmPm(const LexToken& token);

private:
    void add(FormatToken field);
    FormatToken monthOrMinute(const std::string& letters);
    FormatToken secondField(const std::string& letters);

    FormatSection& m_section;
    std::vector<std::size_t> m_fields; // indexes into the section's tokens
};

} // namespace numfmt
