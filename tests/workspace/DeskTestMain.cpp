// Test main of the desk tests: a session bus of their own (a private dbus-daemon) before anything in
// the process can reach for the desktop's, then the workspace's offscreen application.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdio>
#include <string>

#include "ClientTestSupport.h"

extern char** environ;

namespace {

// Returns the daemon's pid once its address is in the environment, or -1 if the pipe or the spawn
// fails. A daemon that ends without printing leaves the address empty, which main() tests for.
pid_t StartPrivateBus() {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe, matching --print-address=1.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept its write end open, the read loop below would never see end of file if
    // the daemon died early.
    close(out[1]);
    if (failed != 0) {
        close(out[0]);
        return -1;
    }
    std::string address;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        address += c;
    }
    close(out[0]);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    const pid_t bus = StartPrivateBus();
    if (bus < 0 || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "the desk tests need dbus-daemon for a session bus of their own\n");
        return 1;
    }
    // Only the plain value is extended, so a platform setting with its own options is kept.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + Q5_DESKTOP_SCREEN);
    const int rc = q5::test::RunClientTests(argc, argv);
    // The bus is stopped after the tests have returned, and waitpid() reaps the child.
    kill(bus, SIGTERM);
    waitpid(bus, nullptr, 0);
    return rc;
}
