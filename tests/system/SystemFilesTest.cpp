// What q5 leaves on disk when an ordinary user (umask 022, or a desktop's 002) works it by hand
// under openbox: a call (the recent calls), the lock settings and the diagnostics archive. Packaged,
// everything it writes in the agent's XDG folders is 0600 and every folder it makes 0700, the
// toolkit's own files (the file dialog's history) too; portable, the recent calls and the archive
// are private and the folder's own files keep the umask's modes. Another user of the machine reads
// none of the private ones. The browser q5 starts for the agent gets the agent's umask.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <map>

#include "CrmServer.h"
#include "DesktopFixture.h"
#include "SystemSupport.h"
#include "sim/cti/ControlPort.h"

namespace q5::system_test {
namespace {

struct Setting {
    int width;
    int height;
    bool packaged;
    int umask;
};

void PrintTo(const Setting& s, std::ostream* os) {
    *os << s.width << "x" << s.height << (s.packaged ? " packaged" : " portable") << " umask 0" << std::oct
        << s.umask;
}

int ModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777)
                                                                    : -1;
}

// Every entry below `root` with its mode, by path relative to `root`.
std::map<QString, int> Modes(const QString& root) {
    std::map<QString, int> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(root).relativeFilePath(path)] = ModeOf(path);
    }
    return out;
}

