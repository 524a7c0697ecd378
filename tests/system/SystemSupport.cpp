#include "SystemSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace q5::system_test {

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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(20);
        r.output += QString::fromUtf8(p.readAll());
    }
    if (p.state() != QProcess::NotRunning) {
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

QProcessEnvironment IsolatedEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir(root).mkpath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("Q5_REGISTRY"), root + QStringLiteral("/registry.ini"));
    env.remove(QStringLiteral("Q5_PROGRAM_DIR"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ImageSize PngSize(const QString& path) {
    const QByteArray b = ReadAll(path);
    // Signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    if (b.size() < 24 || !b.startsWith("\x89PNG\r\n\x1a\n") || b.mid(12, 4) != "IHDR")
        return {};
    auto be32 = [&](int at) {
        return (static_cast<uint8_t>(b[at]) << 24) | (static_cast<uint8_t>(b[at + 1]) << 16) |
               (static_cast<uint8_t>(b[at + 2]) << 8) | static_cast<uint8_t>(b[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

bool CopyProgramFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files)) {
        const QString target = to + QLatin1Char('/') + f.fileName();
        QFile::remove(target);
        if (!QFile::copy(f.filePath(), target))
            return false;
        QFile::setPermissions(target, f.permissions());
    }
    return true;
}

bool WaitUntil(const std::function<bool()>& predicate, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace q5::system_test
