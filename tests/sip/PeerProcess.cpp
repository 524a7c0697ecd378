#include "tests/sip/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace q5sip::test {

pid_t SpawnPeer(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> all(env);
    for (char** e = environ; *e; ++e)
        all.emplace_back(*e);  // ours come first and win
    std::vector<char*> envp;
    for (const std::string& e : all)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t every;
    sigfillset(&every);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &every);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0].c_str(), actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

pid_t SpawnLogged(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const pid_t pid = SpawnPeer(args, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void EndPeer(pid_t pid) {
    using namespace std::chrono_literals;
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace q5sip::test
