// q5 on native Wayland, as on Debian's GNOME session: the real program with Qt's Wayland plugin in
// weston (its X11 back-end on the virtual screen, whose seat is the X keyboard and pointer), worked
// from the keyboard by tests/system/hand_wayland.py against the stand-in CRM and CTI server of this
// process. Sign-in, the screen pop of a call, and the idle lock with its unlock.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QLibraryInfo>
#include <QStandardPaths>

#include "DesktopFixture.h"
#include "SystemSupport.h"

namespace q5::system_test {
namespace {

class SystemWayland : public DesktopTest, public ::testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override {
        const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqwayland-generic.so");
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty() || !QFileInfo::exists(plugin))
            GTEST_SKIP() << "weston or qt6-wayland is not installed (scripts/setup installs them)";
    }
    void TearDown() override { KeepOutputOfFailedRun(tmp); }

    bool WriteAppFile(const char* name, const QByteArray& text) const {
        QFile f(app + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }
};

TEST_P(SystemWayland, SignInScreenPopLockAndUnlock) {
    crm.AddAccount({"agent01", "Secret123", "ok"});
    // One call soon after the CTI login, over before the lock comes.
    cti.SetScriptDay({.enabled = true,
                      .firstCallAfterMs = 2000,
                      .answerAfterMs = 1500,
                      .endAfterMs = 2000,
                      .repeatEveryMs = 600000});
    ASSERT_NO_FATAL_FAILURE(Open());
    // The lock after ten idle "minutes" of one second each.
    ASSERT_TRUE(WriteAppFile("lock.ini", "10\r\n"));
    ASSERT_TRUE(WriteAppFile("q5.ini", "[q5]\nLockMinuteSeconds=1\n"));
    env.insert(QStringLiteral("DEMO_SCREEN"),
               QStringLiteral("%1x%2").arg(GetParam().width).arg(GetParam().height));
    env.insert(QStringLiteral("DEMO_COMPOSITOR"), QStringLiteral("weston"));

    const auto [run, read] =
        Run(QStringLiteral("hand_wayland.py"), {QStringLiteral("--account"), QStringLiteral("agent01"),
                                                QStringLiteral("--password"), QStringLiteral("Secret123")});
    const std::string why = run.output.toStdString() + "\n--- q5 output ---\n" +
                            ReadAll(tmp.filePath(QStringLiteral("out/q5.log"))).toStdString();
    ASSERT_TRUE(run.finished && run.exitCode == 0) << why;

    // Qt's Wayland plugin, not X11 through Xwayland or the X server underneath.
    const QJsonArray plugins = read.value(QStringLiteral("plugins")).toArray();
    EXPECT_TRUE(plugins.contains(QStringLiteral("libqwayland-generic.so")) ||
                plugins.contains(QStringLiteral("libqwayland-egl.so")))
        << why;
    EXPECT_FALSE(plugins.contains(QStringLiteral("libqxcb.so"))) << why;
    EXPECT_EQ(read.value(QStringLiteral("phone")).toString(), QStringLiteral("空闲中"));
    EXPECT_EQ(cti.CountFrames(q5::sim::FrameType::Login), 1u);
    EXPECT_TRUE(read.value(QStringLiteral("screen_pop")).toBool());
    EXPECT_FALSE(crm.RequestsTo("/system/usermanager/openCTI.php").empty()) << "the pop's page was asked for";
    EXPECT_TRUE(read.value(QStringLiteral("locked")).toBool());
    EXPECT_TRUE(read.value(QStringLiteral("unlocked")).toBool());
    EXPECT_TRUE(read.value(QStringLiteral("main_window_after")).toBool());
}

INSTANTIATE_TEST_SUITE_P(Screens, SystemWayland, ::testing::Values(Screen{1024, 768}, Screen{1920, 1080}),
                         ScreenName);

}  // namespace
}  // namespace q5::system_test
