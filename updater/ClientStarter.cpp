/*
 * Launches a program through QProcess and reports only whether it started, not how it ends.
 */
#include "updater/ClientStarter.h"

#include <QFileInfo>
#include <QProcess>

namespace upgrade {

bool DetachedClientStarter::start(const QString& programFile) {
    return QProcess::startDetached(programFile, {}, QFileInfo(programFile).absolutePath());
}

}  // namespace upgrade
