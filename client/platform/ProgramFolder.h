#pragma once

#include <QString>

namespace q5 {

// link::ProgramFolder() as a QString: the folder of the running program with a trailing '/'.
QString ProgramFolder();

// link::SettingsFileToRead and link::SettingsFileToWrite as QStrings: where the agent's settings
// file `name` (config.ini, lock.ini, pbxtype.ini, q5.ini) is read from and written to in the
// layout in force.
QString SettingsFileToRead(const char* name);
QString SettingsFileToWrite(const char* name);

// A relative name that stays below the program folder: not absolute, no ".." part.
bool IsBelowProgramFolder(const QString& relativeName);

}  // namespace q5
