// How the client reads web answers from servers as they are found in the field: older servers that
// answer in GBK without naming a charset, broken ones whose answers never end, and ones that send the
// client elsewhere.

#include <QFile>
#include <QThread>
#include <QTimer>
#include <optional>
#include <vector>

#include "SessionFixture.h"
#include "client/platform/QtHttpService.h"
#include "client/session/Session.h"
#include "client/workspace/frmMain.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"

using namespace q5;
using namespace q5test;

namespace {

// A figures line, served as the text of other.dtm (a text answer that needs no sign-in).
const QString kFigures = QStringLiteral("Yes:一组:x:甲:y:乙:5000:3:800:1");

}  // namespace

class WebAnswersTest : public SessionTest {
  protected:
    // The stand-in, and a page that labels GBK text "gb2312" as many older pages do.
    void StartServer(bool legacy) {
        crm::CrmOptions o;
        o.legacyAnswers = legacy;
        o.otherDtm = kFigures.toStdString();
        crm = std::make_unique<crm::CrmServer>(o);
        crm->http().Get("/named-gb2312", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\xd2\xbb\xd7\xe9\xe9\x46", "text/html; charset=gb2312");  // 一组镕, 镕 GBK only
        });
        ASSERT_TRUE(crm->Start(0));
    }
    QString Url(const char* path) const {
        return QString::fromStdString(crm->BaseUrl()) + QLatin1String(path);
    }
};

TEST_F(WebAnswersTest, AnswerIsReadInItsCharsetElseUtf8ElseTheCodePage) {
    struct Case {
        const char* name;
        bool legacyServer;
        const char* codePage;
        const char* path;
        QString expected;
    } cases[] = {
        {"UTF-8 server", false, "GBK", "/system/inc/ini/other.dtm", kFigures},
        {"older server: GBK without a charset", true, "GBK", "/system/inc/ini/other.dtm", kFigures},
        {"older server, ASCII answer", true, "GBK", "/upgrade/q5.php", QStringLiteral("V7.8.0")},
        {"charset gb2312 read as GBK", false, "BIG5", "/named-gb2312", QStringLiteral("一组镕")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartServer(c.legacyServer));
        {
            HttpOptions options;
            options.codePage = QString::fromLatin1(c.codePage);
            QtHttpService http(options);
            const HttpResult r = http.Get(Url(c.path + 1));
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(r.body, c.expected);
        }  // the client's kept-alive connection goes before the server stops
        crm->Stop();
    }
}

namespace {

// Resident memory of this process, in KiB.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

constexpr unsigned long long kMiB = 1024 * 1024;

}  // namespace

// An answer that never ends fails the request at the bound, as a failed request, and the client
// stops reading: the client holds no more than the bound, and what the server got rid of stays
// within the bound and the sockets' buffers (loopback's grow to 32 MiB here), where a client that
// read on would take gigabytes.
TEST_F(WebAnswersTest, AnAnswerThatNeverEndsFailsAtTheBound) {
    struct Case {
        const char* name;
        crm::Streaming mode;
        int timeoutMs;
        const char* error;
        unsigned long long mostStreamed;
    } cases[] = {
        {"endless", crm::Streaming::Endless, 15000, "longer than", 64 * kMiB},
        {"trickle", crm::Streaming::Trickle, 1500, "no whole answer within 1500 ms", 64},
        // A few KiB on the wire inflate to gigabytes: the bound counts the inflated answer.
        {"gzip bomb", crm::Streaming::GzipBomb, 15000, "longer than", 64 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crm::CrmOptions o;
        o.streaming["/upgrade/q5.php"] = c.mode;
        crm = std::make_unique<crm::CrmServer>(o);
        ASSERT_TRUE(crm->Start(0));
        {
            HttpOptions options;
            options.timeoutMs = c.timeoutMs;
            QtHttpService http(options);
            // Memory counts from a client that has made a request already (threads, TLS, buffers).
            ASSERT_TRUE(http.Get(Url("system/inc/ini/other.dtm")).ok);
            const long before = ResidentKiB();
            const HttpResult r = http.Get(Url("upgrade/q5.php"));
            // Qt reads a few MiB ahead on loopback before the bound stops it; a client that read on
            // would hold gigabytes.
            EXPECT_LT(ResidentKiB() - before, 64 * 1024) << "KiB held by the failed request";
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.body.isEmpty());
            EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.error))) << r.error.toStdString();
            EXPECT_FALSE(http.StillExecuting());
        }
        EXPECT_LT(crm->BytesStreamed(), c.mostStreamed);
        crm->Stop();
    }
}

