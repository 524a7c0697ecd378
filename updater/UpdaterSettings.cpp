#include "updater/UpdaterSettings.h"

#include <QFile>
#include <QVariant>

#include "component/IniFile.h"

namespace upgrade {

namespace {

std::optional<QString> valueOf(const com::SettingsFile& file, const char* section, const char* key) {
    const auto value = file.Value(section, key);
    return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
}

}  // namespace

UpdaterSettings UpdaterSettings::read(const QString& settingsFile) {
    UpdaterSettings settings;
    // q5.ini's one reader, shared with q5: names without case, values as they stand.
    const com::SettingsFile file = com::SettingsFile::Read({QFile::encodeName(settingsFile).toStdString()});
    // As a setting has read a truth value: anything but empty, "0" and "false" (any case) is true.
    if (const auto require = valueOf(file, "upgrade", "RequireChecksum"))
        settings.requireChecksum = QVariant(*require).toBool();
    bool ok = false;
    const int timeout = valueOf(file, "upgrade", "TransferTimeoutMs").value_or(QString()).toInt(&ok);
    if (ok && timeout > 0)
        settings.transferTimeout = std::chrono::milliseconds(timeout);

    const QString caFile = valueOf(file, "q5", "CaFile").value_or(QString());
    if (!caFile.isEmpty()) {
        settings.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (settings.extraCaCertificates.isEmpty())
            settings.problem = QString("q5.ini中的CaFile没有可用的证书: %1").arg(caFile);
    }
    return settings;
}

}  // namespace upgrade
