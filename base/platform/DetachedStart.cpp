#include "base/platform/DetachedStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace q5::base {

namespace {

// Between fork and exec only async-signal-safe calls: the child of a threaded program may find
// any lock held.
[[noreturn]] void FailInChild(int reportFd) {
    const int why = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &why, sizeof why);
    ::_exit(127);
}

[[noreturn]] void RunInGrandchild(const DetachedStart& start, char* const* argv, int reportFd) {
    // What this process ignores or blocks is its own affair, not the started program's.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::umask(start.umask);
    if (!start.workingFolder.empty() && ::chdir(start.workingFolder.c_str()) != 0)
        FailInChild(reportFd);
    ::execve(start.program.c_str(), argv, environ);
    FailInChild(reportFd);
}

}  // namespace

int StartDetached(const DetachedStart& start) {
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(start.program.c_str()));
    for (const std::string& a : start.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The exec closes the write end: nothing to read means it ran, else the errno why not.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int why = errno;
        ::close(report[0]);
        ::close(report[1]);
        return why;
    }
    if (middle == 0) {
        ::close(report[0]);
        // The middle child ends at once, so the program is nobody's child here and never a zombie.
        ::setsid();
        const pid_t program = ::fork();
        if (program < 0)
            FailInChild(report[1]);
        if (program == 0)
            RunInGrandchild(start, argv.data(), report[1]);
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int why = 0;
    ssize_t got;
    while ((got = ::read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return got == static_cast<ssize_t>(sizeof why) ? why : 0;
}

}  // namespace q5::base
