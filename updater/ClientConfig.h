#pragma once

#include <QString>

namespace upgrade {

// Where the client's config.ini says the web server is, read by the client's own reader: lines 5
// to 7 by position.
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
