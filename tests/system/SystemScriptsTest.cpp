// The commands the README gives a newcomer, run as they are: the demo's headless run, and the
// install into a prefix and its uninstall.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "SystemSupport.h"

namespace q5::system_test {
namespace {

const QString kSource = QStringLiteral(Q5_SOURCE_DIR);
const QString kBuild = QStringLiteral(Q5_BUILD_DIR);
const char* kControlClass = "{3D261195-B778-428E-93AF-BF724D32F53B}";
const char* kSipClass = "{6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}";

// scripts/demo --headless with `extra` options, in `tmp`; checks that each step of the drive
// happened, in order, and that its screenshots were saved.
RunResult RunHeadlessDemo(const QTemporaryDir& tmp, const QStringList& extra) {
    const QString demo = tmp.filePath(QStringLiteral("demo"));
    const QString shots = tmp.filePath(QStringLiteral("shots"));
    const RunResult r = RunProgram(
        kSource + QStringLiteral("/scripts/demo"),
        QStringList{QStringLiteral("--headless"), QStringLiteral("--no-build"), QStringLiteral("--build-dir"),
                    kBuild, QStringLiteral("--demo-dir"), demo, QStringLiteral("--shots"), shots} +
            extra,
        IsolatedEnvironment(tmp.path()));
    EXPECT_TRUE(r.finished) << r.output.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Each step of the drive happened, in order.
    qsizetype at = 0;
    for (const char* step : {"verification code shown", "login pressed",
                             "main window:", "2-workspace-screen-pop", "3-lock-screen", "unlocked"}) {
        const qsizetype next = r.output.indexOf(QString::fromUtf8(step), at);
        EXPECT_GE(next, 0) << "missing step: " << step << "\n" << r.output.toStdString();
        at = std::max<qsizetype>(at, next);
    }
    for (const char* name : {"1-login.png", "2-workspace-screen-pop.png", "3-lock-screen.png"}) {
        const ImageSize size = PngSize(shots + QLatin1Char('/') + QString::fromLatin1(name));
        // At least a dialog's worth of picture: a blank or failed capture is trimmed to almost nothing.
        EXPECT_GE(size.width, 300) << name;
        EXPECT_GE(size.height, 200) << name;
    }
    return r;
}

TEST(SystemDemo, HeadlessRunSignsInTakesTheCallLocksAndSavesItsScreenshots) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString demo = tmp.filePath(QStringLiteral("demo"));
    const RunResult r = RunHeadlessDemo(tmp, {});
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The stand-ins it started went with it: the ports it printed no longer answer.
    const QRegularExpression printedPort(
        QStringLiteral("(CTI|CRM) stand-in +(?:http://)?127\\.0\\.0\\.1:(\\d+)"));
    int ports = 0;
    for (auto m = printedPort.globalMatch(r.output); m.hasNext(); ++ports) {
        const auto match = m.next();
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), match.captured(2).toUShort());
        EXPECT_FALSE(probe.waitForConnected(2000)) << match.captured(0).toStdString() << " still listens";
    }
    EXPECT_EQ(ports, 2) << r.output.toStdString();
    // Its program folder holds the files it prepared.
    for (const char* file : {"config.ini", "pbxtype.ini", "lock.ini", "q5.ini", "q5", "libtelvane.so"})
        EXPECT_TRUE(QFileInfo::exists(demo + QStringLiteral("/app/") + QString::fromLatin1(file))) << file;
    EXPECT_TRUE(ReadAll(demo + QStringLiteral("/registry.ini")).contains(kControlClass));
    // q5's own log holds what q5 says, not the browser engine's start-up dump.
    const QByteArray log = ReadAll(demo + QStringLiteral("/q5.log"));
    EXPECT_FALSE(log.contains("Init Parameters")) << log.toStdString();
    EXPECT_FALSE(log.contains("qt.webenginecontext")) << log.toStdString();
}

// On a machine that has what the demo needs, setup installs nothing and asks for no root: an
// ordinary user without sudo gets through it.
TEST(SystemSetup, WithEverythingInstalledItNeedsNoRoot) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QStringList command{kSource + QStringLiteral("/scripts/setup"), QStringLiteral("demo"),
                        QStringLiteral("headless"), QStringLiteral("sip")};
    if (geteuid() == 0)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                              QStringLiteral("--")} +
                  command;
    const RunResult r =
        RunProgram(command.takeFirst(), command, IsolatedEnvironment(tmp.path()), 60000, tmp.path());
    ASSERT_TRUE(r.finished) << r.output.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("are installed"))) << r.output.toStdString();
}

