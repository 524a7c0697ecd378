/*
 * Prepares the process for the browser engine and gives each test a clean client. RunClientTests
 * sets the environment before the QApplication exists; ClientTest::SetUp then points the client at
 * a temp folder and the scripted services before each test. The other helpers build on that:
 * config and CRM first, then the signed-in main window. Their ASSERTs return only from the helper,
 * so a test that must stop has to check for a fatal failure itself.
 */
#include "ClientTestSupport.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWebEngineView>

#include "WaitUntil.h"
#include "client/platform/BrowserComposition.h"
#include "client/platform/Services.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/frmMain.h"
#include "component/Activation.h"
#include "component/Module.h"

namespace q5::test {

void PrepareBrowserEnvironment() {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Chromium refuses to run its sandbox as root; flags already set by the caller are kept.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBrowserComposition();
}

int RunClientTests(int argc, char** argv) {
    PrepareBrowserEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

void RegisterControl(const std::string& modulePath) {
    void* handle = nullptr;
    std::string error;
    ASSERT_EQ(com::LoadModule(modulePath, &handle, &error), com::S_OK) << error;
    void* entry = nullptr;
    ASSERT_EQ(com::ModuleEntry(handle, com::kDllRegisterServer, &entry, &error), com::S_OK) << error;
    ASSERT_EQ(reinterpret_cast<com::DllRegisterServerFn>(entry)(), com::S_OK);
}

void WriteClientConfig(const QString& path, int ctiPort, int crmPort, const QString& protocol,
                       const QString& crmHost) {
    // The user "agent01" is the account that StartWorkspaceCrm adds, so the two must change
    // together.
    ASSERT_TRUE(
        q5::WriteConfigFile(path, {"127.0.0.1", std::to_string(ctiPort), "8001", "agent01",
                                   crmHost.toStdString(), std::to_string(crmPort), protocol.toStdString()}));
}

void StartWorkspaceCrm(std::unique_ptr<crm::CrmServer>& crm, int workers) {
    crm = std::make_unique<crm::CrmServer>();
    // Set before Start, as the server makes its pool when it begins to listen. It takes ownership
    // of the pool, and workers is captured by value because the lambda outlives this call.
    crm->http().new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // An idle connection gives its worker back after one second.
    crm->http().set_keep_alive_timeout(1);
    crm->AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_TRUE(crm->Start(0));
}

void ActivateSignedInMain(bool expectCtiLogin, const QString& homeTitle) {
    frmMain* main = frmMain::instance();
    ASSERT_NE(main, nullptr);
    main->activateWindow();
    QTimer& timer = FormPart<QTimer>(*main, QStringLiteral("Timer1"));
    // The running timer is the sign that the first activation has been handled; it is stopped only
    // after that, or the activation would start it again.
    ASSERT_TRUE(WaitUntil([&] { return timer.isActive(); }, 5000)) << "first activation did not run";
    timer.stop();
    if (expectCtiLogin) {
        ASSERT_TRUE(WaitUntil([&] { return main->phone().isCtiLogin(); })) << "no loginOK";
    }
    const QWebEngineView* home = FormPart<q5::TabbedBrowser>(*main, QStringLiteral("TABWeb1")).homeView();
    ASSERT_TRUE(WaitUntil([&] { return home->title() == homeTitle; })) << home->title().toStdString();
    // The first activation's figures are answered while the window goes on: let them arrive.
    ASSERT_TRUE(WaitUntil([&] { return !main->http().StillExecuting(); })) << "figures not answered";
}

std::vector<sim::DecodedRequest> CtiRequestsNamed(const sim::CtiServer& cti, const std::string& name) {
    std::vector<sim::DecodedRequest> out;
    for (const auto& r : cti.Requests())
        if (r.request.name == name)
            out.push_back(r.request);
    return out;
}

void ClientTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    qputenv("Q5_PROGRAM_DIR", dir.path().toUtf8());
    qputenv("Q5_REGISTRY", File(QStringLiteral("registry.ini")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", dir.path().toUtf8());  // an installed q5's registration stays out of sight
    // The client gets pointers to members of this fixture, so nothing may use these services once
    // the test object is gone.
    q5::SetServices({&boxes, &shell, &clock, &sound, &adapters});
    q5::SetMainWindowFactory([] { return new frmMain; });
    // Session and settings outlive a single test; without the reset, one test's sign-in would show
    // in the next.
    q5::session() = q5::SessionRecord{};
    q5::settings() = q5::DefaultClientSettings();
}

}  // namespace q5::test
