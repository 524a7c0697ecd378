// Two agents at one packaged install, each an ordinary user of their own, and an administrator who
// changes the settings in the administrator's folder between their starts. The install is the
// build's program folder with the packaged-layout marker naming that folder (so the test needs no
// /etc of its own) and the control registered machine-wide; each agent works q5 with the X mouse
// and keyboard under openbox (tests/system/hand_settings.py), one on a 1024x768 screen and one on
// 1920x1080.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <iostream>
#include <string>
#include <vector>

#include "CrmServer.h"
#include "SystemSupport.h"
#include "sim/cti/CtiServer.h"

namespace q5::system_test {
namespace {

const QString kDriver = QStringLiteral(Q5_SOURCE_DIR "/tests/system/hand_settings.py");
const QString kPassword = QStringLiteral("Secret123");

struct Desk {
    OrdinaryUser user;
    QString account;
    QString screen;
    QString lockChoice;        // the period the agent saves at the first start
    std::string lockFile;      // what lock.ini then holds
    bool removeAtEnd = false;  // the account is the test's own
};

class SystemAdministrator : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "two ordinary users of the test's own need root (CI runs as root)";
        for (const char* tool : {"setpriv", "useradd", "userdel"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty() &&
                !QFileInfo::exists(QStringLiteral("/usr/sbin/") + QLatin1String(tool)))
                GTEST_SKIP() << tool << " is not available on this machine";
        }
        ASSERT_TRUE(tmp.isValid());
        // The agents pass through the root folder and read the programs and the administrator's files.
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        for (const char* sub : {"opt/q5", "etc/q5", "xdg"})
            ASSERT_TRUE(QDir().mkpath(tmp.filePath(QLatin1String(sub))));

        ASSERT_TRUE(crm.Start(0));
        ASSERT_TRUE(cti.Start(0).ok);
        for (Desk& desk : desks)
            crm.AddAccount({desk.account.toStdString(), kPassword.toStdString(), "ok"});

        ASSERT_TRUE(CopyProgramFolder(QStringLiteral(Q5_BUILD_DIR "/dist"), Programs()));
        WriteFile(Programs() + QStringLiteral("/packaged-layout"),
                  (Administrators() + QLatin1Char('\n')).toUtf8());
        WriteAdministrators("config.ini", ConfigIni(crm.port()));
        WriteAdministrators("pbxtype.ini", "[system]\r\npbxtype=2\r\n");
        WriteAdministrators("q5.ini", "[q5]\r\nMakerName=Site Ltd\r\n");
        QProcessEnvironment machine = QProcessEnvironment::systemEnvironment();
        machine.insert(QStringLiteral("XDG_CONFIG_DIRS"), tmp.filePath(QStringLiteral("xdg")));
        const RunResult reg =
            RunProgram(Programs() + QStringLiteral("/regsvr"),
                       {QStringLiteral("--system"), Programs() + QStringLiteral("/libtelvane.so")}, machine);
        ASSERT_TRUE(reg.finished && reg.exitCode == 0) << reg.output.toStdString();

        for (Desk& desk : desks)
            ASSERT_NO_FATAL_FAILURE(MakeUser(desk));
    }

    void TearDown() override {
        const bool failed = HasFailure();
        for (const Desk& desk : desks) {
            if (failed && !desk.user.home.isEmpty()) {
                // The runs' screenshots and q5's output outlive the temporary folder.
                for (const char* run : {"out1", "out2"}) {
                    const QString kept =
                        QStringLiteral(Q5_BUILD_DIR "/Testing/desktop-runs/SystemAdministrator.") +
                        desk.user.name + QLatin1Char('.') + QLatin1String(run);
                    QDir(kept).removeRecursively();
                    if (CopyProgramFolder(desk.user.home + QLatin1Char('/') + QLatin1String(run), kept))
                        std::cerr << "the run's output is kept in " << kept.toStdString() << "\n";
                }
            }
            if (desk.removeAtEnd)
                RunProgram(QStringLiteral("userdel"), {desk.user.name},
                           QProcessEnvironment::systemEnvironment());
        }
    }

