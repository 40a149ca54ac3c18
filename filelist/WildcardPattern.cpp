/*
 * Case-insensitive wildcard matching of file names, where "?" takes any one character and "*"
 * takes any run of characters. A pattern ending in ".*" also matches names with no extension,
 * because it is tried a second time with the ".*" removed.
 */
#include "filelist/WildcardPattern.h"

namespace quill {

WildcardPattern::WildcardPattern(const QString& pattern)
    : m_pattern(pattern.toCaseFolded())
{
    // Example: "*.*" keeps "*" as its second try, so "readme", which has no dot, still matches.
    if (m_pattern.endsWith(QStringLiteral(".*")))
        m_withoutDotStar = m_pattern.chopped(2);
}

bool WildcardPattern::matches(const QString& name) const
{
    const QString folded = name.toCaseFolded();
    if (matchFolded(m_pattern, folded))
        return true;
    return !m_withoutDotStar.isEmpty() && matchFolded(m_withoutDotStar, folded);
}

// Linear matching with one backtrack point: the last "*" seen takes one more character.
bool WildcardPattern::matchFolded(const QString& pattern, const QString& name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starAt = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            starName = n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace quill
