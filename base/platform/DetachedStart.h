#pragma once
// Starting a program on its own, as the desktop starts one: it outlives this process, which does not
// wait for it, and it gets the umask it is given rather than this process's. A packaged q5 narrows
// its own umask to 077; the agent's browser or a new q5 must not inherit that.

#include <sys/types.h>

#include <string>
#include <vector>

namespace q5::base {

struct DetachedStart {
    std::string program;  // a path to an executable file; no lookup on PATH
    std::vector<std::string> arguments;
    std::string workingFolder;  // empty: this process's
    mode_t umask = 022;
};

// Starts `start.program` in a session of its own. 0 once it runs (its exec succeeded), else the
// errno why it could not (ENOENT, EACCES, a working folder that cannot be entered ...).
int StartDetached(const DetachedStart& start);

}  // namespace q5::base