    QString Programs() const { return tmp.filePath(QStringLiteral("opt/q5")); }
    QString Administrators() const { return tmp.filePath(QStringLiteral("etc/q5")); }
    QByteArray ConfigIni(int crmPort) const {
        return QStringLiteral(
                   "Ip:127.0.0.1\r\nPort:%1\r\nfenji:8001\r\naccount:\r\nserverIP:127.0.0.1\r\n"
                   "serverPort:%2\r\nprotocol:http\r\n")
            .arg(cti.Port())
            .arg(crmPort)
            .toLatin1();
    }
    static void WriteFile(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(text), text.size());
    }
    void WriteAdministrators(const char* name, const QByteArray& text) const {
        WriteFile(Administrators() + QLatin1Char('/') + QLatin1String(name), text);
    }
    static std::string AgentsFile(const Desk& desk, const char* name) {
        return ReadAll(desk.user.home + QStringLiteral("/.config/q5/") + QLatin1String(name)).toStdString();
    }

    // The agent's account (made here unless a run before left it) and a home of its own.
    void MakeUser(Desk& desk) {
        if (getpwnam(desk.user.name.toLocal8Bit().constData()) == nullptr) {
            const RunResult add = RunProgram(QStringLiteral("useradd"),
                                             {QStringLiteral("--system"), QStringLiteral("--user-group"),
                                              QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                                              QStringLiteral("/usr/sbin/nologin"), desk.user.name},
                                             QProcessEnvironment::systemEnvironment());
            ASSERT_TRUE(add.finished && add.exitCode == 0) << add.output.toStdString();
        }
        desk.removeAtEnd = true;
        const passwd* pw = getpwnam(desk.user.name.toLocal8Bit().constData());
        ASSERT_NE(pw, nullptr);
        desk.user.uid = pw->pw_uid;
        desk.user.gid = pw->pw_gid;
        desk.user.switched = true;
        desk.user.home = tmp.filePath(desk.user.name);
        for (const char* sub : {"", "/run", "/tmp", "/out1", "/out2"}) {
            const QString path = desk.user.home + QLatin1String(sub);
            ASSERT_TRUE(QDir().mkpath(path));
            ASSERT_EQ(chown(path.toLocal8Bit().constData(), desk.user.uid, desk.user.gid), 0)
                << path.toStdString();
        }
        QFile::setPermissions(desk.user.home + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // One start of the agent's q5 from the programs' folder, as the agent, on the agent's screen.
    DesktopRun Start(const Desk& desk, const char* out, const QStringList& driverArgs) const {
        QProcessEnvironment env = desk.user.Environment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), tmp.filePath(QStringLiteral("xdg")));
        env.insert(QStringLiteral("DEMO_SCREEN"), desk.screen);
        env.insert(QStringLiteral("DEMO_WINDOW_MANAGER"), QStringLiteral("openbox"));
        return desk.user.Desktop(
            Programs(), QStringLiteral("./q5"), desk.user.home + QLatin1Char('/') + QLatin1String(out),
            kDriver,
            QStringList{QStringLiteral("--account"), desk.account, QStringLiteral("--password"), kPassword} +
                driverArgs,
            env);
    }

    static std::string Why(const Desk& desk, const char* out, const DesktopRun& run) {
        return (run.run.output + QStringLiteral("\n--- q5 output ---\n") +
                QString::fromUtf8(ReadAll(desk.user.home + QLatin1Char('/') + QLatin1String(out) +
                                          QStringLiteral("/q5.log"))))
            .toStdString();
    }

    // The texts of a list the driver read, such as the About box's labels.
    static std::vector<std::string> Texts(const DesktopRun& run, const char* key) {
        std::vector<std::string> texts;
        for (const QJsonValue& v : run.read.value(QLatin1String(key)).toArray())
            texts.push_back(v.toString().toStdString());
        return texts;
    }

    static std::vector<std::string> LoginsAt(const crm::CrmServer& server) {
        std::vector<std::string> accounts;
        for (const crm::RequestRecord& r : server.RequestsTo("/system/login_server.php"))
            accounts.push_back(r.Param("account"));
        return accounts;
    }

    QTemporaryDir tmp;
    crm::CrmServer crm;
    q5::sim::CtiServer cti;
    Desk desks[2] = {
        {OrdinaryUser{.name = QStringLiteral("q5-test-agent1")}, QStringLiteral("agent01"),
         QStringLiteral("1024x768"), QStringLiteral("10分钟不操作锁屏"), "10\r\n"},
        {OrdinaryUser{.name = QStringLiteral("q5-test-agent2")}, QStringLiteral("agent02"),
         QStringLiteral("1920x1080"), QStringLiteral("30分钟不操作锁屏"), "30\r\n"},
    };
};

