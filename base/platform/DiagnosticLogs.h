// The two daily diagnostic logs. Each is switched on only by the existence of its folder in the program
// folder: Log2/ for the control log (telvaneYYYYMMDD.log), Log3/ for the link log (sockerrYYYYMMDD.log).
// Every line is one open-append-close, so lines of different threads never mix and a crash loses nothing.
#pragma once

#include <cstdint>

namespace q5::base {

// Control log: level 0 or less writes nothing; the text is cut to 1023 characters.
// Line: "[MMDD hh:mm:ss.mmm] text".
void WriteControlLog(const void* owner, int16_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// True when the control log's folder exists, so a caller can skip building a line nobody will see.
// Looks at the folder now (and refreshes what ControlLogOn answers).
bool ControlLogEnabled();

// The same answer for the event path, without a system call per record: what the last look at the
// folder found. Every control log line and every ControlLogEnabled looks, and ControlLogOn looks again
// once a second, so a folder that appears (or a program folder that changes) is seen within a second,
// or at once with the next line written. WriteControlLog itself looks before every line, so nothing is
// written once the folder has gone.
bool ControlLogOn();

// Link log: "[hh:mm:ss] text", also echoed to standard output.
void WriteLinkLog(const char* text);

// The link's WriteLog: "loc:[location],msg:[message]" (message cut to 2047 characters); the level does not
// filter.
void WriteLinkLogLine(int level, const char* location, const char* message);

// Turns the echo of link-log lines to standard output off or on (on by default).
void SetLinkLogEcho(bool on);

}  // namespace q5::base
