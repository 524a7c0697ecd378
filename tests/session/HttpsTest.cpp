#include <QFile>
#include <QProcess>

#include "ClientSettings.h"
#include "QtHttpService.h"
#include "Session.h"
#include "SessionFixture.h"
#include "frmMain.h"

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
        ASSERT_TRUE(MakeCa());
    }

    bool Openssl(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": "
                          << p.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }
    QStringList NewKey(const QString& name) {
        return {QStringLiteral("-newkey"),    QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"),   QStringLiteral("ec_paramgen_curve:prime256v1"),
                QStringLiteral("-nodes"),     QStringLiteral("-keyout"),
                name + QStringLiteral(".key")};
    }
    bool MakeCa() {
        return Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} +
                       NewKey(QStringLiteral("ca")) +
                       QStringList{"-out", "ca.pem", "-days", "30", "-subj", "/CN=q5 test CA", "-addext",
                                   "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"});
    }
    bool MakeRequest(const QString& name, const QString& san) {
        return Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + NewKey(name) +
                       QStringList{"-out", name + ".csr", "-subj", "/CN=q5 test server", "-addext",
                                   "subjectAltName=" + san});
    }
    // Signed by the test CA.
    bool MakeServer(const QString& name, const QString& san) {
        return MakeRequest(name, san) && Openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem",
                                                  "-CAkey", "ca.key", "-set_serial", "2", "-days", "30",
                                                  "-copy_extensions", "copy", "-out", name + ".pem"});
    }
    bool MakeExpired(const QString& name, const QString& san) {
        QFile cnf(File(QStringLiteral("ca.cnf")));
        if (!cnf.open(QIODevice::WriteOnly))
            return false;
        cnf.write(
            "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
            "default_md=sha256\npolicy=any\ncopy_extensions=copy\n[any]\ncommonName=supplied\n");
        cnf.close();
        QFile(File(QStringLiteral("index.txt"))).open(QIODevice::WriteOnly);
        QFile serial(File(QStringLiteral("serial")));
        serial.open(QIODevice::WriteOnly);
        serial.write("05\n");
        serial.close();
        return MakeRequest(name, san) &&
               Openssl({"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in",
                        name + ".csr", "-out", name + ".pem", "-startdate", "20200101000000Z", "-enddate",
                        "20210101000000Z", "-notext"});
    }
    bool MakeSelfSigned(const QString& name, const QString& san) {
        return Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NewKey(name) +
                       QStringList{"-out", name + ".pem", "-days", "30", "-subj", "/CN=q5 self", "-addext",
                                   "subjectAltName=" + san});
    }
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
    QString LoginMessage() {
        settings().caFile = File(QStringLiteral("ca.pem"));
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

TEST_F(HttpsTest, UntrustedCertificatesReadAsAFailedRequest) {
    struct Case {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"wronghost",
         [this] { return MakeServer(QStringLiteral("wronghost"), QStringLiteral("DNS:crm.example.com")); }},
        {"expired", [this] { return MakeExpired(QStringLiteral("expired"), QString::fromLatin1(kSan)); }},
        {"self", [this] { return MakeSelfSigned(QStringLiteral("self"), QString::fromLatin1(kSan)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        StartHttps(QString::fromLatin1(c.name));
        EXPECT_EQ(LoginMessage(), QStringLiteral("无法连接！请检查服务器地址和端口"));
        // The TLS handshake failed before any request reached the server.
        EXPECT_TRUE(crm->Requests().empty());
        delete frmMain::instance();
        crm->Stop();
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
