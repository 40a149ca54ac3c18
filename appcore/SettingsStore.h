#pragma once

#include <QString>

namespace quill {

// The per-user store of named text values, addressed by application key, section
// and key. Backed by QSettings: an INI file under the XDG config folder on Linux,
// the registry on Windows. Every write is synced at once.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored text, or the default when nothing is stored under the three names.
    virtual QString GetSetting(const QString& appName, const QString& section, const QString& key,
                               const QString& defaultValue) const;
    // Stores the text at once; throws std::runtime_error when the store refuses the write.
    virtual void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value);
};

inline const QString kSettingsApp = QStringLiteral("Dunmarrow");
inline const QString kSettingsSection = QStringLiteral("Quillmere");

} // namespace quill
