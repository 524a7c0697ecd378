// q5 as an assistive tool meets it: the real program on a virtual display with the accessibility
// bus, signed in only through AT-SPI (tests/system/atspi_login.py) against the stand-in CRM and
// CTI server of this process.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CrmServer.h"
#include "DesktopFixture.h"
#include "SystemSupport.h"
#include "sim/cti/CtiServer.h"

namespace q5::system_test {
namespace {

using SystemAccessibility = DesktopTest;

TEST_F(SystemAccessibility, SignInThroughTheAccessibilityBusReadsTheCodeAndTheMessageLine) {
    crm.AddAccount({"agent01", "Secret123", "ok"});
    ASSERT_NO_FATAL_FAILURE(Open());

    const auto [run, read] =
        Run(QStringLiteral("atspi_login.py"),
            {QStringLiteral("--account"), QStringLiteral("agent01"), QStringLiteral("--wrong-password"),
             QStringLiteral("Wrong999"), QStringLiteral("--password"), QStringLiteral("Secret123")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();

    // The codes read from the screen are the ones the client registered with the CRM.
    const auto codes = crm.RequestsTo("/inc/validate2.php");
    auto registered = [&](const QString& code) {
        for (const auto& r : codes)
            if (QString::fromStdString(r.Param("code")) == code)
                return true;
        return false;
    };
    EXPECT_TRUE(registered(read.value(QStringLiteral("first_code")).toString())) << run.output.toStdString();
    EXPECT_TRUE(registered(read.value(QStringLiteral("second_code")).toString())) << run.output.toStdString();
    EXPECT_EQ(read.value(QStringLiteral("message")).toString(), QStringLiteral("对不起，帐号密码不正确！"));
    EXPECT_EQ(read.value(QStringLiteral("protocol_label")).toArray().first().toString(),
              QStringLiteral("协    议:"));

    // One login request per press, the wrong password first.
    const auto logins = crm.RequestsTo("/system/login_server.php");
    ASSERT_EQ(logins.size(), 2u);
    for (const auto& l : logins)
        EXPECT_NE(l.target.find("agent01"), std::string::npos) << l.target;
    EXPECT_TRUE(read.value(QStringLiteral("main_title")).toString().contains(QStringLiteral("客户端【")))
        << run.output.toStdString();
    // The signed-in client logged the extension in at the CTI server, and the status bar said so.
    EXPECT_EQ(read.value(QStringLiteral("phone")).toString(), QStringLiteral("空闲中"));
    EXPECT_EQ(cti.AcceptedCount(), 1);
    EXPECT_EQ(cti.CountFrames(q5::sim::FrameType::Login), 1u);
}

TEST_F(SystemAccessibility, WeakPasswordIsReplacedThroughTheAccessibilityBusBeforeTheWorkspaceOpens) {
    crm.AddAccount({"agent02", "123456", "ok"});
    ASSERT_NO_FATAL_FAILURE(Open());

    const auto [run, read] =
        Run(QStringLiteral("atspi_new_password.py"),
            {QStringLiteral("--account"), QStringLiteral("agent02"), QStringLiteral("--password"),
             QStringLiteral("123456"), QStringLiteral("--too-simple"), QStringLiteral("abcdefgh"),
             QStringLiteral("--new-password"), QStringLiteral("NewPass2026")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();

    EXPECT_EQ(read.value(QStringLiteral("too_simple")).toString(),
              QStringLiteral("密码太过简单，请重新输入"));
    EXPECT_EQ(read.value(QStringLiteral("question")).toString(),
              QStringLiteral("确定保存新密码吗？请务必记住"));
    EXPECT_EQ(read.value(QStringLiteral("saved")).toString(), QStringLiteral("密码设置成功"));
    // The CRM keeps the new password, set by one request: the too simple one never left the client.
    EXPECT_EQ(crm.PasswordDigestOf("agent02"), crm::CrmServer::Md5Hex(crm::CrmServer::Md5Hex("NewPass2026")));
    EXPECT_EQ(crm.RequestsTo("/system/adminuser/password_set.php").size(), 1u);
    EXPECT_EQ(read.value(QStringLiteral("phone")).toString(), QStringLiteral("空闲中"));
}

}  // namespace
}  // namespace q5::system_test
