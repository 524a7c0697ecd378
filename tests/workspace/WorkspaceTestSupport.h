#pragma once
// Shared pieces of the workspace tests: waiting on the Qt event loop, readable failures.

#include <QString>
#include <ostream>

#include "tests/support/WaitUntil.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