// With --sip a real baresip plays the customer: its call rings at q5's SIP back-end, is answered and
// pops the customer's page; the customer's telephone and the agent's baresip go with the demo.
TEST(SystemDemo, SipRunTakesTheCustomersCallThroughTheSipBackEnd) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString demo = tmp.filePath(QStringLiteral("demo"));
    const RunResult r = RunHeadlessDemo(tmp, {QStringLiteral("--sip")});
    ASSERT_FALSE(::testing::Test::HasFailure());
    const QString customer = QString::fromUtf8(ReadAll(demo + QStringLiteral("/sip-customer.log")));
    EXPECT_TRUE(customer.contains(QStringLiteral("sip-customer: answered"))) << customer.toStdString();
    // The authenticated path: the call centre's registrar asked for the password and took the
    // agent's sign-in password, and the customer's call came through it.
    const QByteArray registrar = ReadAll(demo + QStringLiteral("/registrar/kamailio.log"));
    EXPECT_TRUE(registrar.contains("registered 8001")) << registrar.toStdString();
    EXPECT_TRUE(registrar.contains("INVITE from 13912345678 to 8001")) << registrar.toStdString();
    EXPECT_FALSE(r.output.contains(QStringLiteral("CTI stand-in"))) << "no CTI server in a SIP demo";
    EXPECT_TRUE(ReadAll(demo + QStringLiteral("/app/pbxtype.ini")).contains("pbxtype=0"));
    EXPECT_TRUE(ReadAll(demo + QStringLiteral("/registry.ini")).contains("libq5sip.so"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            QProcess pgrep;
            pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), tmp.path()});
            pgrep.waitForFinished();
            return pgrep.readAllStandardOutput().isEmpty();
        },
        20000))
        << "a baresip or the registrar of the demo outlived it";
}

// Every program of the workstation answers --help with its usage on stdout and 0, and refuses an
// option it does not know with the usage on stderr and 2, doing nothing else (the updater ends no
// client, the stand-ins listen nowhere). Without a display: the Qt programs refuse once Qt has
// taken its own options (-platform), so they get the offscreen platform for that.
TEST(SystemPrograms, EveryProgramAnswersHelpAndRefusesAnUnknownOption) {
    const char* const programs[] = {"dist/q5",          "dist/upgrade",          "dist/regsvr",
                                    "dist/telvane-cli", "dist/cti-link-console", "sim/cti-sim",
                                    "sim/crm-sim",      "sim/sip-customer",      "sim/sip-registrar"};
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcessEnvironment env = IsolatedEnvironment(tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QRegularExpression usage(QStringLiteral("^usage: "), QRegularExpression::CaseInsensitiveOption |
                                                                   QRegularExpression::MultilineOption);
    for (const char* program : programs) {
        const QString path = kBuild + QLatin1Char('/') + QString::fromLatin1(program);
        if (!QFileInfo::exists(path))
            continue;  // the SIP stand-ins are built only where baresip is
        for (const char* option : {"--help", "--no-such-option"}) {
            SCOPED_TRACE(std::string(program) + " " + option);
            const bool help = std::string_view(option) == "--help";
            QProcess p;
            p.setProcessEnvironment(env);
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(path, {QString::fromLatin1(option)});
            ASSERT_TRUE(p.waitForFinished(30000)) << "still running";
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            const QString err = QString::fromUtf8(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), help ? 0 : 2) << err.toStdString();
            EXPECT_TRUE(usage.match(help ? out : err).hasMatch()) << out.toStdString() << err.toStdString();
            if (!help) {
                EXPECT_TRUE(err.contains(QStringLiteral("no-such-option"), Qt::CaseInsensitive))
                    << err.toStdString();
            }
        }
    }
}

// Every script a newcomer finds in scripts/ answers --help with what it does and how it is called,
// and does nothing else: scripts/test does not start the suite, scripts/fuzz builds nothing,
// scripts/install installs nowhere.
TEST(SystemPrograms, EveryScriptAnswersHelpAndDoesNothingElse) {
    const char* const scripts[] = {"check-format", "check-layers", "check-package", "demo", "demo-headless",
                                   "fuzz",         "install",      "setup",         "test", "uninstall"};
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        QProcess p;
        p.setProcessEnvironment(IsolatedEnvironment(tmp.path()));
        p.setWorkingDirectory(tmp.path());
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(kSource + QStringLiteral("/scripts/") + QString::fromLatin1(script),
                {QStringLiteral("--help")});
        const bool finished = p.waitForFinished(10000);
        if (!finished) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(finished) << "still running after 10 s";
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_GE(out.count(QLatin1Char('\n')), 2) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromLatin1(script))) << "how it is called\n" << out.toStdString();
    }
}

struct InstallCase {
    const char* name;
    const char* prefix;  // below the test's temp folder
};

void PrintTo(const InstallCase& c, std::ostream* os) {
    *os << c.prefix;
}

class SystemInstall : public ::testing::TestWithParam<InstallCase> {};

