/*
 * Resolves a sound file below the program folder and starts a detached player for it, or beeps
 * when there is no player.
 */
#include "client/platform/Sound.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "client/platform/ProgramFolder.h"

namespace q5 {

bool DesktopSound::Play(const QString& fileName) {
    const QString path = ProgramFolder() + fileName;
    // A refused name or missing file returns false before the beep fallback is reached.
    if (!IsBelowProgramFolder(fileName) || !QFileInfo::exists(path))
        return false;
    const QString aplay = QStandardPaths::findExecutable(QStringLiteral("aplay"));
    if (aplay.isEmpty()) {
        QApplication::beep();
        return true;
    }
    return QProcess::startDetached(aplay, {QStringLiteral("-q"), path});
}

}  // namespace q5
