#pragma once
// The support desk's diagnostics archive: a week of both logs, the settings files (q5.ini only as
// which keys are set), the control's registration, versions and a checksum list of the program
// folder. Every member is scrubbed of the secrets the caller's scrubber knows before it is packed,
// and the archive is the agent's alone (0600): its logs hold whole phone numbers.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "client/session/SecretScrubber.h"

namespace q5::workspace {

struct DiagnosticsInput {
    QString programFolder;  // with a trailing '/'; every file below it is listed
    QString logFolder;      // the folder of Log2/ and Log3/, with a trailing '/'
    // The layers of config.ini, pbxtype.ini, ..., the lowest first (the agent's own is the last).
    QStringList (*settingsLayers)(const char* name) = nullptr;
    QDateTime now;
    QString programVersion;
    const SecretScrubber* scrubber = nullptr;  // what must appear nowhere: passwords, keys, cookies
};

struct DiagnosticsResult {
    bool ok = false;
    QString error;
    QStringList members;  // paths inside the archive
};

// Writes a gzip-compressed tar archive to archivePath; the old file stays when anything fails.
DiagnosticsResult WriteDiagnosticsArchive(const DiagnosticsInput& in, const QString& archivePath);

// The q5.ini summary of its layers: one line per key, "set" or "not set"; values are left out.
QString SettingsKeysSummary(const QStringList& q5IniLayers);

// The control's registration as activation finds it (the agent's own registry file over the
// machine's) and the file that holds it.
QString RegistrySummary();

// "<size> <sha256>  <relative path>" for every file below the folder, sorted by path.
QString FolderChecksums(const QString& folder);

}  // namespace q5::workspace
