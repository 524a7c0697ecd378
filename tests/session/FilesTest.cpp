#include <QFile>

#include "SessionFixture.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/workspace/frmMain.h"

using namespace q5;
using namespace q5test;

class FilesTest : public SessionTest {
  protected:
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
    const QByteArray head = "Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:";
    const QByteArray tail = "\r\nserverIP:crm.example.com\r\nserverPort:80\r\nprotocol:http\r\n";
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
    StartCrm();
    crm->AddAccount({"kf张三", "Secret123", "ok"});
    Write(QStringLiteral("config.ini"),
          "Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:kf\xd5\xc5\xc8\xfd\r\nserverIP:127.0.0.1\r\n"
          "serverPort:" +
              QByteArray::number(crm->port()) + "\r\nprotocol:http\r\n");
    auto login = OpenLogin();
    EXPECT_EQ(login->txtaccount->text(), QStringLiteral("kf张三"));
    login->txtuserpwd->setText(QStringLiteral("Secret123"));
    login->txtcode->setText(login->lblcode->text());
    login->Piclogin->click();
    EXPECT_EQ(login->lbmsg->text(), QStringLiteral("登录成功。正在跳转..."));
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(crm->RequestsTo("/system/login_server.php").size(), 1u);
    EXPECT_EQ(crm->RequestsTo("/system/login_server.php").front().Param("account"), "kf张三");
    EXPECT_TRUE(
        ReadFile(QStringLiteral("config.ini")).contains(QStringLiteral("account:kf张三\r\n").toUtf8()));
}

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
    ASSERT_TRUE(WriteConfigFile(
        File(QStringLiteral("config.ini")),
        {QStringLiteral(" 127.0.0.1"), QStringLiteral("5003 "), QStringLiteral("8001"),
         QStringLiteral("坐席"), QStringLiteral("crm"), QStringLiteral("80"), QStringLiteral("https")}));
    EXPECT_EQ(ReadFile(QStringLiteral("config.ini")),
              QString::fromUtf8("Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:坐席\r\nserverIP:crm\r\n"
                                "serverPort:80\r\nprotocol:https\r\n")
                  .toUtf8());
    ASSERT_TRUE(ReadConfigIni(File(QStringLiteral("config.ini"))));
    EXPECT_EQ(session().gsAccount, QStringLiteral("坐席"));
    // A folder in the file's place cannot be replaced: the write reports it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.ini")));
    EXPECT_FALSE(WriteConfigFile(File(QStringLiteral("blocked.ini")), {}));
}

TEST_F(FilesTest, SettingsFileOverridesTheBuildDefaultsAndRefusesBadKeys) {
    Write(QStringLiteral("q5.ini"),
          "[q5]\nRequestKey=Abc123\nTelKey=toolongkey\nMakerSiteUrl=https://maker.example/"
          "\nHttpTimeoutMs=2500\n"
          "CaFile=/tmp/ca.pem\nLockMinuteSeconds=1\n");
    QString warning;
    const ClientSettings s = LoadClientSettings(File(QStringLiteral("q5.ini")), &warning);
    EXPECT_EQ(s.requestKey, QStringLiteral("Abc123"));
    EXPECT_EQ(s.telKey, DefaultClientSettings().telKey);
    EXPECT_TRUE(warning.contains(QStringLiteral("TelKey")));
    EXPECT_EQ(s.makerSiteUrl, QStringLiteral("https://maker.example/"));
    EXPECT_EQ(s.httpTimeoutMs, 2500);
    EXPECT_EQ(s.caFile, QStringLiteral("/tmp/ca.pem"));
    EXPECT_EQ(s.lockMinuteSeconds, 1);
    const ClientSettings none = LoadClientSettings(File(QStringLiteral("absent.ini")));
    EXPECT_EQ(none.requestKey, DefaultClientSettings().requestKey);
    EXPECT_EQ(none.httpTimeoutMs, 15000);
    EXPECT_EQ(none.requestKey.size(), 6);
    EXPECT_EQ(none.telKey.size(), 6);
}

// A number of q5.ini that is not a positive whole number is refused, named in the warning, and the
// default stays.
TEST_F(FilesTest, SettingsFileRefusesNumbersThatAreNotPositive) {
    for (const char* value : {"0", "-5", "abc", "", "1.5"}) {
        SCOPED_TRACE(value);
        Write(QStringLiteral("q5.ini"),
              QByteArray("[q5]\nHttpTimeoutMs=") + value + "\nLockMinuteSeconds=" + value + "\n");
        QString warning;
        const ClientSettings s = LoadClientSettings(File(QStringLiteral("q5.ini")), &warning);
        EXPECT_EQ(s.httpTimeoutMs, 15000);
        EXPECT_EQ(s.lockMinuteSeconds, 60);
        EXPECT_TRUE(
            warning.contains(QStringLiteral("HttpTimeoutMs must be a positive number of milliseconds")))
            << warning.toStdString();
        EXPECT_TRUE(
            warning.contains(QStringLiteral("LockMinuteSeconds must be a positive number of seconds")))
            << warning.toStdString();
    }
}

TEST_F(FilesTest, MainWindowReadsTheLockPeriodFromLockIni) {
    struct Case {
        QByteArray text;
        short lockInt;
    } cases[] = {{"20\r\n", 20}, {"60", 60}, {"abc\r\n", 0}, {"", 0}, {"-5\r\n", 0}};
    for (const Case& c : cases) {
        Write(QStringLiteral("lock.ini"), c.text);
        auto* main = new frmMain;
        EXPECT_EQ(main->lockInt, c.lockInt) << c.text.constData();
        EXPECT_EQ(session().gsBaseUrl, QStringLiteral("about:blank"));
        delete main;
    }
    QFile::remove(File(QStringLiteral("lock.ini")));
    auto* main = new frmMain;
    EXPECT_EQ(main->lockInt, 0);
    delete main;
}
