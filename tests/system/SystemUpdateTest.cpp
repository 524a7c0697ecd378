// An update whose download breaks off, end to end: the real q5 signed in and handing over from its
// About box, the real upgrade it starts, both worked through AT-SPI (tests/system/atspi_update.py),
// and the stand-in CRM cutting the new program short.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>

#include "CrmServer.h"
#include "DesktopFixture.h"
#include "SystemSupport.h"
#include "sim/cti/CtiServer.h"

namespace q5::system_test {
namespace {

const QString kBuild = QStringLiteral(Q5_BUILD_DIR);

using SystemUpdate = DesktopTest;

TEST_F(SystemUpdate, BrokenDownloadKeepsTheOldClientAndStartsItAgain) {
    // The new client is a real program, but the connection drops after a third of it.
    const QByteArray newClient = ReadAll(kBuild + QStringLiteral("/dist/upgrade"));
    ASSERT_GT(newClient.size(), 3 * 65536);
    const size_t cut = static_cast<size_t>(newClient.size() / 3);
    std::atomic<int> downloads{0};
    // The login dialog's own version check runs on some weekdays only; the newer version is offered
    // once the agent has signed in, so the hand-over always comes from the About box's check.
    crm.AddAccount({"agent01", "Secret123", "ok"});
    crm.http().Get("/upgrade/q5", [&](const httplib::Request&, httplib::Response& res) {
        ++downloads;
        const std::string body = newClient.toStdString();
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset >= cut)
                                         return false;  // the line drops
                                     sink.write(body.data() + offset, std::min(length, cut - offset));
                                     return true;
                                 });
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    const QByteArray oldClient = ReadAll(app + QStringLiteral("/q5"));
    const QByteArray config = ReadAll(app + QStringLiteral("/config.ini"));

    OfferNewerVersionOnceSignedIn("V7.9.0");

    const auto [run, read] =
        Run(QStringLiteral("atspi_update.py"),
            {QStringLiteral("--folder"), app, QStringLiteral("--account"), QStringLiteral("agent01"),
             QStringLiteral("--password"), QStringLiteral("Secret123")});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();

    EXPECT_EQ(read.value(QStringLiteral("notice")).toString(),
              QStringLiteral("检测到程序有新版本V7.9.0，请点击确定开始自动升级"));
    // The hand-over closes the window without signing out at the web server.
    EXPECT_TRUE(crm.RequestsTo("/system/logout.php").empty());
    EXPECT_TRUE(read.value(QStringLiteral("warning"))
                    .toString()
                    .contains(QStringLiteral("升级文件下载不完整，原程序未改动")))
        << read.value(QStringLiteral("warning")).toString().toStdString();
    // Its button reads as q5's do: Qt's Chinese texts are loaded in the updater too.
    EXPECT_EQ(read.value(QStringLiteral("warning_buttons")).toVariant().toStringList(),
              QStringList{QStringLiteral("确定")});
    // The old client is in place, byte for byte, with the agent's settings, and nothing half-written
    // is left beside it.
    EXPECT_EQ(ReadAll(app + QStringLiteral("/q5")), oldClient);
    EXPECT_EQ(ReadAll(app + QStringLiteral("/config.ini")), config);
    EXPECT_TRUE(QDir(app).entryList({QStringLiteral(".q5.new-*")}, QDir::Files | QDir::Hidden).isEmpty());
    // The client that ran was ended and the same program started again, once, from its folder.
    const int before = read.value(QStringLiteral("before")).toInt();
    const int after = read.value(QStringLiteral("after")).toInt();
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
    EXPECT_NE(before, after);
    EXPECT_EQ(read.value(QStringLiteral("after_program")).toString(), app + QStringLiteral("/q5"));
    const QString shows = read.value(QStringLiteral("after_shows")).toString();
    EXPECT_TRUE(shows.startsWith(QStringLiteral("Q5电销系统客户端")) || shows == QStringLiteral("有新版本"))
        << shows.toStdString();
    // One download for one press: nothing was fetched again behind the agent's back.
    EXPECT_EQ(downloads.load(), 1);
}

}  // namespace
}  // namespace q5::system_test
