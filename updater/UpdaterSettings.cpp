/*
 * Reads the updater's settings from an INI file over the defaults, so an absent key changes
 * nothing.
 */
#include "updater/UpdaterSettings.h"

#include <QSettings>

namespace upgrade {

UpdaterSettings UpdaterSettings::read(const QString& settingsFile) {
    UpdaterSettings settings;
    QSettings file(settingsFile, QSettings::IniFormat);
    settings.requireChecksum = file.value("upgrade/RequireChecksum", settings.requireChecksum).toBool();
    bool ok = false;
    const int timeout = file.value("upgrade/TransferTimeoutMs").toInt(&ok);
    // Missing, non-numeric, zero and negative values keep the default; 5000 gives five seconds.
    if (ok && timeout > 0)
        settings.transferTimeout = std::chrono::milliseconds(timeout);

    const QString caFile = file.value("q5/CaFile").toString();
    if (!caFile.isEmpty()) {
        settings.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        // An unreadable file and one without PEM certificates both give an empty list.
        if (settings.extraCaCertificates.isEmpty())
            settings.problem = QString("q5.ini中的CaFile没有可用的证书: %1").arg(caFile);
    }
    return settings;
}

}  // namespace upgrade
