#include "appcore/WildcardPattern.h"

namespace quill {

WildcardPattern::WildcardPattern(const QString& pattern)
    : m_pattern(pattern.toCaseFolded())
{
    if (m_pattern.endsWith(QStringLiteral(".*")))
        m_withoutDotStar = m_pattern.chopped(2);
}

bool WildcardPattern::matches(const QString& name) const
{
    if (matchFolded(m_pattern, name))
        return true;
    return !m_withoutDotStar.isEmpty() && matchFolded(m_withoutDotStar, name);
}

// Linear matching with one backtrack point: the last "*" seen takes one more character.
// The pattern is folded already; each name character is folded as it is compared.
bool WildcardPattern::matchFolded(const QString& pattern, const QString& name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starAt = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n].toCaseFolded())) {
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
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace quill
