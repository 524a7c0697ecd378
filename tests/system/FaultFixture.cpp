#include "FaultFixture.h"

#include <QFile>
#include <QTimer>
#include <QWebEngineView>

#include "ClientSettings.h"
#include "ProgramFolder.h"
#include "Services.h"
#include "Session.h"
#include "SubMain.h"
#include "SystemSupport.h"
#include "frmLogin.h"
#include "frmMain.h"
#include "workspace/TabbedBrowser.h"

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
    if (HasFatalFailure())
        return;
    q5::settings().httpTimeoutMs = kHttpTimeoutMs;
    ASSERT_NO_FATAL_FAILURE(q5::test::RegisterControl(Q5_TELVANE_MODULE));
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
    crm = std::make_unique<crm::CrmServer>();
    // Every tab keeps its connections open; enough workers that none waits for a free one.
    crm->http().new_task_queue = [] { return new httplib::ThreadPool(32); };
    crm->http().set_keep_alive_timeout(1);
    crm->AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_TRUE(crm->Start(0));

    ASSERT_TRUE(
        q5::WriteConfigIni(dir.path() + QStringLiteral("/config.ini"),
                           {QStringLiteral("127.0.0.1"), QString::number(cti->Port()), QStringLiteral("8001"),
                            QStringLiteral("agent01"), QStringLiteral("127.0.0.1"),
                            QString::number(crm->port()), QStringLiteral("http")}));
    q5::session().gsVersion = QString::fromLatin1(q5::kClientVersion);
    q5::ReadConfigIni(q5::ProgramFolder() + QStringLiteral("config.ini"));
}

void FaultTest::TearDown() {
    if (frmMain* m = frmMain::instance()) {
        q5::session().gsBaseUrl.clear();  // no quit question
        delete m;
    }
    if (crm)
        crm->Stop();
    if (cti)
        cti->Stop();
}

frmMain& FaultTest::main() const {
    return *frmMain::instance();
}

QString FaultTest::PressLogin(frmLogin& login, const QString& password) {
    login.txtaccount->setText(QStringLiteral("agent01"));
    login.txtuserpwd->setText(password);
    login.txtcode->setText(login.lblcode->text());
    login.Piclogin->click();
    return login.lbmsg->text();
}

void FaultTest::SignIn() {
    {
        frmLogin login;
        login.show();
        ASSERT_TRUE(WaitUntil([&] { return login.isActiveWindow() || !login.isVisible(); }, 5000));
        const QString message = PressLogin(login, QStringLiteral("Secret123"));
        ASSERT_TRUE(login.keepsRunning()) << message.toStdString();
    }
    ActivateMain();
}

void FaultTest::ActivateMain() {
    ASSERT_NE(frmMain::instance(), nullptr);
    // The window manager activates the main window when the dialog goes; that opens the home page.
    main().activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return main().Timer1->isActive(); }, 5000)) << "first activation did not run";
    main().Timer1->stop();  // ticks come from the test
    ASSERT_TRUE(WaitUntil([&] { return main().phone().isCtiLogin; })) << "no loginOK";
    ASSERT_TRUE(WaitUntil([&] { return main().TABWeb1->homeView()->title() == QStringLiteral("系统主页"); }))
        << main().TABWeb1->homeView()->title().toStdString();
}

std::vector<q5::sim::DecodedRequest> FaultTest::CtiRequests(const std::string& name) const {
    std::vector<q5::sim::DecodedRequest> out;
    for (const auto& r : cti->Requests())
        if (r.request.name == name)
            out.push_back(r.request);
    return out;
}

void FaultTest::TakeCall(const std::string& caller) {
    ASSERT_TRUE(cti->OfferCall(caller).ok);
    ASSERT_TRUE(WaitUntil([&] { return main().Label1->text().contains(QStringLiteral("坐席振铃")); }))
        << main().Label1->text().toStdString();
    ASSERT_TRUE(cti->AnswerCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return main().Label1->text().contains(QStringLiteral("通话中")); }))
        << main().Label1->text().toStdString();
}

}  // namespace q5::system_test
