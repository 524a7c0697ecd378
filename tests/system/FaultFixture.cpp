/*
 * Builds a client with its CTI server and CRM for each test, then signs in and takes calls through
 * the real windows. SetUp starts both servers before it writes config.ini, because their ports are
 * known only then. SignIn must succeed before a test uses main() or TakeCall. TearDown deletes the
 * window while both servers still run.
 */
#include "FaultFixture.h"

#include <QFile>
#include <QTimer>
#include <QWebEngineView>

#include "SystemSupport.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/frmLogin.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/frmMain.h"

namespace q5::system_test {

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

void FaultTest::SetUp() {
    ClientTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here.
    if (HasFatalFailure())
        return;
    q5::settings().httpTimeoutMs = kHttpTimeoutMs;
    ASSERT_NO_FATAL_FAILURE(q5::test::RegisterControl(Q5_TELVANE_MODULE));
    // The link's intervals become heartbeatms=400 and reconnectms=200.
    WriteFile(dir.path() + QStringLiteral("/pbxtype.ini"),
              QStringLiteral("[system]\r\npbxtype=2\r\nheartbeatms=%1\r\nreconnectms=%2\r\n")
                  .arg(kHeartbeatMs)
                  .arg(kReconnectMs)
                  .toLatin1());

    q5::sim::ServerOptions ctiOptions;
    ctiOptions.connectDelayMs = 50;
    ctiOptions.answerDelayMs = -1;  // calls are answered when the test says so
    cti = std::make_unique<q5::sim::CtiServer>(ctiOptions);
    ASSERT_TRUE(cti->Start(0).ok);
    ASSERT_NO_FATAL_FAILURE(q5::test::StartWorkspaceCrm(crm, 32));

    ASSERT_NO_FATAL_FAILURE(
        q5::test::WriteClientConfig(File(QStringLiteral("config.ini")), cti->Port(), crm->port()));
    q5::session().gsVersion = QString::fromLatin1(q5::kClientVersion);
    q5::ReadConfigIni(q5::ProgramFolder() + QStringLiteral("config.ini"));
}

void FaultTest::TearDown() {
    // Runs even when SetUp stopped early or no sign-in took place, so the window and both servers
    // may be null.
    if (frmMain* m = frmMain::instance()) {
        q5::session().gsBaseUrl.clear();  // no quit question
        delete m;
    }
    if (crm)
        crm->Stop();
    if (cti)
        cti->Stop();
}

// Needs a loaded window, since the pointer is dereferenced unchecked.
frmMain& FaultTest::main() const {
    return *frmMain::instance();
}

QString FaultTest::PressLogin(frmLogin& login, const QString& password) {
    login.txtaccount->setText(QStringLiteral("agent01"));
    login.txtuserpwd->setText(password);
    // Copies the code from the dialog's own label, so only the account and password decide the
    // outcome.
    login.txtcode->setText(login.lblcode->text());
    login.Piclogin->click();
    return login.lbmsg->text();
}

void FaultTest::SignIn() {
    {
        // The inner scope destroys the dialog before ActivateMain() runs.
        frmLogin login;
        login.show();
        // A dialog that has already hidden itself also ends the wait, which otherwise lasts up to
        // 5 seconds.
        ASSERT_TRUE(WaitUntil([&] { return login.isActiveWindow() || !login.isVisible(); }, 5000));
        const QString message = PressLogin(login, QStringLiteral("Secret123"));
        ASSERT_TRUE(login.keepsRunning()) << message.toStdString();
    }
    ActivateMain();
}

void FaultTest::ActivateMain() {
    q5::test::ActivateSignedInMain(true, QStringLiteral("系统主页"));
}

std::vector<q5::sim::DecodedRequest> FaultTest::CtiRequests(const std::string& name) const {
    return q5::test::CtiRequestsNamed(*cti, name);
}

void FaultTest::TakeCall(const std::string& caller) {
    ASSERT_TRUE(cti->OfferCall(caller).ok);
    // The server leaves the call ringing until AnswerCall(), so the window is seen to ring before
    // the call is answered.
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral("坐席振铃")); }))
        << StatusLine().text().toStdString();
    ASSERT_TRUE(cti->AnswerCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral("通话中")); }))
        << StatusLine().text().toStdString();
}

}  // namespace q5::system_test
