// q5 as agents use it: the real program on a virtual screen of a common size under a real window
// manager (openbox), typed on with the keyboard and clicked with the mouse (xdotool) at the places
// the accessibility bus gives, against the stand-in CRM and CTI server of this process. The drivers
// are tests/system/hand_*.py; they find things through AT-SPI and act only through X input.

#include <gtest/gtest.h>

#include <iostream>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include "CrmServer.h"
#include "DesktopFixture.h"
#include "SystemSupport.h"
#include "WorkspacePages.h"
#include "sim/cti/CtiServer.h"

namespace q5::system_test {
namespace {

struct Screen {
    int width;
    int height;
};

void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class SystemByHand : public DesktopTest, public ::testing::WithParamInterface<Screen> {
  protected:
    // The stand-ins and the program folder, and the screen and window manager of the run.
    void OpenDesk() {
        ASSERT_NO_FATAL_FAILURE(Open());
        env.insert(QStringLiteral("DEMO_SCREEN"),
                   QStringLiteral("%1x%2").arg(GetParam().width).arg(GetParam().height));
        env.insert(QStringLiteral("DEMO_WINDOW_MANAGER"), QStringLiteral("openbox"));
    }

    // A failed run keeps its output folder (screenshot, q5's and the window manager's output) in the
    // build tree, since the temporary root goes with the test.
    void TearDown() override {
        if (!HasFailure())
            return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString run =
            QStringLiteral("%1.%2")
                .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
                .replace(QLatin1Char('/'), QLatin1Char('_'));
        const QString kept = QStringLiteral(Q5_BUILD_DIR "/Testing/desktop-runs/") + run;
        QDir(kept).removeRecursively();
        if (CopyProgramFolder(tmp.filePath(QStringLiteral("out")), kept))
            std::cerr << "the run's output is kept in " << kept.toStdString() << "\n";
    }

    // How q5 ended: "exit N", "signal N", or "running" when the driver left it up.
    QString Ended() const {
        return QString::fromLatin1(ReadAll(tmp.filePath(QStringLiteral("out/q5.end")))).trimmed();
    }
    QString Q5Output() const {
        return QString::fromUtf8(ReadAll(tmp.filePath(QStringLiteral("out/q5.log"))));
    }

    // What a failing run says: the driver's steps, then q5's own output.
    std::string Why(const RunResult& run) const {
        return (run.output + QStringLiteral("\n--- q5 output ---\n") + Q5Output()).toStdString();
    }

    QString Text(const QJsonObject& read, const char* key) const {
        return read.value(QLatin1String(key)).toString();
    }

    const QString kAccount = QStringLiteral("agent01");
    const QString kPassword = QStringLiteral("Secret123");
};

TEST_P(SystemByHand, QuitQuestionAnsweredWithTheKeyboardKeepsOrEndsQ5) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    ASSERT_NO_FATAL_FAILURE(OpenDesk());

    const auto [run, read] = Run(QStringLiteral("hand_quit.py"), {QStringLiteral("--account"), kAccount,
                                                                  QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "question"), QStringLiteral("真的确认退出Q5客户端吗？"));
    // Esc and Enter (Cancel is the default) kept q5 at work; OK signed out once and ended it.
    EXPECT_EQ(read.value(QStringLiteral("kept")).toArray().size(), 2);
    EXPECT_EQ(Ended(), QStringLiteral("exit 0")) << Why(run);
    EXPECT_EQ(crm.RequestsTo("/system/logout.php").size(), 1u);
    EXPECT_EQ(cti.CountFrames(q5::sim::FrameType::Logout), 1u);
}

// An older CRM answers its text pages in GBK and names no charset: the names of the figures still
// read right on the screen.
using SystemByHandOlderCrm = SystemByHand;

TEST_P(SystemByHandOlderCrm, FiguresAnsweredInGbkWithoutACharsetShowTheirNames) {
    crm.AddAccount({kAccount.toStdString(), kPassword.toStdString(), "ok"});
    crm.SetLegacyAnswers(true);
    crm::SetFiguresReply(crm, "Yes:销售一组:x:张伟:y:李娜:5000:3:800:1");
    ASSERT_NO_FATAL_FAILURE(OpenDesk());

    const auto [run, read] =
        Run(QStringLiteral("hand_sign_in.py"),
            {QStringLiteral("--account"), kAccount, QStringLiteral("--password"), kPassword});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << Why(run);

    EXPECT_EQ(Text(read, "month_champion"), QStringLiteral("张伟"));
    EXPECT_EQ(Text(read, "week_champion"), QStringLiteral("李娜"));
    EXPECT_EQ(read.value(QStringLiteral("panels")).toArray().first().toString(), QStringLiteral("销售一组"));
    EXPECT_EQ(Text(read, "phone"), QStringLiteral("空闲中"));
}

INSTANTIATE_TEST_SUITE_P(Screen, SystemByHandOlderCrm, ::testing::Values(Screen{1024, 768}), ScreenName);

INSTANTIATE_TEST_SUITE_P(Screens, SystemByHand, ::testing::Values(Screen{1024, 768}, Screen{1920, 1080}),
                         ScreenName);

}  // namespace
}  // namespace q5::system_test
