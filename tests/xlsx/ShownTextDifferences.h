#pragma once

#include "xlsx/CellAddress.h"

#include <regex>
#include <string>
#include <vector>

// The accepted differences between the engine's shown text and LibreOffice's,
// read from a tab-separated file: workbook, sheet, cells, rule, reason. The
// workbook and sheet are glob patterns (* and ?), the cells "*" or a range
// such as B2:D40; the rule is one or more conditions joined by " & ":
//   any              every difference
//   more-digits      both read as numbers and ours is theirs rounded to fewer digits
//   trailing-blanks  the texts are the same once trailing blanks are cut
//   ours~REGEX       our text matches (std::regex, ECMAScript, whole text)
//   theirs~REGEX     LibreOffice's text matches
namespace fixtures {

struct CellDifference {
    std::string workbook; // as named in the expectations (poi/x.xlsx, generated)
    std::string sheet;
    int row = 0; // 1-based
    int column = 0;
    std::string ours;
    std::string theirs;
};

class ShownTextDifferences {
public:
    explicit ShownTextDifferences(const std::string& path);

    // The reason of the first rule that accepts the difference, or "" for none.
    const std::string& reasonFor(const CellDifference& difference);
    // The rules for these workbooks that accepted nothing (stale entries), as
    // written in the file; rules for every workbook ("*") only when `generic`.
    std::vector<std::string> unusedRules(const std::vector<std::string>& workbooks, bool generic) const;

private:
    struct Condition {
        enum class Kind { Any, MoreDigits, TrailingBlanks, Ours, Theirs } kind = Kind::Any;
        std::regex pattern;
    };
    struct Rule {
        std::string workbook;
        std::string sheet;
        bool everyCell = true;
        xlsx::CellRect cells;
        std::vector<Condition> conditions;
        std::string reason;
        std::string line;
        bool used = false;
    };
    bool accepts(const Rule& rule, const CellDifference& difference) const;

    std::vector<Rule> m_rules;
};

} // namespace fixtures
