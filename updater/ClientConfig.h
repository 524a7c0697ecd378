#pragma once

#include <QString>

namespace upgrade {

// Where the client's config.ini says the web server is. The file is read by position, as the
// client reads it: line 5 from character 10, line 6 from character 12, line 7 from character 10.
struct ServerAddress {
    QString host;
    QString port;
    QString protocol;  // "https" or "http"
};

// Reads config.ini; a missing or unreadable file gives an empty address.
ServerAddress readServerAddress(const QString& configFile);

struct DownloadAddress {
    QString url;    // empty when no server is configured or the settings are unusable
    QString error;  // why a configured server gave no address
};

// protocol "://" host ":" port "/upgrade/" exeName, but only for a host and port that cannot
// redirect the download elsewhere (no '/', '@', '?', spaces ...).
DownloadAddress downloadAddress(const ServerAddress& server, const QString& exeName);

}  // namespace upgrade
