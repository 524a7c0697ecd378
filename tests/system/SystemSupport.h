#pragma once
// Shared pieces of the whole-workstation tests: running the real programs and scripts, and
// reading what they left behind.

#include <sys/types.h>

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

#include "tests/support/WaitUntil.h"

namespace q5::system_test {

struct RunResult {
    int exitCode = -1;
    bool finished = false;  // false: it did not end within the limit and was killed
    QString output;         // stdout and stderr, interleaved
};

// Runs a program to its end (or kills it after limitMs) while the caller's event loop keeps
// turning, so servers of this process and the program can talk to each other.
RunResult RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                     int limitMs = 240000, const QString& workingDir = {});

// The environment of a run that touches nothing of the user's: home, menus, class registry and
// program folder inside `root`.
QProcessEnvironment IsolatedEnvironment(const QString& root);

QByteArray ReadAll(const QString& path);
// Replaces the file with `bytes`; false when it cannot be written.
bool WriteAll(const QString& path, const QByteArray& bytes);

// Width and height of a PNG file from its header; {0, 0} when it is not a PNG.
struct ImageSize {
    int width = 0;
    int height = 0;
};
ImageSize PngSize(const QString& path);

// Copies the program folder of the build (programs and the control module) to `to`.
bool CopyProgramFolder(const QString& from, const QString& to);

// A program folder for the real q5 in `app`: the build's programs, config.ini pointing at the
// stand-ins on loopback, pbxtype.ini, and the control registered in env's class registry.
// Returns an empty text, or what went wrong.
QString PrepareProgramFolder(const QString& app, int ctiPort, int crmPort, const QProcessEnvironment& env);

// The real q5 from `app` on a virtual display with its own session bus, worked by the AT-SPI script
// tests/system/<script> with `args` after its --result file in `root`; `read` is what it wrote there.
struct DesktopRun {
    RunResult run;
    QJsonObject read;
};
DesktopRun RunDesktopScript(const QString& root, const QString& app, const QString& script,
                            const QStringList& args, const QProcessEnvironment& env);

// An ordinary user of the machine: `nobody` when the tests run as root, else the user running them
// (Pick), or an agent's account of a test's own. Its commands run with a desktop session's umask
// (022 unless a test gives another); as another user through setpriv, without capabilities or
// supplementary groups.
struct OrdinaryUser {
    uid_t uid = 0;
    gid_t gid = 0;
    bool switched = false;  // runs as another user than the tests
    QString name;
    QString home;  // for Environment() and Desktop(): a home of its own with the XDG folders in it
    QString umask = QStringLiteral("022");

    static OrdinaryUser Pick();
    RunResult Run(const QStringList& command, const QProcessEnvironment& env, int limitMs = 240000,
                  const QString& workingDir = {}) const;
    // Gives the user `path` and everything below it.
    bool Own(const QString& path) const;

    // An agent's environment that names nothing of the tests (no registry, no program folder, the
    // browser engine's sandbox on): the home's XDG folders.
    QProcessEnvironment Environment() const;
    // scripts/demo-headless in a session bus of its own, q5 started by `q5Command` in `app`, worked
    // by `driver` with `driverArgs` after its --result file in `out`.
    DesktopRun Desktop(const QString& app, const QString& q5Command, const QString& out,
                       const QString& driver, const QStringList& driverArgs,
                       const QProcessEnvironment& env) const;
    DesktopRun Desktop(const QString& app, const QString& q5Command, const QString& out,
                       const QString& driver, const QStringList& driverArgs) const {
        return Desktop(app, q5Command, out, driver, driverArgs, Environment());
    }
};

using q5::test::WaitUntil;

}  // namespace q5::system_test
