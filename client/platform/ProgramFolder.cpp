/*
 * Turns the link layer's byte paths into QStrings with Qt's file name decoding, and judges
 * relative names by their text alone, without touching the disk.
 */
#include "client/platform/ProgramFolder.h"

#include <QFile>
#include <QStringList>

#include "link/platform/FileLayout.h"
#include "link/platform/ProgramFolder.h"

namespace q5 {

QString ProgramFolder() {
    return QFile::decodeName(link::ProgramFolder().c_str());
}

QString SettingsFileToRead(const char* name) {
    return QFile::decodeName(link::SettingsFileToRead(name).c_str());
}

QString SettingsFileToWrite(const char* name) {
    return QFile::decodeName(link::SettingsFileToWrite(name).c_str());
}

bool IsBelowProgramFolder(const QString& relativeName) {
    if (relativeName.isEmpty() || relativeName.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relativeName.split(QLatin1Char('/'));
    // Whole parts are compared, so "a..b/c" passes and "a/../b" does not; "a/" fails because its
    // last part is empty.
    return !parts.contains(QStringLiteral("..")) && !parts.last().isEmpty();
}

}  // namespace q5