TEST_P(SystemInstall, LaysOutRegistersAddsTheMenuEntryAndUninstallUndoesIt) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QProcessEnvironment env = IsolatedEnvironment(tmp.path());
    const QString prefix = tmp.filePath(QString::fromUtf8(GetParam().prefix));
    const QString registry = env.value(QStringLiteral("Q5_REGISTRY"));
    const QString entry =
        env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/applications/q5.desktop");

    RunResult r = RunProgram(kSource + QStringLiteral("/scripts/install"), {prefix, kBuild}, env);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.output.toStdString();

    QStringList programs = {QStringLiteral("q5"), QStringLiteral("upgrade"), QStringLiteral("regsvr"),
                            QStringLiteral("libtelvane.so"), QStringLiteral("libq5com.so")};
    const bool sip = QFileInfo::exists(kBuild + QStringLiteral("/dist/libq5sip.so"));
    if (sip)
        programs << QStringLiteral("libq5sip.so");
    for (const QString& p : programs) {
        QFileInfo f(prefix + QLatin1Char('/') + p);
        EXPECT_TRUE(f.exists() && f.isExecutable()) << p.toStdString();
        EXPECT_EQ(ReadAll(f.filePath()), ReadAll(kBuild + QStringLiteral("/dist/") + p)) << p.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/q5.svg")));

    // The control is registered at the installed module, not at the build's.
    const QByteArray reg = ReadAll(registry);
    EXPECT_TRUE(reg.contains(kControlClass)) << reg.toStdString();
    EXPECT_TRUE(reg.contains(("InprocServer32=" + prefix + "/libtelvane.so").toUtf8())) << reg.toStdString();
    EXPECT_FALSE(reg.contains(kBuild.toUtf8())) << reg.toStdString();
    // The SIP back-end too, where it was built: pbxtype 0 finds it without a regsvr by hand.
    if (sip) {
        EXPECT_TRUE(reg.contains(kSipClass)) << reg.toStdString();
        EXPECT_TRUE(reg.contains(("InprocServer32=" + prefix + "/libq5sip.so").toUtf8()))
            << reg.toStdString();
    }

    const QString desktop = QString::fromUtf8(ReadAll(entry));
    EXPECT_TRUE(desktop.startsWith(QStringLiteral("[Desktop Entry]\n"))) << desktop.toStdString();
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nExec=\"") + prefix + QStringLiteral("/q5\"\n")))
        << desktop.toStdString();
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nIcon=") + prefix + QStringLiteral("/q5.svg\n")));
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nPath=") + prefix + QStringLiteral("\n")));

    // The installed q5 takes the installed component layer, and no installed file searches the
    // build folder for libraries.
    const RunResult ldd = RunProgram(QStringLiteral("ldd"), {prefix + QStringLiteral("/q5")}, env);
    EXPECT_TRUE(ldd.output.contains(prefix + QStringLiteral("/libq5com.so"))) << ldd.output.toStdString();
    for (const QString& p : programs) {
        const RunResult dynamic =
            RunProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), prefix + QLatin1Char('/') + p}, env);
        EXPECT_FALSE(dynamic.output.contains(kBuild)) << p.toStdString() << "\n"
                                                      << dynamic.output.toStdString();
    }

    // Settings an administrator wrote after the install survive the uninstall.
    {
        QFile ini(prefix + QStringLiteral("/config.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("Ip:127.0.0.1\r\n");
    }
    r = RunProgram(kSource + QStringLiteral("/scripts/uninstall"), {prefix}, env);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.output.toStdString();
    for (const QString& p :
         programs + QStringList{QStringLiteral("q5.svg"), QStringLiteral(".q5-install-manifest")})
        EXPECT_FALSE(QFileInfo::exists(prefix + QLatin1Char('/') + p)) << p.toStdString();
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/config.ini")));
    EXPECT_FALSE(ReadAll(registry).contains(kControlClass));
    EXPECT_FALSE(ReadAll(registry).contains(kSipClass));
    EXPECT_FALSE(QFileInfo::exists(entry));

    // A second uninstall finds nothing to undo and says so.
    r = RunProgram(kSource + QStringLiteral("/scripts/uninstall"), {prefix}, env);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("no q5 install"))) << r.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(System, SystemInstall,
                         ::testing::Values(InstallCase{"Plain", "opt/q5"},
                                           InstallCase{"WithBlanks", "my apps/坐席 q5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemInstallRefusal, PrefixThatTheMenuEntryCannotQuoteIsRefusedBeforeAnythingIsWritten) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QProcessEnvironment env = IsolatedEnvironment(tmp.path());
    const QString prefix = tmp.filePath(QStringLiteral("a$b"));
    const RunResult r = RunProgram(kSource + QStringLiteral("/scripts/install"), {prefix, kBuild}, env);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("may not contain"))) << r.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(prefix));
    EXPECT_FALSE(QFileInfo::exists(env.value(QStringLiteral("Q5_REGISTRY"))));
}

}  // namespace
}  // namespace q5::system_test