// A slow answer is logged with the time it took, so that the log names the cause of a long wait;
// a prompt one is not.
TEST_F(WebAnswersTest, ASlowAnswerIsLoggedWithItsTime) {
    crm::CrmOptions o;
    StartCrm(o);
    HttpOptions options;
    options.slowAnswerMs = 200;
    QtHttpService http(options);
    for (const int serverMs : {0, 400}) {
        SCOPED_TRACE(serverMs);
        crm->SetSlowMs(serverMs);
        const q5::test::LogCapture log;
        ASSERT_TRUE(http.Get(Url("upgrade/q5.php?t=20261221090000")).ok);
        EXPECT_EQ(log.Contains(QStringLiteral("/upgrade/q5.php answered after")), serverMs > 0)
            << log.Lines().join('\n').toStdString();
        EXPECT_FALSE(log.Contains(QStringLiteral("t=2026"))) << "the query stays out of the log";
    }
}

// At the login an endless answer, plain or a gzip bomb, reads as a server that cannot be reached.
TEST_F(WebAnswersTest, LoginAgainstAnEndlessAnswerSaysTheServerCannotBeReached) {
    for (const crm::Streaming mode : {crm::Streaming::Endless, crm::Streaming::GzipBomb}) {
        SCOPED_TRACE(static_cast<int>(mode));
        crm::CrmOptions o;
        o.streaming["/inc/validate2.php"] = mode;
        StartCrm(o);
        WriteConfig();
        auto login = OpenLogin();
        Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
        EXPECT_EQ(login->lbmsg->text(), QStringLiteral("无法连接！请检查服务器地址和端口"));
        EXPECT_TRUE(login->Piclogin->isEnabled());
        EXPECT_TRUE(crm->RequestsTo("/system/login_server.php").empty());
        EXPECT_LT(crm->BytesStreamed(), 64 * kMiB);
        login.reset();
        delete frmMain::instance();
        crm->Stop();
    }
}

