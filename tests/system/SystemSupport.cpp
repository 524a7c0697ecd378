/*
 * Helpers that let the system tests run real programs in scratch folders and read back what they
 * leave. RunProgram is the base: program folder set-up, the desktop runs and the change of account
 * go through it, so they share its time limit and merged output. A test first builds an
 * environment, then prepares a folder with it, then runs something there and inspects the
 * RunResult, the files or the JSON result. OrdinaryUser repeats this for a suite started as root,
 * whose programs should run without root's rights.
 */
#include "SystemSupport.h"

#include <pwd.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

namespace q5::system_test {

// Runs a program to its end or until `limitMs` has passed, with stderr merged into `output` in the
// order it arrives. If it cannot start, overruns or dies by a signal, `finished` is not set to
// true, so callers check it before they trust `exitCode`.
RunResult RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                     int limitMs, const QString& workingDir) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    RunResult r;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.output = QStringLiteral("could not start %1: %2").arg(program, p.errorString());
        return r;
    }
    QDeadlineTimer deadline(limitMs);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // Waiting in short slices keeps this thread's event loop turning, so Qt sockets and timers
        // the test itself owns can serve the child meanwhile. processEvents returns early when
        // nothing is pending; the 20 ms wait below keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(20);
        r.output += QString::fromUtf8(p.readAll());
    }
    if (p.state() != QProcess::NotRunning) {
        // SIGTERM first, so that the program can clean up and end its own children; SIGKILL only
        // after 5 s. What it printed until then is still collected, to explain the timeout.
        p.terminate();
        if (!p.waitForFinished(5000))
            p.kill();
        p.waitForFinished(5000);
        r.output += QString::fromUtf8(p.readAll());
        return r;
    }
    r.output += QString::fromUtf8(p.readAll());
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    return r;
}

// The caller's environment with home, settings and registry moved below `root`. Only the home
// folder is created here.
QProcessEnvironment IsolatedEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir(root).mkpath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("Q5_REGISTRY"), root + QStringLiteral("/registry.ini"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root);  // an installed q5's registration stays out of sight
    env.remove(QStringLiteral("Q5_PROGRAM_DIR"));
    // Without these two a child cannot reach the X display or session bus of whoever runs the
    // tests.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// A file that is missing or unreadable gives the same empty result as an empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

