/*
 * Reads and writes single values through a QSettings opened afresh on each call, with appName and
 * section as the organisation and application names, so no handle is kept between calls.
 */
#include "appcore/SettingsStore.h"

#include <QSettings>

#include <stdexcept>

namespace quill {

QString SettingsStore::GetSetting(const QString& appName, const QString& section, const QString& key,
                                  const QString& defaultValue) const
{
    const QSettings settings(appName, section);
    const QVariant value = settings.value(key);
    // Only a missing key gives the default; an empty stored string comes back empty.
    return value.isValid() ? value.toString() : defaultValue;
}

void SettingsStore::SaveSetting(const QString& appName, const QString& section, const QString& key,
                                const QString& value)
{
    QSettings settings(appName, section);
    settings.setValue(key, value);
    // The sync is forced here so that status() reports the outcome of this write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("Cannot save the setting \"" + key.toStdString() + "\" in "
                                 + settings.fileName().toStdString());
}

} // namespace quill
