#pragma once

#include <QString>

namespace q5 {

// Folder of the running program with a trailing '/'; Q5_PROGRAM_DIR wins when set.
QString ProgramFolder();

// A relative name that stays below the program folder: not absolute, no ".." part.
bool IsBelowProgramFolder(const QString& relativeName);

}  // namespace q5
