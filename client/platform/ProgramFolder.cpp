#include "ProgramFolder.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

namespace q5 {

QString ProgramFolder() {
    QString dir = qEnvironmentVariable("Q5_PROGRAM_DIR");
    if (dir.isEmpty())
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool IsBelowProgramFolder(const QString& relativeName) {
    if (relativeName.isEmpty() || relativeName.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relativeName.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral("..")) && !parts.last().isEmpty();
}

}  // namespace q5
