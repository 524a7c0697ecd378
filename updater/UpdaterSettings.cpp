#include "updater/UpdaterSettings.h"

#include <QFile>
#include <QVariant>

#include "base/settings/IniFile.h"

namespace upgrade {

namespace {

std::optional<QString> valueOf(const q5::base::SettingsFile& file, const char* section, const char* key) {
    const auto value = file.Value(section, key);
    return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
}

// A positive number of milliseconds; anything else keeps the default.
void readMilliseconds(const q5::base::SettingsFile& file, const char* key, std::chrono::milliseconds* value) {
    bool ok = false;
    const int ms = valueOf(file, "upgrade", key).value_or(QString()).toInt(&ok);
    if (ok && ms > 0)
        *value = std::chrono::milliseconds(ms);
}

}  // namespace

UpdaterSettings UpdaterSettings::read(const QString& settingsFile) {
    UpdaterSettings settings;
    // q5.ini's one reader, shared with q5: names without case, values as they stand.
    const q5::base::SettingsFile file =
        q5::base::SettingsFile::Read({QFile::encodeName(settingsFile).toStdString()});
    // As a setting has read a truth value: anything but empty, "0" and "false" (any case) is true.
    if (const auto require = valueOf(file, "upgrade", "RequireChecksum"))
        settings.requireChecksum = QVariant(*require).toBool();
    readMilliseconds(file, "TransferTimeoutMs", &settings.transferTimeout);
    readMilliseconds(file, "DownloadTimeoutMs", &settings.downloadTimeout);

    const QString caFile = valueOf(file, "q5", "CaFile").value_or(QString());
    if (!caFile.isEmpty()) {
        settings.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (settings.extraCaCertificates.isEmpty())
            settings.problem = QString("q5.ini中的CaFile没有可用的证书: %1").arg(caFile);
    }
    return settings;
}

}  // namespace upgrade
