// The Debian package as a fleet's desktop gets it: installed with apt-get, run by an ordinary user
// (its own uid, a temporary home, the browser engine's sandbox on) on its own virtual display
// against the stand-in CRM and CTI server of this process, then purged.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <map>

#include "CrmServer.h"
#include "sim/cti/CtiServer.h"
#include "tests/system/DesktopFixture.h"
#include "tests/system/SystemSupport.h"

namespace q5::system_test {
namespace {

const QString kPackage = QStringLiteral(Q5_PACKAGE_FILE);
const QString kSource = QStringLiteral(Q5_SOURCE_DIR);
const QString kDriver = kSource + QStringLiteral("/tests/package/atspi_packaged.py");
const QString kPinyinDriver = kSource + QStringLiteral("/tests/package/atspi_pinyin.py");

// Every file below `root`: its mode, owner and content digest, to see that nothing changed.
std::map<QString, QString> Snapshot(const QString& root) {
    std::map<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        QString state =
            QString::number(f.permissions(), 16) + QLatin1Char(' ') + QString::number(f.ownerId());
        if (f.isFile())
            state += QLatin1Char(' ') +
                     QString::fromLatin1(
                         QCryptographicHash::hash(ReadAll(f.filePath()), QCryptographicHash::Sha256).toHex());
        out[f.filePath()] = state;
    }
    return out;
}

RunResult Root(const QStringList& command, int limitMs = 240000) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return RunProgram(command.first(), command.mid(1), env, limitMs);
}

bool Installed() {
    const RunResult r = Root({QStringLiteral("dpkg-query"), QStringLiteral("-W"),
                              QStringLiteral("-f=${Status}"), QStringLiteral("q5")});
    return r.exitCode == 0 && r.output.contains(QStringLiteral("installed")) &&
           !r.output.contains(QStringLiteral("not-installed"));
}