// The window's requests: sent once, answered later on the window's own thread while it goes on
// handling its events; a cancelled one ends as a failed request; a window that is gone is not
// called back.
TEST_F(WebAnswersTest, RequestsAnsweredLaterLeaveTheThreadFree) {
    crm::CrmOptions o;
    o.slowMs = 1500;
    StartCrm(o);
    QtHttpService http;
    QObject window;
    struct Outcome {
        std::optional<HttpResult> answer;
        QThread* thread = nullptr;
    };
    auto ask = [&](QObject* context, Outcome* out) {
        http.GetLater(Url("upgrade/q5.php"), context, [out](const HttpResult& r) {
            out->answer = r;
            out->thread = QThread::currentThread();
        });
    };

    Outcome answered;
    ask(&window, &answered);
    EXPECT_TRUE(http.StillExecuting());
    bool handledMeanwhile = false;
    QTimer::singleShot(0, &window, [&] { handledMeanwhile = !answered.answer; });
    ASSERT_TRUE(q5::test::WaitUntil([&] { return answered.answer.has_value(); }, 10000));
    EXPECT_TRUE(handledMeanwhile);
    EXPECT_EQ(answered.thread, QThread::currentThread());
    EXPECT_TRUE(answered.answer->ok);
    EXPECT_EQ(answered.answer->body, QStringLiteral("V7.8.0"));
    EXPECT_FALSE(http.StillExecuting());
    EXPECT_EQ(crm->RequestsTo("/upgrade/q5.php").size(), 1u);

    Outcome cancelled;
    ask(&window, &cancelled);
    http.CancelLater();
    ASSERT_TRUE(q5::test::WaitUntil([&] { return cancelled.answer.has_value(); }));
    EXPECT_FALSE(cancelled.answer->ok);
    EXPECT_EQ(cancelled.answer->error, QStringLiteral("cancelled"));
    EXPECT_FALSE(http.StillExecuting());

    Outcome orphan;
    {
        QObject gone;
        ask(&gone, &orphan);
    }
    ASSERT_TRUE(q5::test::WaitUntil([&] { return !http.StillExecuting(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(orphan.answer.has_value());
}

// A server that sends the client's requests elsewhere: to another port of the same host, or to the
// same port of another host. The client follows redirects on its own server only; anything else
// fails the request before a byte goes there, and the log says where it was sent (no query).
class RedirectTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        StartCrm();
        WriteConfig();
        otherPort = StartElsewhere("127.0.0.1", 0);
        otherHost = StartElsewhere("127.0.0.2", crm->port());
    }
    void TearDown() override {
        otherPort->Stop();
        otherHost->Stop();
        SessionTest::TearDown();
    }
    // A CRM of its own with the same account, that would answer every request as the real one.
    static std::unique_ptr<crm::CrmServer> StartElsewhere(const char* host, int port) {
        crm::CrmOptions o;
        o.host = host;
        auto server = std::make_unique<crm::CrmServer>(o);
        server->AddAccount({"agent01", "Secret123", "ok"});
        EXPECT_TRUE(server->Start(port)) << host << ":" << port;
        return server;
    }
    static std::string Origin(const crm::CrmServer& server) {
        const std::string base = server.BaseUrl();
        return base.substr(0, base.size() - 1);  // without the closing "/"
    }

    std::unique_ptr<crm::CrmServer> otherPort, otherHost;
};

TEST_F(RedirectTest, RequestsAreRefusedWhenTheServerSendsThemElsewhere) {
    const char* const paths[] = {"/inc/validate2.php", "/system/login_server.php", "/upgrade/q5.php",
                                 "/system/getInitInfo.php"};
    QtHttpService http;
    for (crm::CrmServer* elsewhere : {otherPort.get(), otherHost.get()}) {
        for (const char* path : paths) {
            for (const bool later : {false, true}) {
                SCOPED_TRACE(Origin(*elsewhere) + path + (later ? " answered later" : " waited for"));
                crm->SetRedirect(path, Origin(*elsewhere));
                const q5::test::LogCapture log;
                const QString url =
                    QString::fromStdString(crm->BaseUrl()).chopped(1) + QLatin1String(path) + "?key=secret";
                std::optional<HttpResult> answer;
                if (later) {
                    QObject window;
                    http.GetLater(url, &window, [&](const HttpResult& r) { answer = r; });
                    ASSERT_TRUE(q5::test::WaitUntil([&] { return answer.has_value(); }));
                } else {
                    answer = http.Get(url);
                }
                EXPECT_FALSE(answer->ok);
                EXPECT_TRUE(answer->body.isEmpty());
                EXPECT_TRUE(elsewhere->Requests().empty());
                const QString line = log.LineContaining(QStringLiteral("refused"));
                EXPECT_TRUE(line.contains(QString::fromStdString("redirect to " + Origin(*elsewhere) + path)))
                    << line.toStdString();
                EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << "the query stays out of the log";
                crm->SetRedirect(path, "");
            }
        }
    }
}

// Before the fix a login sent to another host signed the agent in there.
TEST_F(RedirectTest, ALoginSentElsewhereDoesNotSignIn) {
    struct Case {
        const char* name;
        std::vector<const char*> redirected;
        const char* message;
    } cases[] = {
        {"code registration and login",
         {"/inc/validate2.php", "/system/login_server.php"},
         "无法连接！请检查服务器地址和端口"},
        {"login", {"/system/login_server.php"}, "对不起，无法连接服务器"},
    };
    for (crm::CrmServer* elsewhere : {otherPort.get(), otherHost.get()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Origin(*elsewhere) + " " + c.name);
            for (const char* path : c.redirected)
                crm->SetRedirect(path, Origin(*elsewhere));
            auto login = OpenLogin();
            Login(*login, QStringLiteral("agent01"), QStringLiteral("Secret123"));
            EXPECT_EQ(login->lbmsg->text(), QString::fromUtf8(c.message));
            EXPECT_FALSE(login->keepsRunning());
            EXPECT_FALSE(session().gsBaseUrl.endsWith(QStringLiteral("system/")));
            EXPECT_TRUE(elsewhere->Requests().empty());
            for (const char* path : c.redirected)
                crm->SetRedirect(path, "");
            delete frmMain::instance();
        }
    }
}
