#include "WorkspaceFixture.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/frmLogin.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/frmMain.h"

namespace q5::test {

void WorkspaceTest::SetUp() {
    ClientTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be looked up here before building on it.
    if (HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(q5::test::RegisterControl(Q5_TELVANE_MODULE));
    // Tests never leave the machine, not even for the maker's site.
    q5::settings().makerSiteUrl = QStringLiteral("http://127.0.0.1:9/maker");

    q5::sim::ServerOptions ctiOptions;
    ctiOptions.connectDelayMs = 50;
    cti = std::make_unique<q5::sim::CtiServer>(ctiOptions);
    ASSERT_TRUE(cti->Start(0).ok);
    ASSERT_NO_FATAL_FAILURE(q5::test::StartWorkspaceCrm(crm, 64));
}

void WorkspaceTest::TearDown() {
    // The window goes first, while the servers its control talks to still run. A test that closed
    // it itself leaves instance() null.
    if (frmMain* m = frmMain::instance()) {
        q5::session().gsBaseUrl.clear();  // no quit question
        delete m;
    }
    // googletest runs TearDown even after a failed SetUp, so either server may not have been
    // created yet.
    if (crm) {
        crm->Stop();
    }
    if (cti) {
        cti->Stop();
    }
}

frmMain& WorkspaceTest::main() const {
    return *frmMain::instance();
}

void WorkspaceTest::OpenMainOnly() {
    q5::session().gsVersion = QString::fromLatin1(q5::kClientVersion);
    auto* m = new frmMain;
    m->show();
}

void WorkspaceTest::SignIn(const std::string& otherDtm, bool expectCtiLogin) {
    crm->SetOtherDtm(otherDtm);
    ASSERT_NO_FATAL_FAILURE(WriteClientConfig(File(QStringLiteral("config.ini")), cti->Port(), crm->port()));
    q5::session().gsVersion = QString::fromLatin1(q5::kClientVersion);
    q5::ReadConfigIni(q5::ProgramFolder() + QStringLiteral("config.ini"));
    {
        frmLogin login;
        login.show();
        ASSERT_TRUE(WaitUntil([&] { return login.isActiveWindow() || !login.isVisible(); }, 5000));
        login.txtaccount->setText(QStringLiteral("agent01"));
        login.txtuserpwd->setText(QStringLiteral("Secret123"));
        login.txtcode->setText(login.lblcode->text());
        login.Piclogin->click();
        ASSERT_TRUE(login.keepsRunning()) << login.lbmsg->text().toStdString();
    }
    // The account's state decides the title of the first page to wait for; agent01 has to exist in
    // the CRM, as the result is dereferenced.
    const bool verify = crm->FindAccount("agent01")->state == "verify";
    ActivateSignedInMain(expectCtiLogin, verify ? QStringLiteral("验证") : QStringLiteral("系统主页"));
}

bool WorkspaceTest::WaitCrm(const std::string& path, size_t count) const {
    // At least count requests since the server started, so to wait for a new one a test passes the
    // earlier count plus one.
    return WaitUntil([&] { return crm->RequestsTo(path).size() >= count; });
}

bool WorkspaceTest::WaitWindowRequests() const {
    return WaitUntil([&] { return !main().http().StillExecuting(); });
}

bool WorkspaceTest::WaitCti(const std::string& name, size_t count) const {
    return WaitUntil([&] { return cti->CountRequests(name) >= count; });
}

std::vector<q5::sim::DecodedRequest> WorkspaceTest::CtiRequests(const std::string& name) const {
    return CtiRequestsNamed(*cti, name);
}

void WorkspaceTest::RunInHome(const QString& script) {
    bool done = false;
    Browser().setCurrentIndex(0);  // background tabs run their scripts late
    Browser().homeView()->page()->runJavaScript(script, [&](const QVariant&) { done = true; });
    ASSERT_TRUE(WaitUntil([&] { return done; }));
}

QString WorkspaceTest::Scrambled(const QString& tel) const {
    // The stand-in CRM's own scramble with its own key: what the server reads back.
    return QString::fromStdString(crm::CrmServer::ScrambleHex(tel.toStdString(), crm->options().telKey));
}

}  // namespace q5::test
