// Starting the other SIP stacks the tests talk to (linphonec, SIPp) and what they need beside them.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace q5sip::test {

// `args[0]` with `args` and our environment under `env` (which wins), with default signal handling
// whatever the test's process ignores. -1 when it could not be started.
pid_t SpawnPeer(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const posix_spawn_file_actions_t* actions);

// The same with no input, and its output and errors written to `logPath`.
pid_t SpawnLogged(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& logPath);

// Asks `pid` to end, and after two seconds makes it; reaped either way.
void EndPeer(pid_t pid);

}  // namespace q5sip::test
