// A program that holds the agent's password must not leave it in a core file: a killed q5 wrote
// one into its folder with the password and its login digest in it.
#pragma once

namespace q5::base {

// Sets this process's core limit, soft and hard, to 0, so no core is written whatever limit the
// program was started with; children inherit it. A core limit rather than PR_SET_DUMPABLE: a
// non-dumpable process hides /proc/PID/exe from its own user, and the updater finds the agent's
// running clients by it. False when the limit could not be set.
bool ForbidCoreDumps();

}  // namespace q5::base
