/*
 * Finds the program folder from Q5_PROGRAM_DIR or the /proc/self/exe link.
 */
#include "updater/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace upgrade {

QString programFolder() {
    QString folder = qEnvironmentVariable("Q5_PROGRAM_DIR");
    if (folder.isEmpty())
        folder = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath();
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    // cleanPath drops a trailing slash except on the root "/".
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

}  // namespace upgrade
