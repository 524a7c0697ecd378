/*
 * Hands the base layer's program and settings paths to Qt code, using QFile's file name encoding
 * in both directions so that names match those on disk.
 */
#include "client/platform/ProgramFolder.h"

#include <QFile>
#include <QStringList>

#include "base/platform/FileLayout.h"
#include "base/platform/ProgramFolder.h"

namespace q5 {

QString ProgramFolder() {
    return QFile::decodeName(base::ProgramFolder().c_str());
}

QStringList SettingsLayers(const char* name) {
    QStringList layers;
    for (const std::string& layer : base::SettingsLayers(name))
        layers << QFile::decodeName(layer.c_str());
    return layers;
}

QString SettingsFileToWrite(const char* name) {
    return QFile::decodeName(base::SettingsFileToWrite(name).c_str());
}

std::vector<std::string> LocalPaths(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& path : paths)
        out.push_back(QFile::encodeName(path).toStdString());
    return out;
}

// Checks the text alone, without looking at the disk: "a/b.wav" and "a..b" pass, while "a/../b"
// and "a/" (its last part is empty) do not.
bool IsBelowProgramFolder(const QString& relativeName) {
    if (relativeName.isEmpty() || relativeName.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relativeName.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral("..")) && !parts.last().isEmpty();
}

}  // namespace q5
