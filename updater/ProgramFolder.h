#pragma once

#include <QString>

namespace upgrade {

// The folder of the running program with a trailing '/'. Q5_PROGRAM_DIR, when set, wins so that
// tests can point the updater at a folder of their own.
QString programFolder();

}  // namespace upgrade
