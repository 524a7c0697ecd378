/*
 * Signs in through the login dialog and follows the login into the hosted control and on to a
 * simulated CTI server. Each test has the control module registered, both servers started and a
 * config file written before the dialog opens. The outcome is then read from three sides: the
 * connection the CTI server recorded, the properties the control gives back, and the events it
 * raises. Those events come through the Qt event loop, so a test has to pump it to see them.
 */
#include <QDirIterator>
#include <QElapsedTimer>

#include "SessionFixture.h"
#include "client/platform/ControlHost.h"
#include "client/platform/TelvaneIds.h"
#include "client/session/Session.h"
#include "client/workspace/frmMain.h"
#include "component/Activation.h"
#include "component/Module.h"
#include "sim/cti/CtiServer.h"

using namespace q5;
using namespace q5test;

// The login configures the real control module, which logs in at the stand-in CTI server.
class CtiLoginTest : public SessionTest {
  protected:
    // The control must be registered before a login asks for it, and the CTI server must be
    // running before SignIn can type its port.
    void SetUp() override {
        SessionTest::SetUp();
        RegisterControl();
        ASSERT_TRUE(cti.Start(0).ok);
        StartCrm();
        WriteConfig();
    }
    // The fixture is taken down first, while the CTI server is still there for a control that has
    // not closed yet.
    void TearDown() override {
        SessionTest::TearDown();
        cti.Stop();
    }
    // Loads the module, looks up its registration function by name and calls it. Each step stops
    // at the first failure with the loader's error text.
    void RegisterControl() {
        void* module = nullptr;
        std::string error;
        ASSERT_TRUE(com::SUCCEEDED(com::LoadModule(Q5_TELVANE_MODULE, &module, &error))) << error;
        void* entry = nullptr;
        ASSERT_TRUE(com::SUCCEEDED(com::ModuleEntry(module, com::kDllRegisterServer, &entry, &error)))
            << error;
        ASSERT_EQ(reinterpret_cast<com::DllRegisterServerFn>(entry)(), com::S_OK);
    }
    // Runs the UI thread's events (the control's events arrive through them) until done().
    bool PumpUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Fills in the extension and the port the server got in this run, then signs in. Login comes
    // last because it submits what the boxes hold. The caller owns the dialog and keeps it for the
    // checks.
    std::unique_ptr<frmLogin> SignIn(const QString& extension,
                                     const QString& password = QStringLiteral("Secret123")) {
        auto login = OpenLogin();
        login->txtport->setText(QString::number(cti.Port()));
        login->txtfenji->setText(extension);
        Login(*login, QStringLiteral("agent01"), password);
        return login;
    }

    q5::sim::CtiServer cti;
};

TEST_F(CtiLoginTest, TheLoginSetsTheControlsPropertiesAndLogsItIn) {
    std::vector<int> events;
    auto login = SignIn(QStringLiteral("8001"));
    ASSERT_NE(frmMain::instance(), nullptr);
    ControlHost* control = frmMain::instance()->control();
    ASSERT_TRUE(control->isCreated()) << control->errorText().toStdString();
    // Connected before the test pumps events again, since an event delivered earlier would not be
    // recorded.
    QObject::connect(control, &ControlHost::controlEvent,
                     [&](int dispid, const QVariantList&) { events.push_back(dispid); });
    ASSERT_TRUE(login->keepsRunning());

    // The control logs in over a socket in its own time, so the server's list is read only after
    // the login has arrived.
    ASSERT_TRUE(cti.WaitForLogin("", std::chrono::seconds(10)));
    const auto connections = cti.Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].loginType, 6);
    // The search is held to position 0, so this asks whether the text begins with the extension.
    EXPECT_TRUE(connections[0].frameUser.rfind("8001", 0) == 0) << connections[0].frameUser;

    // The user name joins extension and account with a comma. The password reads back empty,
    // although one was typed.
    struct Property {
        int dispid;
        QVariant value;
    } properties[] = {
        {q5::telvane::kRemoteHostIP, QStringLiteral("127.0.0.1")},
        {q5::telvane::kRemotePort, static_cast<int>(cti.Port())},
        {q5::telvane::kUserName, QStringLiteral("8001,agent01")},
        {q5::telvane::kPassword, QString()},
        {q5::telvane::kLoginType, QVariant::fromValue<short>(6)},
        {q5::telvane::kUDPLocalPort, 5009},
        {q5::telvane::kUDPRemoteHost, QStringLiteral("127.0.0.1")},
        {q5::telvane::kUDPRemotePort, 1391},
    };
    for (const Property& p : properties) {
        bool ok = false;
        EXPECT_EQ(control->GetProperty(p.dispid, &ok), p.value) << p.dispid;
        EXPECT_TRUE(ok);
    }
    // loginOK (1) arrives on the UI thread through the Qt event loop.
    EXPECT_TRUE(PumpUntil([&] { return std::find(events.begin(), events.end(), 1) != events.end(); }));
}

TEST_F(CtiLoginTest, AdminExtensionLogsInWithType15AndNoPasswordReachesAFile) {
    // A text that occurs nowhere else, so finding it in a file can only mean that the password was
    // written there.
    const QString canary = QStringLiteral("Canary8zW3");
    crm->AddAccount({"agent01x", canary.toStdString(), "ok"});
    auto login = OpenLogin();
    login->txtport->setText(QString::number(cti.Port()));
    login->txtfenji->setText(QStringLiteral("admin"));
    Login(*login, QStringLiteral("agent01x"), canary);
    ASSERT_TRUE(login->keepsRunning());
    ASSERT_TRUE(cti.WaitForLogin("", std::chrono::seconds(10)));
    // The extension "admin" gives login type 15, where the number 8001 gave 6 in the test above.
    EXPECT_EQ(cti.Connections().at(0).loginType, 15);
    bool loggedIn = false;
    QObject::connect(frmMain::instance()->control(), &ControlHost::controlEvent,
                     [&](int dispid, const QVariantList&) { loggedIn = loggedIn || dispid == 1; });
    EXPECT_TRUE(PumpUntil([&] { return loggedIn; }));
    // Closed before the search, so that files the control writes while closing are searched too.
    frmMain::instance()->control()->Close();
    // Dot files are left out of a plain file listing, so they are asked for, and every folder
    // below is entered.
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(canary.toUtf8())) << f.fileName().toStdString();
    }
}
