#pragma once

#include <QString>

namespace q5 {

// link::ProgramFolder() as a QString: the folder of the running program with a trailing '/'.
QString ProgramFolder();

// A relative name that stays below the program folder: not absolute, no ".." part.
bool IsBelowProgramFolder(const QString& relativeName);

}  // namespace q5
