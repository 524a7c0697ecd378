#pragma once
// Deployment settings of the client: the build's defaults, overridden by q5.ini in the program
// folder (section [q5]; keys RequestKey, TelKey, MakerSiteUrl, MakerName, MakerTel,
// HttpTimeoutMs, CaFile, LockMinuteSeconds) and section [shortcuts] (keys of the call controls).
// config.ini keeps its seven lines; these never go there.

#include <QKeySequence>
#include <QMap>
#include <QString>

namespace q5 {

struct ClientSettings {
    QString requestKey;
    QString telKey;
    QString makerSiteUrl;
    QString makerName;
    QString makerTel;
    int httpTimeoutMs = 15000;
    QString caFile;              // extra CA certificates (PEM) for sites with their own CA
    int lockMinuteSeconds = 60;  // length of one minute of the idle lock (demos shorten it)
    // [shortcuts]: command name -> key sequence that replaces its default; an empty sequence means
    // the command has no key.
    QMap<QString, QKeySequence> shortcuts;
};

ClientSettings DefaultClientSettings();
// Defaults overridden by the file; a missing or unreadable file gives the defaults. A key that
// is not 6 ASCII characters is refused (default kept) and reported in *warning.
ClientSettings LoadClientSettings(const QString& iniPath, QString* warning = nullptr);

// Settings in force (loaded by Main from ProgramFolder() + "q5.ini"; tests may replace them).
ClientSettings& settings();

inline constexpr const char* kClientSettingsFile = "q5.ini";

}  // namespace q5
