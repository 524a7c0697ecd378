#include "updater/UpdaterSettings.h"

#include <QSettings>

namespace upgrade {

UpdaterSettings UpdaterSettings::read(const QString& settingsFile) {
    UpdaterSettings settings;
    QSettings file(settingsFile, QSettings::IniFormat);
    file.beginGroup("upgrade");
    settings.requireChecksum = file.value("requireChecksum", settings.requireChecksum).toBool();
    bool ok = false;
    const int seconds = file.value("transferTimeoutSeconds").toInt(&ok);
    if (ok && seconds > 0)
        settings.transferTimeout = std::chrono::seconds(seconds);
    return settings;
}

}  // namespace upgrade
