#pragma once

#include <QString>

namespace q5 {

// Folder of the running program with a trailing '/'; Q5_PROGRAM_DIR wins when set.
QString ProgramFolder();

}  // namespace q5
