/*
 * Gives each session test its application, CRM, configuration and login. A test normally calls
 * StartCrm, WriteConfig, OpenLogin and Login in that order, since each step uses what the one
 * before it left. The QApplication is shared by all tests in the process, while TearDown removes
 * the main window and stops the CRM.
 */
#include "SessionFixture.h"

#include <QFile>
#include <QTimer>

#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/workspace/frmMain.h"

namespace q5test {

void EnsureApp() {
    static QApplication* app = [] {
        q5::test::PrepareBrowserEnvironment();
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "q5-session-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// Polls every 10 ms, because the caller is usually blocked in exec(), whose loop still runs
// timers. A dialog that act turns down with false is passed over, and polling goes on until act
// returns true.
void OnNextModalWidget(std::function<bool(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && act(modal)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void SessionTest::SetUp() {
    EnsureApp();
    ClientTest::SetUp();
}

void SessionTest::TearDown() {
    if (frmMain* main = frmMain::instance())
        delete main;
    if (crm)
        crm->Stop();
}

void SessionTest::StartCrm(crm::CrmOptions options) {
    crm = std::make_unique<crm::CrmServer>(options);
    crm->AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_TRUE(crm->Start(0));
}

void SessionTest::WriteConfig(const QString& protocol, const QString& host) {
    // Without a CRM the file names port 1, so config.ini can still be written.
    q5::test::WriteClientConfig(File(QStringLiteral("config.ini")), 5003, crm ? crm->port() : 1, protocol,
                                host);
}

std::unique_ptr<frmLogin> SessionTest::OpenLogin() {
    q5::session().gsVersion = QString::fromLatin1(q5::kClientVersion);
    q5::LayerOldConfigCopy();
    q5::ReadConfigIni(q5::SettingsLayers(q5::base::kConfigFile));
    auto login = std::make_unique<frmLogin>();
    // The workspace's first page (opened when the main window is activated after a login) is the
    // workspace tests' business; here it would only start the browser.
    if (frmMain* main = frmMain::instance())
        main->isRefresh = false;
    login->show();
    // The windows' first activations settle as they would before the agent starts typing.
    QApplication::processEvents();
    return login;
}

void SessionTest::Login(frmLogin& login, const QString& account, const QString& password,
                        const QString& code) {
    login.txtaccount->setText(account);
    login.txtuserpwd->setText(password);
    // A null code means the one the dialog shows; an empty but non-null string is typed as it is.
    login.txtcode->setText(code.isNull() ? login.lblcode->text() : code);
    login.Piclogin->click();
}

QByteArray SessionTest::ReadFile(const QString& name) const {
    QFile f(File(name));
    // A missing file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace q5test