TEST_F(SystemAdministrator, BothAgentsGetTheAdministratorsChangeAndKeepTheirOwnLines) {
    // What is deployed, as an agent asks without a display.
    const RunResult version = desks[0].user.Run(
        {Programs() + QStringLiteral("/q5"), QStringLiteral("--version")}, desks[0].user.Environment());
    EXPECT_EQ(version.output.trimmed().toStdString(), "q5 V7.8.0 (package " Q5_PROJECT_VERSION ")");

    // The second agent keeps a q5.ini of their own, which must not hide the administrator's.
    const QString ownIni = desks[1].user.home + QStringLiteral("/.config/q5");
    ASSERT_TRUE(QDir().mkpath(ownIni));
    WriteFile(ownIni + QStringLiteral("/q5.ini"), "[shortcuts]\r\nLock=F9\r\n");
    for (const QString& path :
         {desks[1].user.home + QStringLiteral("/.config"), ownIni, ownIni + QStringLiteral("/q5.ini")})
        ASSERT_EQ(chown(path.toLocal8Bit().constData(), desks[1].user.uid, desks[1].user.gid), 0);

    // Both sign in and choose their lock time.
    for (const Desk& desk : desks) {
        SCOPED_TRACE(desk.account.toStdString());
        const DesktopRun first = Start(desk, "out1", {QStringLiteral("--choose-lock"), desk.lockChoice});
        ASSERT_TRUE(first.run.finished && first.run.exitCode == 0) << Why(desk, "out1", first);
        EXPECT_THAT(Texts(first, "about"), ::testing::Contains("Site Ltd"));
        // The agent's files hold what the agent's own actions wrote, and are the agent's.
        EXPECT_EQ(AgentsFile(desk, "config.ini"),
                  "Ip:\r\nPort:\r\nfenji:8001\r\naccount:" + desk.account.toStdString() +
                      "\r\nserverIP:\r\nserverPort:\r\nprotocol:\r\n");
        EXPECT_EQ(AgentsFile(desk, "lock.ini"), desk.lockFile);
        EXPECT_EQ(QFileInfo(desk.user.home + QStringLiteral("/.config/q5/config.ini")).ownerId(),
                  desk.user.uid);
        EXPECT_FALSE(QFileInfo::exists(desk.user.home + QStringLiteral("/.config/q5/pbxtype.ini")));
    }
    EXPECT_EQ(LoginsAt(crm), (std::vector<std::string>{"agent01", "agent02"}));

    // The administrator moves the CRM to a server with a key of its own, and names the maker anew.
    crm::CrmOptions options;
    options.requestKey = "Adm1n5";
    crm::CrmServer moved(options);
    for (const Desk& desk : desks)
        moved.AddAccount({desk.account.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_TRUE(moved.Start(0));
    crm.Stop();
    WriteAdministrators("config.ini", ConfigIni(moved.port()));
    WriteAdministrators("q5.ini", "[q5]\r\nRequestKey=Adm1n5\r\nMakerName=Acme, Inc.\r\n");

    // At their next start both reach the moved CRM with its key, and each finds their own account and
    // lock time.
    for (const Desk& desk : desks) {
        SCOPED_TRACE(desk.account.toStdString());
        const DesktopRun next = Start(desk, "out2", {});
        ASSERT_TRUE(next.run.finished && next.run.exitCode == 0) << Why(desk, "out2", next);
        EXPECT_EQ(next.read.value(QStringLiteral("account_shown")).toString().toStdString(),
                  desk.account.toStdString());
        EXPECT_EQ(Texts(next, "lock_checked"), std::vector<std::string>{desk.lockChoice.toStdString()});
        EXPECT_THAT(Texts(next, "about"), ::testing::Contains("Acme, Inc."));
        EXPECT_EQ(AgentsFile(desk, "lock.ini"), desk.lockFile);
    }
    EXPECT_EQ(LoginsAt(moved), (std::vector<std::string>{"agent01", "agent02"}));
    EXPECT_EQ(AgentsFile(desks[1], "q5.ini"), std::string("[shortcuts]\r\nLock=F9\r\n"));
    moved.Stop();
}

// The administrator's move as it went before the layers: agent1 had signed in once with an older
// version, which saved a full copy of the administrator's config.ini with the account into
// agent1's folder; agent2 never had. After the CRM moves both sign in at the new one, agent1 with
// the account the dialog still offers; agent1's old file is kept aside, the agent's alone.
// Agents of their own: CTest runs this beside the test above, which adds and removes its users.
class SystemAdministratorAfterAnOlderVersion : public SystemAdministrator {
  protected:
    SystemAdministratorAfterAnOlderVersion() {
        desks[0].user.name = QStringLiteral("q5-test-agent3");
        desks[1].user.name = QStringLiteral("q5-test-agent4");
    }
};

TEST_F(SystemAdministratorAfterAnOlderVersion, AnAgentWhomAnOlderVersionGaveAFullCopyReachesTheMovedCrm) {
    const Desk& agent1 = desks[0];
    const QString folder = agent1.user.home + QStringLiteral("/.config/q5");
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray oldCopy = ConfigIni(crm.port());
    oldCopy.replace("account:\r\n", "account:" + agent1.account.toUtf8() + "\r\n");
    // As the older version left it under the agent's umask 022.
    WriteFile(folder + QStringLiteral("/config.ini"), oldCopy);
    for (const QString& path :
         {agent1.user.home + QStringLiteral("/.config"), folder, folder + QStringLiteral("/config.ini")}) {
        ASSERT_EQ(chown(path.toLocal8Bit().constData(), agent1.user.uid, agent1.user.gid), 0);
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), QFileInfo(path).isDir() ? 0755 : 0644), 0);
    }

    crm::CrmServer moved;
    for (const Desk& desk : desks)
        moved.AddAccount({desk.account.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_TRUE(moved.Start(0));
    crm.Stop();
    WriteAdministrators("config.ini", ConfigIni(moved.port()));

    for (const Desk& desk : desks) {
        SCOPED_TRACE(desk.account.toStdString());
        const DesktopRun run = Start(desk, "out1", {});
        ASSERT_TRUE(run.run.finished && run.run.exitCode == 0) << Why(desk, "out1", run);
    }
    EXPECT_EQ(LoginsAt(moved), (std::vector<std::string>{"agent01", "agent02"}));
    EXPECT_EQ(AgentsFile(agent1, "config.ini"),
              "Ip:\r\nPort:\r\nfenji:8001\r\naccount:agent01\r\nserverIP:\r\nserverPort:\r\nprotocol:\r\n");
    EXPECT_EQ(AgentsFile(agent1, "config.ini.before-layers"), oldCopy.toStdString());
    const QFileInfo aside(folder + QStringLiteral("/config.ini.before-layers"));
    EXPECT_EQ(aside.ownerId(), agent1.user.uid);
    EXPECT_EQ(aside.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(
        QFileInfo::exists(desks[1].user.home + QStringLiteral("/.config/q5/config.ini.before-layers")));

    // Agent1 signs in again: the dialog offers the account, the file stays as this version wrote it.
    const DesktopRun again = Start(agent1, "out2", {});
    ASSERT_TRUE(again.run.finished && again.run.exitCode == 0) << Why(agent1, "out2", again);
    EXPECT_EQ(again.read.value(QStringLiteral("account_shown")).toString().toStdString(), "agent01");
    EXPECT_EQ(AgentsFile(agent1, "config.ini.before-layers"), oldCopy.toStdString());
    moved.Stop();
}

}  // namespace
}  // namespace q5::system_test
