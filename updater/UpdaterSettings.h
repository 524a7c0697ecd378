#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <optional>

namespace upgrade {

// The updater's settings live in the deployment's settings file beside the programs, q5.ini
// (INI, UTF-8), which q5 only reads, read as q5 reads it (names without case, values as they
// stand). A missing file or key keeps the default.
//   [upgrade] RequireChecksum=true     refuse a download unless upgrade/q5.sha256 is published
//                                      and matches (default false: checked only when published)
//   [upgrade] TransferTimeoutMs=30000  give up on a server that sends nothing for this long
//   [upgrade] DownloadTimeoutMs=600000 the whole new program must have arrived within this long,
//                                      however the server trickles (10 minutes: 100 MB at 1.3 Mbit/s)
//   [q5]      CaFile=<PEM file>        extra CA certificates, shared with q5, for a CRM whose
//                                      certificate comes from its own CA
struct UpdaterSettings {
    bool requireChecksum = false;
    std::chrono::milliseconds transferTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds downloadTimeout = std::chrono::minutes(10);
    QList<QSslCertificate> extraCaCertificates;
    QString problem;  // a setting that cannot be used, for the agent to read

    static QString fileIn(const QString& programFolder) { return programFolder + "q5.ini"; }
    static UpdaterSettings read(const QString& settingsFile);
};

}  // namespace upgrade