class SystemFiles : public DesktopTest, public ::testing::WithParamInterface<Setting> {
  protected:
    QString Home(const QString& sub = {}) const { return tmp.filePath(QStringLiteral("home/") + sub); }
    // The agent's folders and everything in them, as the agent runs q5.
    void PrepareAgent() {
        env.insert(QStringLiteral("DEMO_SCREEN"),
                   QStringLiteral("%1x%2").arg(GetParam().width).arg(GetParam().height));
        env.insert(QStringLiteral("DEMO_WINDOW_MANAGER"), QStringLiteral("openbox"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home(QStringLiteral("run")));
        env.insert(QStringLiteral("TMPDIR"), Home(QStringLiteral("tmp")));
        env.remove(QStringLiteral("XDG_STATE_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        for (const char* sub : {"run", "tmp"})
            ASSERT_TRUE(QDir().mkpath(Home(QLatin1String(sub))));
        QFile::setPermissions(Home(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (GetParam().packaged) {
            // The administrator's settings beside the programs' folder, as /etc/q5 is.
            const QString admin = tmp.filePath(QStringLiteral("etc-q5"));
            ASSERT_TRUE(QDir().mkpath(admin));
            for (const char* name : {"config.ini", "pbxtype.ini"})
                ASSERT_TRUE(QFile::rename(app + QLatin1Char('/') + QLatin1String(name),
                                          admin + QLatin1Char('/') + QLatin1String(name)));
            QFile marker(app + QStringLiteral("/packaged-layout"));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
            marker.write(admin.toUtf8() + "\n");
        }
        // The logs are switched on the way the README says, by the agent.
        const QString logs =
            GetParam().packaged ? Home(QStringLiteral(".local/state/q5/")) : app + QLatin1Char('/');
        for (const char* sub : {"Log2", "Log3"})
            ASSERT_TRUE(QDir().mkpath(logs + QLatin1String(sub)));
        // The desktop's opener, first on PATH: a browser that notes the umask it got and the address.
        const QString bin = tmp.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\n{ umask; printf '%s\\n' \"$@\"; } > \"" + BrowserStarted().toUtf8() +
                     ".part\" && mv \"" + BrowserStarted().toUtf8() + ".part\" \"" +
                     BrowserStarted().toUtf8() + "\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                              QFile::ExeOther);
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        ASSERT_TRUE(user.Own(tmp.path()));
    }
    QString BrowserStarted() const { return tmp.filePath(QStringLiteral("browser-started")); }

    // Whether another user of the machine can read the file.
    bool OthersRead(const QString& path) const {
        const RunResult r =
            RunProgram(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=65533"), QStringLiteral("--regid=65533"),
                        QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("cat"), path},
                       QProcessEnvironment::systemEnvironment(), 30000);
        return r.finished && r.exitCode == 0;
    }

    OrdinaryUser user = [] {
        OrdinaryUser u = OrdinaryUser::Pick();
        u.umask = QString::number(GetParam().umask, 8).rightJustified(3, QLatin1Char('0'));
        return u;
    }();
};

TEST_P(SystemFiles, WhatAnOrdinaryUserWritesIsTheAgentsAlone) {
    crm.AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_NO_FATAL_FAILURE(Open());
    q5::sim::ControlPort control(cti);
    ASSERT_TRUE(control.Start(0).ok);
    ASSERT_NO_FATAL_FAILURE(PrepareAgent());
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QString archive = Home(QStringLiteral("support.tar.gz"));
    const RunResult run = user.Run({QStringLiteral("dbus-run-session"),
                                    QStringLiteral("--"),
                                    QStringLiteral(Q5_SOURCE_DIR "/scripts/demo-headless"),
                                    app,
                                    out,
                                    QStringLiteral(Q5_SOURCE_DIR "/tests/system/hand_files.py"),
                                    QStringLiteral("--result"),
                                    out + QStringLiteral("/result.json"),
                                    QStringLiteral("--cti-control"),
                                    QString::number(control.Port()),
                                    QStringLiteral("--account"),
                                    QStringLiteral("agent01"),
                                    QStringLiteral("--password"),
                                    QStringLiteral("Secret123"),
                                    QStringLiteral("--caller"),
                                    QStringLiteral("13912345678"),
                                    QStringLiteral("--archive"),
                                    archive,
                                    QStringLiteral("--browser-started"),
                                    BrowserStarted()},
                                   env, 180000, tmp.path());
    const std::string why = (run.output + QStringLiteral("\n--- q5 output ---\n") +
                             QString::fromUtf8(ReadAll(out + QStringLiteral("/q5.log"))))
                                .toStdString();
    ASSERT_TRUE(run.finished && run.exitCode == 0) << why;
    EXPECT_EQ(ReadAll(out + QStringLiteral("/result.json")).contains(archive.toUtf8()), true) << why;

    const QString recent =
        (GetParam().packaged ? Home(QStringLiteral(".local/state/q5/")) : app + QLatin1Char('/')) +
        QStringLiteral("agents/agent01/recent-calls.json");
    ASSERT_TRUE(ReadAll(recent).contains("13912345678")) << why;
    std::map<QString, int> privateOnes{{archive, 0600},
                                       {recent, 0600},
                                       {QFileInfo(recent).path(), 0700},
                                       {QFileInfo(QFileInfo(recent).path()).path(), 0700}};
    if (GetParam().packaged) {
        // Every file and folder below the agent's XDG folders is the agent's alone, but the folders
        // the agent made to switch the logs on.
        privateOnes[Home(QStringLiteral(".config"))] = 0700;
        privateOnes[Home(QStringLiteral(".config/q5"))] = 0700;
        for (const QString& xdg :
             {Home(QStringLiteral(".config/q5")), Home(QStringLiteral(".local/state/q5"))}) {
            for (const auto& [path, mode] : Modes(xdg)) {
                if (path != QLatin1String("Log2") && path != QLatin1String("Log3"))
                    privateOnes[xdg + QLatin1Char('/') + path] =
                        QFileInfo(xdg + QLatin1Char('/') + path).isDir() ? 0700 : 0600;
            }
        }
        // The file dialog of the export keeps its history there.
        privateOnes[Home(QStringLiteral(".config/QtProject.conf"))] = 0600;
        for (const char* written : {".config/q5/config.ini", ".config/q5/lock.ini"})
            EXPECT_TRUE(privateOnes.count(Home(QLatin1String(written)))) << written << " was not written\n"
                                                                         << why;
    } else {
        // The folder's own files keep the umask's modes, as any program's.
        for (const char* name : {"config.ini", "lock.ini"})
            EXPECT_EQ(ModeOf(app + QLatin1Char('/') + QLatin1String(name)), 0666 & ~GetParam().umask) << name;
    }
    for (const char* logs : {"Log2", "Log3"}) {
        const QString folder =
            (GetParam().packaged ? Home(QStringLiteral(".local/state/q5/")) : app + QLatin1Char('/')) +
            QLatin1String(logs);
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        ASSERT_FALSE(files.isEmpty()) << logs << "\n" << why;
        for (const QFileInfo& f : files)
            EXPECT_EQ(ModeOf(f.filePath()), GetParam().packaged ? 0600 : 0666 & ~GetParam().umask)
                << f.filePath().toStdString();
    }
    for (const auto& [path, mode] : privateOnes) {
        EXPECT_EQ(ModeOf(path), mode) << path.toStdString();
        if (user.switched && QFileInfo(path).isFile()) {
            EXPECT_FALSE(OthersRead(path)) << "another user read " << path.toStdString();
        }
    }
    // The agent's browser is the agent's program: it got the agent's umask, not q5's own.
    const QStringList browser = QString::fromUtf8(ReadAll(BrowserStarted())).split(QLatin1Char('\n'));
    ASSERT_GE(browser.size(), 2) << why;
    EXPECT_EQ(browser[0].toStdString(),
              "0" + QString::number(GetParam().umask, 8).rightJustified(3, '0').toStdString());
    EXPECT_EQ(browser[1].toStdString(), Q5_DEFAULT_MAKER_SITE_URL);
    // Nothing else of q5's anywhere in the home.
    for (const auto& [path, mode] : Modes(Home())) {
        if (path.contains(QLatin1String("q5")) && !path.startsWith(QLatin1String(".config/q5")) &&
            !path.startsWith(QLatin1String(".local/state/q5")))
            ADD_FAILURE() << "q5 wrote " << path.toStdString() << " (" << std::oct << mode << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SystemFiles,
                         ::testing::Values(Setting{1024, 768, true, 022}, Setting{1920, 1080, false, 022},
                                           Setting{1920, 1080, true, 002}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return std::string(info.param.packaged ? "Packaged" : "Portable") + "_" +
                                    std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_umask0" +
                                    std::to_string(info.param.umask / 8 % 8) +
                                    std::to_string(info.param.umask % 8);
                         });

// "Max core file size" of a running process: its soft and hard limit as /proc gives them.
QString CoreLimits(qint64 pid) {
    static const QRegularExpression line(QStringLiteral("Max core file size\\s+(\\S+)\\s+(\\S+)"));
    const auto m = line.match(QString::fromLatin1(ReadAll(QStringLiteral("/proc/%1/limits").arg(pid))));
    return m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : QString();
}

// A program that holds the agent's password, killed by a signal while core files are allowed (the
// soft limit raised to the hard one), leaves no core behind: each sets its limit to 0 at start.
class SystemCoreFiles : public DesktopTest {};

TEST_F(SystemCoreFiles, ProgramsThatHoldSecretsLeaveNoCoreFileWhenKilled) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString pattern =
        QString::fromLatin1(ReadAll(QStringLiteral("/proc/sys/kernel/core_pattern"))).trimmed();
    const bool coreInFolder = !pattern.startsWith(QLatin1Char('|')) && !pattern.contains(QLatin1Char('/'));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* program : {"q5", "upgrade", "telvane-cli"}) {
        SCOPED_TRACE(program);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(app);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("ulimit -c \"$(ulimit -H -c)\" && exec \"$@\""),
                 QStringLiteral("sh"), app + QLatin1Char('/') + QLatin1String(program)});
        ASSERT_TRUE(p.waitForStarted());
        const QString startedWith = QStringLiteral("%1 %1").arg(
            RunProgram(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -H -c")}, env)
                .output.trimmed());
        EXPECT_TRUE(WaitUntil([&] { return CoreLimits(p.processId()) == QLatin1String("0 0"); }, 20000))
            << "core limits " << CoreLimits(p.processId()).toStdString() << ", started with "
            << startedWith.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), SIGSEGV);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        if (coreInFolder && startedWith != QLatin1String("0 0")) {
            EXPECT_TRUE(QDir(app).entryList({QStringLiteral("core*")}, QDir::Files).isEmpty())
                << QDir(app).entryList({QStringLiteral("core*")}, QDir::Files).join(' ').toStdString();
        }
    }
}

}  // namespace
}  // namespace q5::system_test
