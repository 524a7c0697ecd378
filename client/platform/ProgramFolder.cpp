#include "ProgramFolder.h"

#include <QByteArray>
#include <QFileInfo>

namespace q5 {

QString ProgramFolder() {
    QString dir = qEnvironmentVariable("Q5_PROGRAM_DIR");
    if (dir.isEmpty())
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

}  // namespace q5