ImageSize PngSize(const QString& path) {
    const QByteArray b = ReadAll(path);
    // Signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    if (b.size() < 24 || !b.startsWith("\x89PNG\r\n\x1a\n") || b.mid(12, 4) != "IHDR")
        return {};
    // The cast to unsigned comes first because char may be signed: a byte such as 0x90 would
    // otherwise extend its sign over the higher bytes. Bytes 00 00 05 00 give 5 << 8 = 1280.
    auto be32 = [&](int at) {
        return (static_cast<uint8_t>(b[at]) << 24) | (static_cast<uint8_t>(b[at + 1]) << 16) |
               (static_cast<uint8_t>(b[at + 2]) << 8) | static_cast<uint8_t>(b[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

// Copies the files directly in `from`, not its subfolders or hidden files. Other files already in
// `to` stay, and a failure leaves the copies made so far.
bool CopyProgramFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files)) {
        const QString target = to + QLatin1Char('/') + f.fileName();
        // QFile::copy refuses to overwrite, so an earlier copy has to go first.
        QFile::remove(target);
        if (!QFile::copy(f.filePath(), target))
            return false;
        QFile::setPermissions(target, f.permissions());
    }
    return true;
}

// Returns an empty string on success, otherwise the reason. The copy comes first, since regsvr is
// run from the copied folder on the copied module, with the registry that `env` names.
QString PrepareProgramFolder(const QString& app, int ctiPort, int crmPort, const QProcessEnvironment& env) {
    if (!CopyProgramFolder(QStringLiteral(Q5_BUILD_DIR "/dist"), app))
        return QStringLiteral("cannot copy the program folder to ") + app;
    auto write = [&](const char* name, const QByteArray& bytes) {
        return WriteAll(app + QLatin1Char('/') + QLatin1String(name), bytes);
    };
    // Ports 5000 and 8080, for example, become `Port:5000` and `serverPort:8080`.
    const QByteArray config =
        QStringLiteral(
            "Ip:127.0.0.1\r\nPort:%1\r\nfenji:8001\r\naccount:agent01\r\nserverIP:127.0.0.1\r\n"
            "serverPort:%2\r\nprotocol:http\r\n")
            .arg(ctiPort)
            .arg(crmPort)
            .toLatin1();
    if (!write("config.ini", config) || !write("pbxtype.ini", "[system]\r\npbxtype=2\r\n"))
        return QStringLiteral("cannot write the settings in ") + app;
    const RunResult reg =
        RunProgram(app + QStringLiteral("/regsvr"), {app + QStringLiteral("/libtelvane.so")}, env);
    if (!reg.finished || reg.exitCode != 0)
        return QStringLiteral("regsvr failed: ") + reg.output;
    return {};
}

// Runs a driver script from tests/system on a session bus of its own, for at most 180 s. `read`
// stays an empty object if the script left no valid JSON object.
DesktopRun RunDesktopScript(const QString& root, const QString& app, const QString& script,
                            const QStringList& args, const QProcessEnvironment& env) {
    const QString source = QStringLiteral(Q5_SOURCE_DIR);
    const QString result = root + QStringLiteral("/result.json");
    DesktopRun out;
    out.run = RunProgram(
        QStringLiteral("dbus-run-session"),
        QStringList{QStringLiteral("--"), source + QStringLiteral("/scripts/demo-headless"), app,
                    root + QStringLiteral("/out"), source + QStringLiteral("/tests/system/") + script,
                    QStringLiteral("--result"), result} +
            args,
        env, 180000);
    out.read = QJsonDocument::fromJson(ReadAll(result)).object();
    return out;
}

// Keeps the current account unless the process is root; then it takes `nobody`, if the system has
// that account. `switched` tells Run and Own whether there is a change to make.
OrdinaryUser OrdinaryUser::Pick() {
    OrdinaryUser user{::getuid(), ::getgid(), false};
    if (::geteuid() == 0) {
        if (const passwd* nobody = ::getpwnam("nobody")) {
            user = {nobody->pw_uid, nobody->pw_gid, true, QStringLiteral("nobody")};
        }
    }
    return user;
}

RunResult OrdinaryUser::Run(const QStringList& command, const QProcessEnvironment& env, int limitMs,
                            const QString& workingDir) const {
    QStringList line;
    if (switched) {
        line << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(uid)
             << QStringLiteral("--regid=%1").arg(gid) << QStringLiteral("--clear-groups")
             << QStringLiteral("--");
    }
    // The shell sets the umask, then exec replaces it with the command, so a terminate from
    // RunProgram reaches the command itself. The second `sh` fills $0; the command starts at $1,
    // and the quoted "$@" keeps an argument such as `my apps` whole.
    line << QStringLiteral("sh") << QStringLiteral("-c")
         << QStringLiteral("umask %1 && exec \"$@\"").arg(umask) << QStringLiteral("sh") << command;
    return RunProgram(line.first(), line.mid(1), env, limitMs, workingDir);
}

// Hands a tree the test made as root to the chosen account. Without a switch the test's files
// already belong to it.
bool OrdinaryUser::Own(const QString& path) const {
    if (!switched)
        return true;
    const RunResult r = RunProgram(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(uid).arg(gid), path},
                                   QProcessEnvironment::systemEnvironment(), 30000);
    return r.finished && r.exitCode == 0;
}

// Built from nothing, unlike IsolatedEnvironment, so no variable of the test process leaks in.
// `home` must be set before the call, and the folders named here are not created.
QProcessEnvironment OrdinaryUser::Environment() const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("USER"), name);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    return env;
}

// Like RunDesktopScript, but under the chosen account, with `driver` passed on as given and the
// result file inside `out`, which that account must therefore be able to write.
DesktopRun OrdinaryUser::Desktop(const QString& app, const QString& q5Command, const QString& out,
                                 const QString& driver, const QStringList& driverArgs,
                                 const QProcessEnvironment& env) const {
    QProcessEnvironment withQ5 = env;
    withQ5.insert(QStringLiteral("Q5_COMMAND"), q5Command);
    const QString result = out + QStringLiteral("/result.json");
    DesktopRun r;
    r.run = Run(QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                            QStringLiteral(Q5_SOURCE_DIR "/scripts/demo-headless"), app, out, driver,
                            QStringLiteral("--result"), result} +
                    driverArgs,
                withQ5, 240000, home);
    r.read = QJsonDocument::fromJson(ReadAll(result)).object();
    return r;
}

}  // namespace q5::system_test
