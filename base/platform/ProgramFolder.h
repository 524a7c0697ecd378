// The folder of the running program, where its logs and settings files live. One rule for every
// program and the control module.
#pragma once

#include <string>

namespace q5::base {

// Folder of /proc/self/exe with a trailing '/'; Q5_PROGRAM_DIR wins when set, made absolute and
// clean. Read on every call, so a test can point each case at its own folder.
std::string ProgramFolder();

}  // namespace q5::base
