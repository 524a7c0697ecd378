#include "ClientTestSupport.h"

#include <unistd.h>

#include <QApplication>

#include "ClientSettings.h"
#include "Services.h"
#include "Session.h"
#include "component/Activation.h"
#include "component/Module.h"

namespace q5::test {

void PrepareBrowserEnvironment() {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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

void ClientTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    qputenv("Q5_PROGRAM_DIR", dir.path().toUtf8());
    qputenv("Q5_REGISTRY", File(QStringLiteral("registry.ini")).toUtf8());
    q5::SetServices({&boxes, &shell, &clock, &sound, &adapters});
    q5::session() = q5::SessionRecord{};
    q5::settings() = q5::DefaultClientSettings();
}

}  // namespace q5::test
