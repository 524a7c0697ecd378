#pragma once

#include <QString>
#include <chrono>

namespace upgrade {

// The updater's own settings: upgrade.ini beside the program, section [upgrade]. A missing file
// or key keeps the default.
//   requireChecksum=true      refuse a download unless upgrade/q5.sha256 is published and matches
//   transferTimeoutSeconds=30 give up on a server that sends nothing for this long
struct UpdaterSettings {
    bool requireChecksum = false;
    std::chrono::milliseconds transferTimeout = std::chrono::seconds(30);

    static QString fileIn(const QString& programFolder) { return programFolder + "upgrade.ini"; }
    static UpdaterSettings read(const QString& settingsFile);
};

}  // namespace upgrade
