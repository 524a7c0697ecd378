#pragma once
// Deployment settings of the client: the build's defaults, overridden by q5.ini (section [q5]; keys
// RequestKey, TelKey, MakerSiteUrl, MakerName, MakerTel, HttpTimeoutMs, CaFile, LockMinuteSeconds,
// RendererMemoryMB, SwitchAnswerMs) and section [shortcuts] (keys of the call controls), read with
// the one reader of q5.ini (base::SettingsFile: names without case, values as they stand).
// config.ini keeps its seven lines; these never go there.

#include <QKeySequence>
#include <QMap>
#include <QString>
#include <QStringList>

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
    // RendererMemoryMB: resident memory a page's renderer may take before it is ended.
    int rendererMemoryMB = 1024;
    int switchAnswerMs = 5000;  // how long a hold or consultation request waits for the switch
    // [shortcuts]: command name -> key sequence that replaces its default; an empty sequence means
    // the command has no key.
    QMap<QString, QKeySequence> shortcuts;
};

ClientSettings DefaultClientSettings();
// Defaults overridden by q5.ini's layers, the lowest first (a key a later layer sets wins); no file
// gives the defaults. A value that does not fit (a key that is not 6 ASCII characters, a number
// that is not positive, no key sequence) is refused (default kept) and reported in *warning, as is
// a layer that cannot be read.
ClientSettings LoadClientSettings(const QStringList& layers, QString* warning = nullptr);
inline ClientSettings LoadClientSettings(const QString& iniPath, QString* warning = nullptr) {
    return LoadClientSettings(QStringList{iniPath}, warning);
}

// Settings in force (loaded by Main from q5.ini's layers; tests may replace them).
ClientSettings& settings();

inline constexpr const char* kClientSettingsFile = "q5.ini";

}  // namespace q5
