#include <QFile>

#include "TestCertificates.h"
#include "tests/support/LogCapture.h"

#include "SessionFixture.h"
#include "client/platform/QtHttpService.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/workspace/frmMain.h"

using namespace q5;
using namespace q5test;

// Certificates made at test time: a CA of the test's own, and server certificates that are good,
// for another host, expired, or self-signed.
constexpr const char* kHost = "127.0.0.01";
constexpr const char* kSan = "DNS:127.0.0.01,IP:127.0.0.1";

class HttpsTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(certs.MakeCa());
    }

    bool MakeServer(const QString& name, const QString& san) { return certs.MakeServer(name, san); }
    bool MakeExpired(const QString& name, const QString& san) { return certs.MakeExpired(name, san); }
    bool MakeSelfSigned(const QString& name, const QString& san) { return certs.MakeSelfSigned(name, san); }

    q5::test::TestCertificates certs{dir.path()};

    void StartHttps(const QString& name) {
        crm::CrmOptions o;
        o.https = true;
        o.certFile = File(name + QStringLiteral(".pem")).toStdString();
        o.keyFile = File(name + QStringLiteral(".key")).toStdString();
        StartCrm(o);
        // https to a dotted IPv4 address is refused by the settings check, and no dotted name resolves
        // to loopback here: "127.0.0.01" passes as a domain name and the resolver reads it as 127.0.0.1.
        WriteConfig(QStringLiteral("https"), QString::fromLatin1(kHost));
    }
    QString LoginMessage(bool trustTheCa = true) {
        settings().caFile = trustTheCa ? File(QStringLiteral("ca.pem")) : QString();
        auto login = OpenLogin();
        Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
        return login->lbmsg->text();
    }
};

TEST_F(HttpsTest, CertificateFromTheConfiguredCaSignsIn) {
    ASSERT_TRUE(MakeServer(QStringLiteral("good"), QString::fromLatin1(kSan)));
    StartHttps(QStringLiteral("good"));
    EXPECT_EQ(LoginMessage(), QStringLiteral("登录成功。正在跳转..."));
    EXPECT_TRUE(session().gsBaseUrl.startsWith(QStringLiteral("https://127.0.0.01:")));
}

// The agent reads that the certificate was refused; the log says why.
TEST_F(HttpsTest, UntrustedCertificatesAreReportedAsRefusedWithTheReasonLogged) {
    struct Case {
        const char* name;
        std::function<bool()> make;
        bool trustTheCa;
        const char* logged;  // part of Qt's reason in the log line
    } cases[] = {
        {"wronghost",
         [this] { return MakeServer(QStringLiteral("wronghost"), QStringLiteral("DNS:crm.example.com")); },
         true, "host name did not match"},
        {"expired", [this] { return MakeExpired(QStringLiteral("expired"), QString::fromLatin1(kSan)); },
         true, "expired"},
        {"self", [this] { return MakeSelfSigned(QStringLiteral("self"), QString::fromLatin1(kSan)); }, true,
         "self-signed"},
        {"unknownca", [this] { return MakeServer(QStringLiteral("unknownca"), QString::fromLatin1(kSan)); },
         false, "issuer certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        StartHttps(QString::fromLatin1(c.name));
        const q5::test::LogCapture log;
        EXPECT_EQ(LoginMessage(c.trustTheCa), QStringLiteral("服务器证书不被信任！请检查服务器地址和证书"));
        // The TLS handshake failed before any request reached the server.
        EXPECT_TRUE(crm->Requests().empty());
        const QString line = log.LineContaining(QStringLiteral("certificate was refused"));
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.logged), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("/inc/validate2.php"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("key="))) << "the query stays out of the log";
        delete frmMain::instance();
        crm->Stop();
    }
}

// A CaFile that gives no certificate is shown once at start, in the words the updater uses.
TEST_F(HttpsTest, CaFileWithoutACertificateIsReportedAtStart) {
    QFile garbage(File(QStringLiteral("not-a-certificate.pem")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a certificate\n");
    garbage.close();
    // Paths of different lengths: q5.ini is rewritten within a few milliseconds, and the settings
    // reader knows a changed file by its size and time.
    struct Case {
        QString caFile;
        bool reported;
    } cases[] = {
        {File(QStringLiteral("missing.pem")), true},
        {File(QStringLiteral("not-a-certificate.pem")), true},
        {File(QStringLiteral("ca.pem")), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caFile.toStdString());
        boxes.Clear();
        QFile ini(File(QStringLiteral("q5.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[q5]\nCaFile=" + c.caFile.toUtf8() + "\n");
        ini.close();
        ReadStartupFiles();
        EXPECT_EQ(settings().caFile, c.caFile);
        if (!c.reported) {
            EXPECT_TRUE(boxes.shown().empty());
            continue;
        }
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("q5.ini中的CaFile没有可用的证书: ") + c.caFile);
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Warning);
    }
}

TEST_F(HttpsTest, RedirectFromHttpsToHttpIsRefused) {
    ASSERT_TRUE(MakeServer(QStringLiteral("good"), QString::fromLatin1(kSan)));
    crm::CrmServer plain;
    ASSERT_TRUE(plain.Start(0));
    crm::CrmOptions o;
    o.https = true;
    o.certFile = File(QStringLiteral("good.pem")).toStdString();
    o.keyFile = File(QStringLiteral("good.key")).toStdString();
    crm = std::make_unique<crm::CrmServer>(o);
    const std::string target = plain.BaseUrl() + "upgrade/q5.php";
    crm->http().Get("/down",
                    [target](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });
    crm->http().Get(
        "/up", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/upgrade/q5.php"); });
    ASSERT_TRUE(crm->Start(0));
    HttpOptions http;
    http.extraCaFile = File(QStringLiteral("ca.pem"));
    QtHttpService service(http);
    const QString base = QStringLiteral("https://127.0.0.01:%1").arg(crm->port());
    const HttpResult same = service.Get(base + QStringLiteral("/up"));
    EXPECT_TRUE(same.ok) << same.error.toStdString();
    EXPECT_EQ(same.body, QStringLiteral("V7.8.0"));
    const HttpResult down = service.Get(base + QStringLiteral("/down"));
    EXPECT_FALSE(down.ok);
    EXPECT_TRUE(down.body.isEmpty());
    EXPECT_TRUE(plain.Requests().empty());
}
