/*
 * Checks how the client reads, combines and writes its settings files, and what the login makes of
 * them. Every config.ini line is taken by its position, with the agent's file laid over the
 * administrator's, while q5.ini is read by section and key and answers bad values with a default
 * and a warning. Readers put the result into the shared session record or return it as
 * ClientSettings, so tests that read several times reset the record in between. A new start of the
 * client is played by deleting the main window, clearing the record and opening the login again.
 * The last test holds the README, the shipped q5.ini and the built-in defaults against each other.
 */
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QRegularExpression>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "SessionFixture.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/workspace/Shortcuts.h"
#include "client/workspace/frmMain.h"
#include "tests/support/ShippedSettings.h"

using namespace q5;
using namespace q5test;

// Adds a way to put exact bytes into the test's folder. Line ends and code pages matter in these
// files, so nothing may be converted on the way.
class FilesTest : public SessionTest {
  protected:
    // Replaces a file of the same name. The folder must exist already, and the file is closed when
    // the function returns, so a reader called next sees all of it.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(FilesTest, ConfigIniIsReadByPositionWithTheProtocolRule) {
    struct Case {
        const char* name;
        QByteArray text;
        QStringList fields;  // ip, port, extension, account, server, server port, protocol
    } cases[] = {
        {"seven lines",
         "Ip:10.0.0.5\r\nPort:5003\r\nfenji:8001\r\naccount:Agent01\r\nserverIP:crm.example."
         "com\r\nserverPort:8080\r\n"
         "protocol:https\r\n",
         {"10.0.0.5", "5003", "8001", "Agent01", "crm.example.com", "8080", "https"}},
        {"lines out of order fill by position",
         "Port:5003\r\nIp:10.0.0.5\r\nfenji:8001\r\naccount:a\r\nserverIP:s\r\nserverPort:1\r\nprotocol:"
         "http\r\n",
         {"t:5003", ".0.0.5", "8001", "a", "s", "1", "http"}},
        {"capital HTTPS reads as http",
         "Ip:a\r\nPort:b\r\nfenji:c\r\naccount:d\r\nserverIP:e\r\nserverPort:f\r\nprotocol:HTTPS",
         {"a", "b", "c", "d", "e", "f", "http"}},
        {"ftp reads as http",
         "Ip:a\r\nPort:b\r\nfenji:c\r\naccount:d\r\nserverIP:e\r\nserverPort:f\r\nprotocol:ftp\r\n",
         {"a", "b", "c", "d", "e", "f", "http"}},
        {"six lines",
         "Ip:a\r\nPort:b\r\nfenji:c\r\naccount:d\r\nserverIP:e\r\nserverPort:f\r\n",
         {"a", "b", "c", "d", "e", "f", "http"}},
        {"two lines", "Ip:a\r\nPort:b", {"a", "b", "", "", "", "", "http"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases read into the same record, so a value left by the case before could hide a
        // line that was not read.
        session() = SessionRecord{};
        Write(QStringLiteral("config.ini"), c.text);
        ASSERT_TRUE(ReadConfigIni(File(QStringLiteral("config.ini"))));
        const SessionRecord& s = session();
        EXPECT_EQ((QStringList{s.gsCtiIp, s.gsCtiPort, s.gsExtension, s.gsAccount, s.gsServerIp,
                               s.gsServerPort, s.gsProtocol}),
                  c.fields);
    }
}

// A config.ini carried over from an older workstation is in its ANSI code page (GBK unless
// pbxtype.ini names another); a file that is valid UTF-8 stays UTF-8.
TEST_F(FilesTest, ConfigIniThatIsNotUtf8IsReadInTheWorkstationsCodePage) {
    // Only the account's bytes change between the cases. The lines after it are checked as well,
    // since a wrongly read character must not swallow the line end behind it.
    const QByteArray head = "Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:";
    const QByteArray tail = "\r\nserverIP:crm.example.com\r\nserverPort:80\r\nprotocol:http\r\n";
    // The name of the code page is taken with or without quotes, and its section and key in any
    // case. A byte that fits no character becomes the replacement character U+FFFD, and the rest
    // of the file is still read.
    struct Case {
        const char* name;
        QByteArray account;    // bytes of the account line's value
        QByteArray pbxType;    // pbxtype.ini, or empty for none
        const char* expected;  // UTF-8
    } cases[] = {
        {"GBK, no pbxtype.ini", "kf\xd5\xc5\xc8\xfd", "", "kf张三"},
        {"GBK by pbxtype.ini", "kf\xd5\xc5\xc8\xfd", "[system]\r\npbxtype=2\r\ncodepage=GBK\r\n", "kf张三"},
        {"BIG5 by pbxtype.ini", "kf\xb1\x69\xa4\x54", "[system]\r\ncodepage=BIG5\r\n", "kf張三"},
        {"quoted, any case", "kf\xb1\x69\xa4\x54", "[System]\r\nCodePage=\"BIG5\"\r\n", "kf張三"},
        {"unknown code page reads GBK", "kf\xd5\xc5\xc8\xfd", "[system]\r\ncodepage=NO-SUCH\r\n", "kf张三"},
        {"valid UTF-8 stays UTF-8", "kf\xe5\xbc\xa0\xe4\xb8\x89", "[system]\r\ncodepage=BIG5\r\n", "kf张三"},
        {"a byte GBK cannot read", "kf\xd5\xc5\xff", "", "kf张\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session() = SessionRecord{};
        // The file of the case before would otherwise choose the code page for a case that is
        // meant to have none.
        QFile::remove(File(QStringLiteral("pbxtype.ini")));
        if (!c.pbxType.isEmpty())
            Write(QStringLiteral("pbxtype.ini"), c.pbxType);
        Write(QStringLiteral("config.ini"), head + c.account + tail);
        ASSERT_TRUE(ReadConfigIni(File(QStringLiteral("config.ini"))));
        EXPECT_EQ(session().gsAccount, QString::fromUtf8(c.expected));
        EXPECT_EQ(session().gsServerIp, QStringLiteral("crm.example.com"));
        EXPECT_EQ(session().gsProtocol, QStringLiteral("http"));
    }
}

// The carried-over account signs in as it stands, and the rewritten file is UTF-8.
TEST_F(FilesTest, AnOlderWorkstationsGbkAccountSignsIn) {
    // Follows one account through the whole path: GBK bytes in the file, text in the dialog, the
    // request to the CRM, and UTF-8 in the file written after the login.
    StartCrm();
    crm->AddAccount({"kf张三", "Secret123", "ok"});
    Write(QStringLiteral("config.ini"),
          "Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:kf\xd5\xc5\xc8\xfd\r\nserverIP:127.0.0.1\r\n"
          "serverPort:" +
              QByteArray::number(crm->port()) + "\r\nprotocol:http\r\n");
    auto login = OpenLogin();
    EXPECT_EQ(login->txtaccount->text(), QStringLiteral("kf张三"));
    login->txtuserpwd->setText(QStringLiteral("Secret123"));
    // The dialog shows a code that has to be typed back, so the test copies it from the label.
    login->txtcode->setText(login->lblcode->text());
    login->Piclogin->click();
    EXPECT_EQ(login->lbmsg->text(), QStringLiteral("登录成功。正在跳转..."));
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(crm->RequestsTo("/system/login_server.php").size(), 1u);
    // The server compares in UTF-8, so this also shows that the name was converted and not passed
    // on as the file's bytes.
    EXPECT_EQ(crm->RequestsTo("/system/login_server.php").front().Param("account"), "kf张三");
    EXPECT_TRUE(
        ReadFile(QStringLiteral("config.ini")).contains(QStringLiteral("account:kf张三\r\n").toUtf8()));
}

// With no file the record stays empty, even the protocol that a short file would set to http. The
// values on the screen are the dialog's own, and filling them in does not count as a change by the
// user.
TEST_F(FilesTest, MissingConfigIniLeavesEverythingEmptyAndTheDialogShowsDefaults) {
    EXPECT_FALSE(ReadConfigIni(File(QStringLiteral("config.ini"))));
    EXPECT_TRUE(session().gsProtocol.isEmpty());
    auto login = OpenLogin();
    EXPECT_EQ(login->Combo1->currentText(), QStringLiteral("http"));
    EXPECT_EQ(login->txtip->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(login->txtport->text(), QStringLiteral("5003"));
    EXPECT_EQ(login->txtfenji->text(), QStringLiteral("1234"));
    EXPECT_FALSE(login->isChanged);
}

TEST_F(FilesTest, ConfigIniIsWrittenWholeWithTrimmedValuesAndCrLf) {
    // The values go in the order of the file's lines: CTI address and port, extension, account,
    // server, server port, protocol. Spaces around a value are dropped before it is written.
    ASSERT_TRUE(WriteConfigFile(File(QStringLiteral("config.ini")),
                                {" 127.0.0.1", "5003 ", "8001", "坐席", "crm", "80", "https"}));
    EXPECT_EQ(ReadFile(QStringLiteral("config.ini")),
              QString::fromUtf8("Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:坐席\r\nserverIP:crm\r\n"
                                "serverPort:80\r\nprotocol:https\r\n")
                  .toUtf8());
    // Reading the file back shows that writer and reader agree on the line order and on UTF-8.
    ASSERT_TRUE(ReadConfigIni(File(QStringLiteral("config.ini"))));
    EXPECT_EQ(session().gsAccount, QStringLiteral("坐席"));
    // A folder in the file's place cannot be replaced: the write reports it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.ini")));
    EXPECT_FALSE(WriteConfigFile(File(QStringLiteral("blocked.ini")), {}));
}

// One bad value costs only itself. The TelKey of ten characters is refused and named in the
// warning, its default stays, and the keys before and after it are still taken.
TEST_F(FilesTest, SettingsFileOverridesTheBuildDefaultsAndRefusesBadKeys) {
    Write(QStringLiteral("q5.ini"),
          "[q5]\nRequestKey=Abc123\nTelKey=toolongkey\nMakerSiteUrl=https://maker.example/"
          "\nHttpTimeoutMs=2500\n"
          "CaFile=/tmp/ca.pem\nLockMinuteSeconds=1\nSwitchAnswerMs=800\n");
    QString warning;
    const ClientSettings s = LoadClientSettings(File(QStringLiteral("q5.ini")), &warning);
    EXPECT_EQ(s.requestKey, QStringLiteral("Abc123"));
    EXPECT_EQ(s.telKey, DefaultClientSettings().telKey);
    EXPECT_TRUE(warning.contains(QStringLiteral("TelKey")));
    EXPECT_EQ(s.makerSiteUrl, QStringLiteral("https://maker.example/"));
    EXPECT_EQ(s.httpTimeoutMs, 2500);
    EXPECT_EQ(s.caFile, QStringLiteral("/tmp/ca.pem"));
    EXPECT_EQ(s.lockMinuteSeconds, 1);
    EXPECT_EQ(s.switchAnswerMs, 800);
    // A file that does not exist gives the defaults and needs no warning argument. The default
    // keys have six characters, the length that a key from the file must have as well.
    const ClientSettings none = LoadClientSettings(File(QStringLiteral("absent.ini")));
    EXPECT_EQ(none.requestKey, DefaultClientSettings().requestKey);
    EXPECT_EQ(none.httpTimeoutMs, 15000);
    EXPECT_EQ(none.switchAnswerMs, 5000);
    EXPECT_EQ(none.requestKey.size(), 6);
    EXPECT_EQ(none.telKey.size(), 6);
}

// A number of q5.ini that is not a positive whole number is refused, named in the warning, and the
// default stays.
TEST_F(FilesTest, SettingsFileRefusesNumbersThatAreNotPositive) {
    for (const char* value : {"0", "-5", "abc", "", "1.5"}) {
        SCOPED_TRACE(value);
        // All three numbers are bad at once, so the checks below also show that a later refusal
        // does not replace the warning of an earlier one.
        Write(QStringLiteral("q5.ini"), QByteArray("[q5]\nHttpTimeoutMs=") + value + "\nLockMinuteSeconds=" +
                                            value + "\nSwitchAnswerMs=" + value + "\n");
        QString warning;
        // Not even the empty value counts as zero: each of the five texts leaves the defaults of
        // 15000, 60 and 5000.
        const ClientSettings s = LoadClientSettings(File(QStringLiteral("q5.ini")), &warning);
        EXPECT_EQ(s.httpTimeoutMs, 15000);
        EXPECT_EQ(s.lockMinuteSeconds, 60);
        EXPECT_EQ(s.switchAnswerMs, 5000);
        EXPECT_TRUE(
            warning.contains(QStringLiteral("HttpTimeoutMs must be a positive number of milliseconds")))
            << warning.toStdString();
        EXPECT_TRUE(
            warning.contains(QStringLiteral("LockMinuteSeconds must be a positive number of seconds")))
            << warning.toStdString();
        EXPECT_TRUE(
            warning.contains(QStringLiteral("SwitchAnswerMs must be a positive number of milliseconds")))
            << warning.toStdString();
    }
}

// The period is read while the window is being built. Text that is no number, an empty file, a
// negative number and a missing file all give 0, and the line end after the number is optional.
TEST_F(FilesTest, MainWindowReadsTheLockPeriodFromLockIni) {
    struct Case {
        QByteArray text;
        short lockInt;
    } cases[] = {{"20\r\n", 20}, {"60", 60}, {"abc\r\n", 0}, {"", 0}, {"-5\r\n", 0}};
    for (const Case& c : cases) {
        Write(QStringLiteral("lock.ini"), c.text);
        // Each window is deleted before the next file is written, so every case starts with a new
        // one that reads the file afresh.
        auto* main = new frmMain;
        EXPECT_EQ(main->lockInt, c.lockInt) << c.text.constData();
        // Nobody has signed in here, so the base address is still the blank page.
        EXPECT_EQ(session().gsBaseUrl, QStringLiteral("about:blank"));
        delete main;
    }
    QFile::remove(File(QStringLiteral("lock.ini")));
    auto* main = new frmMain;
    EXPECT_EQ(main->lockInt, 0);
    delete main;
}

// config.ini in layers, the lowest first: each line is the last layer's that gives it a value, and
// the protocol rule applies to the outcome.
TEST_F(FilesTest, ConfigIniLayersGiveEachLineFromTheLastLayerThatSetsIt) {
    // The extension and account are empty on purpose: a name without a value gives nothing, so
    // those two can only come from the agent's file.
    const QByteArray administrators =
        "Ip:10.0.0.5\r\nPort:5003\r\nfenji:\r\naccount:\r\nserverIP:crm.example.com\r\nserverPort:8443\r\n"
        "protocol:https\r\n";
    // The layers are joined line by line, not file by file. The agent's "ftp" first wins over the
    // administrator's https and only then reads as http, which is what applying the rule to the
    // outcome means. A file of three lines leaves the other four to the layer below.
    struct Case {
        const char* name;
        QByteArray below;  // empty: no file
        QByteArray agents;
        QStringList fields;  // ip, port, extension, account, server, server port, protocol
    } cases[] = {
        {"the agent's own lines",
         administrators,
         "Ip:\r\nPort:\r\nfenji:8001\r\naccount:agent01\r\nserverIP:\r\nserverPort:\r\nprotocol:\r\n",
         {"10.0.0.5", "5003", "8001", "agent01", "crm.example.com", "8443", "https"}},
        {"a server the agent chose",
         administrators,
         "Ip:\r\nPort:\r\nfenji:8001\r\naccount:agent01\r\nserverIP:10.9.9.9\r\nserverPort:80\r\nprotocol:"
         "http\r\n",
         {"10.0.0.5", "5003", "8001", "agent01", "10.9.9.9", "80", "http"}},
        {"an older workstation's whole file",
         administrators,
         "Ip:1.1.1.1\r\nPort:1\r\nfenji:2\r\naccount:a\r\nserverIP:s\r\nserverPort:3\r\nprotocol:ftp\r\n",
         {"1.1.1.1", "1", "2", "a", "s", "3", "http"}},
        {"a short file of the agent's",
         administrators,
         "Ip:\r\nPort:\r\nfenji:8001\r\n",
         {"10.0.0.5", "5003", "8001", "", "crm.example.com", "8443", "https"}},
        {"the agent's alone",
         "",
         "Ip:a\r\nPort:b\r\nfenji:c\r\naccount:d\r\n",
         {"a", "b", "c", "d", "", "", "http"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a lower layer must not find the one the case before it wrote.
        QFile::remove(File(QStringLiteral("below.ini")));
        if (!c.below.isEmpty())
            Write(QStringLiteral("below.ini"), c.below);
        Write(QStringLiteral("config.ini"), c.agents);
        session() = SessionRecord{};
        // The order of the list decides: a later file wins wherever it gives a value.
        ASSERT_TRUE(ReadConfigIni(
            QStringList{File(QStringLiteral("below.ini")), File(QStringLiteral("config.ini"))}));
        const SessionRecord& s = session();
        EXPECT_EQ((QStringList{s.gsCtiIp, s.gsCtiPort, s.gsExtension, s.gsAccount, s.gsServerIp,
                               s.gsServerPort, s.gsProtocol}),
                  c.fields);
    }
    // Only the administrator's: read as it is. Neither: nothing read.
    Write(QStringLiteral("below.ini"), administrators);
    // One file out of the two is enough for the read to succeed. It reports failure only when none
    // of them is there.
    QFile::remove(File(QStringLiteral("config.ini")));
    ASSERT_TRUE(
        ReadConfigIni(QStringList{File(QStringLiteral("below.ini")), File(QStringLiteral("config.ini"))}));
    EXPECT_EQ(session().gsServerIp, QStringLiteral("crm.example.com"));
    EXPECT_FALSE(
        ReadConfigIni(QStringList{File(QStringLiteral("none.ini")), File(QStringLiteral("config.ini"))}));
}

// What the login saves into the agent's layer: the extension and account as typed, every other line
// only where the agent typed something else than the layers below give, so that those follow the
// administrator; with nothing below (a portable folder) all seven lines as typed.
TEST_F(FilesTest, TheLoginSavesTheAgentsOwnLinesOverTheLayersBelow) {
    // The space after the address is part of the test. It is trimmed before the comparison, so the
    // line still counts as equal to the administrator's and is not saved.
    const base::ConfigFields typed{"10.0.0.5 ",       "5003", "8001", "Agent01",
                                   "crm.example.com", "8443", "https"};
    // An empty text in the expected lines means that the line is left to the layer below.
    // Extension and account are saved even when the administrator gives the same ones. With a CRM
    // port of 80 below and 8443 typed, the port is the only server line saved, so a later change
    // of the address by the administrator still gets through.
    struct Case {
        const char* name;
        base::ConfigFields below;
        std::vector<std::string> own;
    } cases[] = {
        {"the administrator's servers",
         {"10.0.0.5", "5003", "", "", "crm.example.com", "8443", "https"},
         {"", "", "8001", "Agent01", "", "", ""}},
        {"an extension and account the administrator gives too",
         {"10.0.0.5", "5003", "8001", "Agent01", "crm.example.com", "8443", "https"},
         {"", "", "8001", "Agent01", "", "", ""}},
        {"a CRM port of the agent's own",
         {"10.0.0.5", "5003", "", "", "crm.example.com", "80", "https"},
         {"", "", "8001", "Agent01", "", "8443", ""}},
        {"https over the administrator's http",
         {"10.0.0.5", "5003", "", "", "crm.example.com", "8443", "http"},
         {"", "", "8001", "Agent01", "", "", "https"}},
        {"nothing below", {}, {"10.0.0.5", "5003", "8001", "Agent01", "crm.example.com", "8443", "https"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const base::ConfigFields own = base::OwnConfigLines(typed, c.below);
        EXPECT_EQ((std::vector<std::string>{own.ctiIp, own.ctiPort, own.extension, own.account, own.serverIp,
                                            own.serverPort, own.protocol}),
                  c.own);
    }
}

// q5.ini has one reader for every section: names in any case, a value as it stands after the '='.
TEST_F(FilesTest, SettingsFileValuesStandAsWrittenWhateverTheCaseOfTheirNames) {
    // Only the spaces around a value are dropped. A comma does not split it into a list, a
    // semicolon inside it does not begin a comment, and quotes stay part of it, unlike the quoted
    // code page in pbxtype.ini.
    Write(QStringLiteral("q5.ini"),
          "[Q5]\r\nMakerName=Acme, Inc.\r\nhttptimeoutms=3000\r\nMAKERTEL= \"400-800-1234\" \r\n"
          "makersiteurl=https://maker.example/?a=1;b=2\r\n[shortcuts]\r\ndial=Ctrl+,\r\n");
    QString warning;
    const ClientSettings s = LoadClientSettings(File(QStringLiteral("q5.ini")), &warning);
    EXPECT_EQ(s.makerName, QStringLiteral("Acme, Inc."));
    EXPECT_EQ(s.httpTimeoutMs, 3000);
    EXPECT_EQ(s.makerTel, QStringLiteral("\"400-800-1234\""));
    EXPECT_EQ(s.makerSiteUrl, QStringLiteral("https://maker.example/?a=1;b=2"));
    // The shortcut's value ends in a comma, which has to survive for the key to be the right one.
    EXPECT_EQ(s.shortcuts.value(QStringLiteral("dial")), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
}

// The packaged layout: the administrator's folder (named by the marker beside the programs) below
// the agent's XDG folder.
class PackagedFilesTest : public FilesTest {
  protected:
    // Builds the two folders that the packaged client looks at. The marker file holds the path of
    // the administrator's folder with a line end after it, and the variable moves the agent's
    // folder below the test's own, so the real one of whoever runs the tests is not touched.
    void SetUp() override {
        FilesTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(Administrators()));
        Write(QStringLiteral("packaged-layout"), (Administrators() + QLatin1Char('\n')).toUtf8());
        qputenv("XDG_CONFIG_HOME", File(QStringLiteral("home/config")).toUtf8());
    }
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run next.
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        FilesTest::TearDown();
    }
    QString Administrators() const { return File(QStringLiteral("etc/q5")); }
    // An empty name gives the folder itself, which is how a test creates it. SetUp makes only the
    // administrator's folder.
    QString Agents(const QString& name) const { return File(QStringLiteral("home/config/q5/")) + name; }
    void WriteAdministrators(const char* name, const QByteArray& text) {
        Write(QStringLiteral("etc/q5/") + QLatin1String(name), text);
    }
    // Gives an extension but leaves the account empty, so an account seen in the dialog comes from
    // the agent's own file. Writing again with another port is how a test moves the CRM.
    void WriteAdministratorsConfig(int crmPort) {
        WriteAdministrators("config.ini",
                            "Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:\r\nserverIP:127.0.0.1\r\n"
                            "serverPort:" +
                                QByteArray::number(crmPort) + "\r\nprotocol:http\r\n");
    }
    // A file that cannot be opened reads as empty, so comparing with a known text also fails when
    // the file is not there.
    static QByteArray ReadPath(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Two starts of the client with a move of the CRM between them. The first login saves the agent's
// extension and account without the server lines, and that is why the second start shows the new
// port.
TEST_F(PackagedFilesTest, AnAdministratorsMoveReachesAnAgentWhoHasSignedIn) {
    StartCrm();
    WriteAdministratorsConfig(crm->port());
    {
        auto login = OpenLogin();
        EXPECT_EQ(login->txtserverPort->text(), QString::number(crm->port()));
        Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
        EXPECT_EQ(login->lbmsg->text(), QStringLiteral("登录成功。正在跳转..."));
    }
    // The agent's file holds the extension and account; every other line is left to the administrator.
    EXPECT_EQ(ReadPath(Agents(QStringLiteral("config.ini"))),
              "Ip:\r\nPort:\r\nfenji:8001\r\naccount:agent01\r\nserverIP:\r\nserverPort:\r\nprotocol:\r\n");

    // The administrator moves the CRM; at the next start the agent reads the new place and their own
    // account.
    delete frmMain::instance();
    // A second server with a port of its own takes the part of the new place. The fixture does not
    // know it, so the test stops it itself.
    crm::CrmServer moved;
    ASSERT_TRUE(moved.Start(0));
    WriteAdministratorsConfig(moved.port());
    // A new start begins with an empty record. Without this, values of the first login could pass
    // for values read from the files.
    session() = SessionRecord{};
    auto login = OpenLogin();
    EXPECT_EQ(login->txtserverPort->text(), QString::number(moved.port()));
    EXPECT_EQ(login->txtaccount->text(), QStringLiteral("agent01"));
    EXPECT_EQ(ReadPath(Administrators() + QStringLiteral("/config.ini")).count("serverPort:"), 1)
        << "the administrator's file is only read";
    moved.Stop();
}

// An agent's folder as a version before the layers left it: the first sign-in saved all seven boxes,
// the administrator's servers with the account typed. After the administrator moves the CRM, the
// agent signs in at the new one with their account; the old file is kept aside, once.
TEST_F(PackagedFilesTest, AnOlderVersionsFullCopyGivesWayToTheAdministratorsMove) {
    StartCrm();
    WriteAdministratorsConfig(crm->port());
    // Carries the administrator's server lines as they were before the move. Read as the agent's
    // own choice, they would hold the agent at the old port.
    const QByteArray oldCopy =
        "Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:agent01\r\nserverIP:127.0.0.1\r\n"
        "serverPort:" +
        QByteArray::number(crm->port()) + "\r\nprotocol:http\r\n";
    ASSERT_TRUE(QDir().mkpath(Agents(QString())));
    Write(QStringLiteral("home/config/q5/config.ini"), oldCopy);
    // Readable by everyone on purpose, so that the check further down shows the copy being
    // narrowed to its owner and not merely inheriting that.
    QFile::setPermissions(Agents(QStringLiteral("config.ini")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    crm::CrmServer moved;
    moved.AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_TRUE(moved.Start(0));
    // With the old server gone, the login can succeed only at the new one.
    crm->Stop();
    WriteAdministratorsConfig(moved.port());
    // Set up before the dialog opens, so that a message logged while the files are read is caught.
    q5::test::LogCapture log;
    {
        auto login = OpenLogin();
        EXPECT_EQ(login->txtserverPort->text(), QString::number(moved.port()));
        EXPECT_EQ(login->txtaccount->text(), QStringLiteral("agent01"));
        Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
        EXPECT_EQ(login->lbmsg->text(), QStringLiteral("登录成功。正在跳转..."));
    }
    ASSERT_EQ(moved.RequestsTo("/system/login_server.php").size(), 1u);
    EXPECT_EQ(ReadPath(Agents(QStringLiteral("config.ini"))),
              "Ip:\r\nPort:\r\nfenji:8001\r\naccount:agent01\r\nserverIP:\r\nserverPort:\r\nprotocol:\r\n");
    const QString aside = Agents(QStringLiteral("config.ini.before-layers"));
    EXPECT_EQ(ReadPath(aside), oldCopy);
    // Qt reports the rights of the current user beside those of the owner. The user running the
    // test owns the file, so both pairs are expected.
    EXPECT_EQ(QFile::permissions(aside),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_TRUE(log.Contains(QStringLiteral("config.ini.before-layers")))
        << log.Lines().join('\n').toStdString();

    // Once only: the next start keeps the agent's file and the copy as they are.
    delete frmMain::instance();
    session() = SessionRecord{};
    // The copy gets a text that the client would never write, so a second copying would show at
    // once.
    Write(QStringLiteral("home/config/q5/config.ini.before-layers"), "kept");
    auto login = OpenLogin();
    EXPECT_EQ(login->txtserverPort->text(), QString::number(moved.port()));
    EXPECT_EQ(ReadPath(aside), "kept");
    moved.Stop();
}

// What this version writes is never taken for an old copy, even a server line of the agent's own;
// nor is a portable folder's whole file, which is the only layer there.
TEST_F(PackagedFilesTest, AFileThisVersionWroteStaysAsItIs) {
    // Two CRM servers run here: the administrator's file names one, and the agent types the port
    // of the other. The account is added to the second, where the login goes.
    StartCrm();
    crm::CrmServer own;
    own.AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_TRUE(own.Start(0));
    WriteAdministratorsConfig(crm->port());
    {
        auto login = OpenLogin();
        login->txtserverPort->setText(QString::number(own.port()));
        Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
        EXPECT_EQ(login->lbmsg->text(), QStringLiteral("登录成功。正在跳转..."));
    }
    // Kept byte for byte to compare with after the next start. It holds a server port although the
    // administrator gives one too, since the agent typed a different one.
    const QByteArray written = ReadPath(Agents(QStringLiteral("config.ini")));
    EXPECT_TRUE(written.contains("serverPort:" + QByteArray::number(own.port()) + "\r\n"))
        << written.toStdString();
    // The next start reads the file with the agent's port in it. The dialog must show that port,
    // the bytes must be the same, and no copy may be put aside.
    delete frmMain::instance();
    session() = SessionRecord{};
    auto login = OpenLogin();
    EXPECT_EQ(login->txtserverPort->text(), QString::number(own.port()));
    EXPECT_EQ(ReadPath(Agents(QStringLiteral("config.ini"))), written);
    EXPECT_FALSE(QFile::exists(Agents(QStringLiteral("config.ini.before-layers"))));
    own.Stop();
}

// There is no marker file here, so the folder's config.ini is the only layer. All seven lines
// filled is its normal state, with no administrator's file to give way to.
TEST_F(FilesTest, APortableFoldersWholeConfigIniStaysAsItIs) {
    const QByteArray whole =
        "Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:agent01\r\nserverIP:127.0.0.1\r\nserverPort:"
        "80\r\n"
        "protocol:http\r\n";
    Write(QStringLiteral("config.ini"), whole);
    auto login = OpenLogin();
    EXPECT_EQ(login->txtserverPort->text(), QStringLiteral("80"));
    EXPECT_EQ(ReadFile(QStringLiteral("config.ini")), whole);
    // Looks for any file whose name begins with config.ini and a dot, so a copy would be found
    // whatever its ending.
    EXPECT_EQ(QDir(File(QString())).entryList({QStringLiteral("config.ini.*")}), QStringList());
}

// Keys are joined one by one across the two files, even within a section: Dial comes from the
// administrator and HangUp from the agent, both under [shortcuts]. An agent's file with a single
// key must not push the administrator's out.
TEST_F(PackagedFilesTest, TheAdministratorsQ5IniKeysStandUnderTheAgentsOwn) {
    WriteAdministrators("q5.ini",
                        "[q5]\r\nRequestKey=Adm1n5\r\nMakerName=Site Ltd\r\n[shortcuts]\r\nDial=F9\r\n");
    ASSERT_TRUE(QDir().mkpath(File(QStringLiteral("home/config/q5"))));
    QFile own(Agents(QStringLiteral("q5.ini")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[shortcuts]\r\nHangUp=F10\r\n");
    own.close();
    // Reads both files the way a start of the client does and leaves the result in settings(),
    // where the checks look.
    ReadStartupFiles();
    EXPECT_EQ(settings().requestKey, QStringLiteral("Adm1n5")) << "the agent's q5.ini hid it before";
    EXPECT_EQ(settings().makerName, QStringLiteral("Site Ltd"));
    EXPECT_EQ(settings().shortcuts.value(QStringLiteral("Dial")), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(settings().shortcuts.value(QStringLiteral("HangUp")), QKeySequence(Qt::Key_F10));
}

namespace {

using KeysBySection = std::map<std::string, std::vector<std::string>>;

// Section name -> the keys the README documents for q5.ini: the first column of each table after
// "Section `[name]`", and the keys its paragraph gives a default ("`Name` (default ...").
KeysBySection DocumentedQ5IniKeys() {
    // Without the README the result is empty, which the test notices by the number of sections.
    QFile readme(QStringLiteral(Q5_README));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression section(QStringLiteral("^Section `\\[(\\w+)\\]`"));
    static const QRegularExpression name(QStringLiteral("`(\\w+)`"));
    static const QRegularExpression withDefault(QStringLiteral("`(\\w+)` \\(default"));
    KeysBySection keys;
    std::string current;
    QString paragraph;  // of the current section's header, which may run over several lines
    bool inPart = false;
    // Adds to the section read last, in the order of the text. That order counts: the test
    // compares whole lists, so the shipped file has to name its keys in the README's order.
    const auto take = [&](const QRegularExpression& pattern, const QString& text) {
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            keys[current].push_back(it.next().captured(1).toStdString());
    };
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("#"))) {
            // The part runs from this exact heading to the next line that begins with a hash sign,
            // whatever that heading's level.
            inPart = line == QLatin1String("### q5.ini");
            continue;
        }
        if (!inPart)
            continue;
        if (const auto m = section.match(line); m.hasMatch()) {
            current = m.captured(1).toStdString();
            paragraph = line;
        } else if (!paragraph.isEmpty() && !line.trimmed().isEmpty()) {
            // Lines are joined before the search because a key and its "(default" may stand on two
            // lines, where neither line alone would match.
            paragraph += QLatin1Char(' ') + line;
        } else if (!paragraph.isEmpty()) {
            // The blank line ends the paragraph. It is emptied in the same step as it is read, so
            // its keys are taken once.
            take(withDefault, std::exchange(paragraph, QString()));
        }
        // The text before a row's first bar is field 0 and empty, so field 1 is the first column:
        // "| `Dial` | F9 |" gives Dial. Heading and separator rows have no backtick after the bar
        // and are passed over.
        if (line.startsWith(QLatin1String("| `")))
            take(name, line.section(QLatin1Char('|'), 1, 1));
    }
    return keys;
}

// Section name -> the keys a q5.ini lists commented out (";Name=").
KeysBySection CommentedKeys(const std::string& text) {
    // The name must follow the semicolon at once and run up to the equals sign, so an explanation
    // written as a sentence is not taken for a key.
    static const QRegularExpression key(QStringLiteral("^;(\\w+)="));
    KeysBySection keys;
    std::string current;
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        // For "[sip]" the closing bracket is at 4, so 3 characters from position 1 are taken,
        // "sip".
        if (line.startsWith(QLatin1Char('[')))
            current = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).toStdString();
        else if (const auto m = key.match(line); m.hasMatch())
            keys[current].push_back(m.captured(1).toStdString());
    }
    return keys;
}

}  // namespace

// /etc/q5/q5.ini as the package ships it names every key the README documents, in its section, and
// what it shows for each is the client's default: setting them all changes nothing.
TEST_F(FilesTest, TheShippedQ5IniListsEveryDocumentedKeyWithTheClientsDefault) {
    // Two comparisons in one: first the names of the shipped file against the README, then the
    // values it shows against the defaults, by setting every key and loading the result.
    const KeysBySection documented = DocumentedQ5IniKeys();
    ASSERT_EQ(documented.size(), 4u) << "the README's q5.ini part: [q5], [shortcuts], [sip], [upgrade]";
    EXPECT_EQ(CommentedKeys(q5::test::ShippedQ5Ini()), documented);

    Write(QStringLiteral("q5.ini"), QByteArray::fromStdString(q5::test::ShippedQ5IniWithEveryKeySet()));
    QString warning;
    const ClientSettings s = LoadClientSettings(File(QStringLiteral("q5.ini")), &warning);
    const ClientSettings d = DefaultClientSettings();
    // Compared as lists, so a difference shows the whole row. The refused keys equal the defaults
    // as well, since a refusal keeps the default.
    EXPECT_EQ((QStringList{s.requestKey, s.telKey, s.makerSiteUrl, s.makerName, s.makerTel, s.caFile}),
              (QStringList{d.requestKey, d.telKey, d.makerSiteUrl, d.makerName, d.makerTel, d.caFile}));
    EXPECT_EQ(s.httpTimeoutMs, d.httpTimeoutMs);
    EXPECT_EQ(s.lockMinuteSeconds, d.lockMinuteSeconds);
    // Each command is resolved through the loaded shortcuts, so a key in the file that differs
    // from the built-in one fails under its command's name.
    for (const workspace::ShortcutRow& row : workspace::ShortcutRows())
        EXPECT_EQ(workspace::ShortcutFor(row, s.shortcuts), QKeySequence(QString::fromLatin1(row.defaultKey)))
            << row.command;
    // The keys shared with the CRM are listed without a value: set so, they are refused.
    EXPECT_EQ(warning.split(QLatin1Char('\n')).filter(QStringLiteral("must be 6 printable")).size(), 2)
        << warning.toStdString();
    // One line break means two lines in all, and the check above has accounted for both, so
    // nothing else in the file was refused.
    EXPECT_EQ(warning.count(QLatin1Char('\n')), 1) << warning.toStdString();
}
