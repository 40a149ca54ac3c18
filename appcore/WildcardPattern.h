#pragma once

#include <QString>

namespace quill {

// A directory-listing name pattern as the desktop's file dialogs understand it:
// "*" any run of characters, "?" any one character, letters compared without case.
// A trailing ".*" also matches a name with no dot there, so "*.*" matches every name.
class WildcardPattern {
public:
    explicit WildcardPattern(const QString& pattern);

    bool matches(const QString& name) const;

private:
    static bool matchFolded(const QString& pattern, const QString& name);

    QString m_pattern; // case-folded
    QString m_withoutDotStar; // the pattern without its trailing ".*", or empty when it has none
};

} // namespace quill
