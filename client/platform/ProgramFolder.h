#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace q5 {

// base::ProgramFolder() as a QString: the folder of the running program with a trailing '/'.
QString ProgramFolder();

// base::SettingsLayers and base::SettingsFileToWrite as QStrings: the files that make up the
// settings file `name` (config.ini, lock.ini, pbxtype.ini, q5.ini) in the layout in force, the
// lowest layer first, and the agent's own layer (the last), where the client writes.
QStringList SettingsLayers(const char* name);
QString SettingsFileToWrite(const char* name);
// File names as the toolkit-free readers take them.
std::vector<std::string> LocalPaths(const QStringList& paths);

// A relative name that stays below the program folder: not absolute, no ".." part.
bool IsBelowProgramFolder(const QString& relativeName);

}  // namespace q5