QStringList ProcessesOf(uid_t uid) {
    const RunResult r =
        Root({QStringLiteral("pgrep"), QStringLiteral("-a"), QStringLiteral("-u"), QString::number(uid)});
    return r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class PackageSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "installing the package needs root (CI runs as root)";
        if (QStandardPaths::findExecutable(QStringLiteral("apt-get")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "apt-get or setpriv is not available on this machine";
        if (!QFileInfo::exists(kPackage))
            GTEST_SKIP() << "no package at " << kPackage.toStdString()
                         << ": build it first with cmake --build build --target package";
        if (Installed())
            GTEST_SKIP() << "q5 is already installed on this machine; the test installs and purges its own";
        agent = OrdinaryUser::Pick();
        ASSERT_TRUE(agent.switched) << "no user nobody on this machine";
        ASSERT_TRUE(tmp.isValid());
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        agent.home = tmp.filePath(QStringLiteral("home"));
    }
    void TearDown() override {
        if (installedHere && Installed())
            Root({QStringLiteral("apt-get"), QStringLiteral("purge"), QStringLiteral("-y"),
                  QStringLiteral("q5")});
    }

    // A folder the agent owns.
    void MakeAgentFolder(const QString& path) const {
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_EQ(chown(path.toLocal8Bit().constData(), agent.uid, agent.gid), 0) << path.toStdString();
    }

    QTemporaryDir tmp;
    OrdinaryUser agent;
    bool installedHere = false;
    crm::CrmServer crm;
    q5::sim::CtiServer cti;
};

TEST_F(PackageSystemTest, InstalledPackageRunsAsAnOrdinaryUserAndPurgesClean) {
    crm.AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_TRUE(crm.Start(0));
    q5::sim::ScriptDay day;
    day.enabled = true;
    day.firstCallAfterMs = 2000;
    day.answerAfterMs = 1500;
    day.endAfterMs = 60000;
    day.repeatEveryMs = 120000;
    cti.SetScriptDay(day);
    ASSERT_TRUE(cti.Start(0).ok);

    // Install.
    const RunResult install =
        Root({QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
              QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=120"), kPackage});
    installedHere = true;
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    ASSERT_TRUE(Installed());
    const QStringList packageFiles =
        Root({QStringLiteral("dpkg-query"), QStringLiteral("-L"), QStringLiteral("q5")})
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    qint64 installedBytes = 0;
    for (const QString& f : packageFiles) {
        const QFileInfo info(f);
        if (info.isFile() && !info.isSymLink())
            installedBytes += info.size();
    }
    const QString systemRegistry = QStringLiteral("/etc/xdg/q5/registry.ini");
    ASSERT_TRUE(ReadAll(systemRegistry).contains("InprocServer32=/opt/q5/libtelvane.so"))
        << "registered on install";
    // The SIP back-end beside it, under its class id, for pbxtype.ini's hostedclsid.
    const QByteArray registry = ReadAll(systemRegistry);
    EXPECT_TRUE(registry.contains("InprocServer32=/opt/q5/libq5sip.so")) << registry.toStdString();
    EXPECT_TRUE(registry.contains("ProgID=Q5Sip.CTISrv.1")) << registry.toStdString();
    EXPECT_TRUE(packageFiles.contains(QStringLiteral("/opt/q5/libq5sip.so")));
    // Its baresip modules: without q5call.so a login is refused.
    for (const char* module : {"/opt/q5/q5ctrl.so", "/opt/q5/q5call.so"})
        EXPECT_TRUE(packageFiles.contains(QLatin1String(module))) << module;

    // The administrator points every agent at the site's servers, here the stand-ins.
    {
        QFile config(QStringLiteral("/etc/q5/config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QStringLiteral(
                         "Ip:127.0.0.1\r\nPort:%1\r\nfenji:8001\r\naccount:agent01\r\nserverIP:127.0.0.1\r\n"
                         "serverPort:%2\r\nprotocol:http\r\n")
                         .arg(cti.Port())
                         .arg(crm.port())
                         .toLatin1());
    }
    const auto programsBefore = Snapshot(QStringLiteral("/opt/q5"));
    const auto settingsBefore = Snapshot(QStringLiteral("/etc/q5"));

    // The agent's home, with the logs switched on the way the README says.
    for (const char* sub : {"", "/run", "/tmp", "/.local/state/q5/Log2", "/.local/state/q5/Log3", "/out",
                            "/portable-out", "/pinyin-out"})
        ASSERT_NO_FATAL_FAILURE(MakeAgentFolder(agent.home + QLatin1String(sub)));
    QFile::setPermissions(agent.home + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A newer version is published once the agent has signed in (the login dialog's own check
    // sees the current one).
    QTimer offerNewer;
    OfferNewerVersionAfterSignIn(crm, offerNewer, "V7.9.0");

    const DesktopRun packaged =
        agent.Desktop(agent.home, QStringLiteral("q5"), agent.home + QStringLiteral("/out"), kDriver,
                      {QStringLiteral("--sign-in")});
    const std::string log = packaged.run.output.toStdString() + "\nq5.log:\n" +
                            ReadAll(agent.home + QStringLiteral("/out/q5.log")).toStdString();
    ASSERT_TRUE(packaged.run.finished && packaged.run.exitCode == 0) << log;
    const QJsonObject& read = packaged.read;

    // The installed program, started as the command on the PATH, signed in, logged in at the CTI
    // server and popped the caller's page.
    EXPECT_EQ(read.value(QStringLiteral("program")).toString(), QStringLiteral("/opt/q5/q5"));
    EXPECT_EQ(read.value(QStringLiteral("phone")).toString(), QStringLiteral("空闲中"));
    EXPECT_TRUE(read.value(QStringLiteral("screen_pop")).toBool());
    EXPECT_EQ(cti.CountFrames(q5::sim::FrameType::Login), 1u);
    // The browser engine ran sandboxed: its renderers started without --no-sandbox, in a PID
    // namespace of their own and under a seccomp filter.
    const QJsonArray renderers = read.value(QStringLiteral("renderers")).toArray();
    ASSERT_FALSE(renderers.isEmpty()) << log;
    for (const auto& r : renderers) {
        const QJsonObject renderer = r.toObject();
        EXPECT_FALSE(renderer.value(QStringLiteral("no_sandbox")).toBool()) << log;
        EXPECT_TRUE(renderer.value(QStringLiteral("own_pid_namespace")).toBool()) << log;
        EXPECT_EQ(renderer.value(QStringLiteral("seccomp")).toString(), QStringLiteral("2")) << log;
    }
    // A newer version: one notice that the administrator installs it, and the client works on.
    const QString notice = read.value(QStringLiteral("notice")).toString();
    EXPECT_TRUE(notice.contains(QStringLiteral("V7.9.0")) && notice.contains(QStringLiteral("管理员")))
        << notice.toStdString();
    EXPECT_TRUE(read.value(QStringLiteral("still_running")).toBool());
    EXPECT_TRUE(read.value(QStringLiteral("main_window_after")).toBool());
    EXPECT_FALSE(read.value(QStringLiteral("updater_started")).toBool());
    EXPECT_TRUE(crm.RequestsTo("/upgrade/q5").empty()) << "nothing was downloaded";

    // The next runs start at the login dialog: its own check (Mondays and Thursdays) sees no newer
    // version, which a portable folder would also take for an update of its own.
    crm.SetNewestVersion("V7.8.0");

    // Chinese input: Qt's ibus input context loads in the installed q5, and a pinyin syllable typed
    // on the X keyboard commits its character into the account box.
    if (QFileInfo::exists(QStringLiteral("/usr/share/ibus/component/libpinyin.xml"))) {
        const DesktopRun pinyin =
            agent.Desktop(agent.home, kSource + QStringLiteral("/tests/package/with-ibus"),
                          agent.home + QStringLiteral("/pinyin-out"), kPinyinDriver, {});
        EXPECT_TRUE(pinyin.run.finished && pinyin.run.exitCode == 0) << pinyin.run.output.toStdString();
        EXPECT_TRUE(pinyin.read.value(QStringLiteral("plugins"))
                        .toArray()
                        .contains(QStringLiteral("libibusplatforminputcontextplugin.so")))
            << pinyin.run.output.toStdString();
        EXPECT_EQ(pinyin.read.value(QStringLiteral("account")).toString(), QStringLiteral("你"));
    } else {
        std::printf(
            "[ note    ] ibus-libpinyin is not installed (scripts/setup installs it): no pinyin check\n");
    }

    // The agent's files are in the agent's XDG folders, owned by the agent; config.ini holds the
    // agent's own lines, the rest stays the administrator's.
    const QString config = agent.home + QStringLiteral("/.config/q5/config.ini");
    EXPECT_EQ(ReadAll(config),
              "Ip:\r\nPort:\r\nfenji:8001\r\naccount:agent01\r\nserverIP:\r\nserverPort:\r\nprotocol:\r\n");
    EXPECT_EQ(QFileInfo(config).ownerId(), agent.uid);
    EXPECT_FALSE(QDir(agent.home + QStringLiteral("/.local/state/q5/Log2")).isEmpty()) << "the control's log";
    EXPECT_FALSE(QDir(agent.home + QStringLiteral("/.local/state/q5/Log3")).isEmpty()) << "the link's log";
    // The control came from the machine-wide registry: the agent has none of its own.
    EXPECT_FALSE(QFileInfo::exists(agent.home + QStringLiteral("/.config/q5/registry.ini")));
    // Nothing of the package's changed.
    EXPECT_EQ(Snapshot(QStringLiteral("/opt/q5")), programsBefore);
    EXPECT_EQ(Snapshot(QStringLiteral("/etc/q5")), settingsBefore);

    // The portable folder in the same run, by the same user, for the start-up time beside it.
    const QString app = tmp.filePath(QStringLiteral("portable"));
    const QString problem =
        PrepareProgramFolder(app, cti.Port(), crm.port(), IsolatedEnvironment(tmp.path()));
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_EQ(Root({QStringLiteral("chown"), QStringLiteral("-R"),
                    QStringLiteral("%1:%2").arg(agent.uid).arg(agent.gid), app})
                  .exitCode,
              0);
    const DesktopRun portable =
        agent.Desktop(app, QStringLiteral("./q5"), agent.home + QStringLiteral("/portable-out"), kDriver, {});
    EXPECT_TRUE(portable.run.finished && portable.run.exitCode == 0) << portable.run.output.toStdString();
    std::printf(
        "[ measure ] package %lld bytes, installed files %lld bytes; q5 to the login dialog: packaged as an "
        "ordinary user %.2f s, portable %.2f s\n",
        static_cast<long long>(QFileInfo(kPackage).size()), static_cast<long long>(installedBytes),
        read.value(QStringLiteral("login_dialog_seconds")).toDouble(),
        portable.read.value(QStringLiteral("login_dialog_seconds")).toDouble());

    // Purge: no file of the package, no registration and no process of the agent's left.
    const RunResult purge =
        Root({QStringLiteral("apt-get"), QStringLiteral("purge"), QStringLiteral("-y"), QStringLiteral("-o"),
              QStringLiteral("DPkg::Lock::Timeout=120"), QStringLiteral("q5")});
    ASSERT_EQ(purge.exitCode, 0) << purge.output.toStdString();
    EXPECT_FALSE(Installed());
    // /opt is the system's: the package neither takes it away nor warns about others' files in it.
    EXPECT_FALSE(purge.output.contains(QStringLiteral("'/opt'"))) << purge.output.toStdString();
    EXPECT_TRUE(QFileInfo(QStringLiteral("/opt")).isDir());
    for (const QString& f : packageFiles) {
        const QFileInfo info(f);
        if (!f.startsWith(QStringLiteral("/opt/q5")) && !f.startsWith(QStringLiteral("/etc/q5")) &&
            info.isDir())
            continue;  // shared folders such as /usr/share/doc stay
        EXPECT_FALSE(info.exists() || info.isSymLink()) << f.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/xdg/q5")))
        << "the machine-wide registry went with it";
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(agent.uid).isEmpty(); }, 20000))
        << ProcessesOf(agent.uid).join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace q5::system_test
