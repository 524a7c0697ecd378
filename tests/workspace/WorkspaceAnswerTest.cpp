// The softphone bar carries 接听 exactly when pbxtype.ini makes the control host the SIP back-end:
// a PBX type the control reads as 0 (0, 7, any text) with the SIP class as hostedclsid. q5 takes
// that from pbxtype.ini's one reader, as the control does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFile>

#include "WorkspaceFixture.h"
#include "client/session/Session.h"
#include "client/workspace/frmMain.h"

namespace q5::test {
namespace {

TEST_F(WorkspaceTest, TheBarCarriesAnswerWhenTheControlHostsTheSipBackEnd) {
    const char* sip = "hostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n";
    const struct {
        const char* what;
        std::string ini;
        bool answer;
    } cases[] = {
        {"pbxtype 0 with the SIP class", std::string("[system]\r\npbxtype=0\r\n") + sip, true},
        {"pbxtype 7 is the hosted back-end too", std::string("[system]\r\npbxtype=7\r\n") + sip, true},
        {"pbxtype 2 is the CTI link", std::string("[system]\r\npbxtype=2\r\n") + sip, false},
        {"pbxtype 0 with another class",
         "[system]\r\npbxtype=0\r\nhostedclsid={ADE6AE54-9966-47DC-BB32-7D5BCBD37ED9}\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile ini(File(QStringLiteral("pbxtype.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(c.ini.data(), static_cast<qint64>(c.ini.size()));
        ini.close();
        OpenMainOnly();
        const auto* button = main().findChild<QAbstractButton*>(QStringLiteral("AnswerButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isVisible(), c.answer);
        EXPECT_EQ(button->accessibleName(), QStringLiteral("接听"));
        const auto* action = main().findChild<QAction*>(QStringLiteral("AnswerAction"));
        EXPECT_EQ(action != nullptr, c.answer);
        if (action != nullptr) {
            EXPECT_EQ(action->text(), QStringLiteral("接听"));
            EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F1));
        }
        q5::session().gsBaseUrl.clear();  // no quit question
        delete &main();
    }
}

}  // namespace
}  // namespace q5::test
