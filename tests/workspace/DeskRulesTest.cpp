// The desk's plain rules: the reconnect count against the control's reports, and the call list's
// bookkeeping at its edges.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "client/platform/AgentFiles.h"
#include "client/platform/TelvaneIds.h"
#include "client/workspace/AnswerControl.h"
#include "client/workspace/LinkHealth.h"
#include "client/workspace/RecentCalls.h"

using q5::workspace::LinkHealth;
using q5::workspace::RecentCalls;

namespace {

const QDateTime T0(QDate(2026, 12, 22), QTime(10, 0, 0));

TEST(LinkHealth, CountsAttemptsAndFollowsTheControlsTenthAttemptReports) {
    struct Step {
        int atMs;
        bool report;  // a further break report of the control at this moment
        int attempts;
        int secondsToNext;
    };
    // reconnectms 2000; the link is slow to fail, so the control's report comes late: the count
    // jumps to the reported ten and counts on from there.
    const Step steps[] = {{0, false, 0, 2},     {1500, false, 0, 1},  {2000, false, 1, 2},
                          {19999, false, 9, 1}, {23000, true, 10, 2}, {25000, false, 11, 2},
                          {45500, true, 20, 2}, {46000, false, 20, 2}};
    LinkHealth health(2000);
    health.Down(T0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atMs);
        const QDateTime now = T0.addMSecs(s.atMs);
        if (s.report)
            health.Reported(now);
        EXPECT_EQ(health.attempts(now), s.attempts);
        EXPECT_EQ(health.secondsToNext(now), s.secondsToNext);
    }
    EXPECT_EQ(health.StatusText(T0.addMSecs(46000)), QStringLiteral("CTI重连：已尝试20次，2秒后再试"));
    health.Up();
    EXPECT_FALSE(health.isDown());
    EXPECT_TRUE(health.StatusText(T0).isEmpty());
}

TEST(LinkHealth, ReconnectIntervalFromPbxTypeIni) {
    QTemporaryDir dir;
    struct Case {
        QByteArray text;
        int ms;
    };
    const Case cases[] = {{"[system]\r\npbxtype=2\r\nreconnectms=750\r\n", 750},
                          {"[system]\r\nreconnectms=0\r\n", 5000},
                          {"[system]\r\nreconnectms=soon\r\n", 5000},
                          {"[other]\r\nreconnectms=750\r\n", 5000}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("pbxtype.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        EXPECT_EQ(q5::workspace::ReadReconnectMs(path), c.ms) << c.text.toStdString();
    }
    EXPECT_EQ(q5::workspace::ReadReconnectMs(dir.filePath(QStringLiteral("missing.ini"))), 5000);
}

TEST(RecentCalls, KeepsTheNewestFiftyAndClosesAnOpenCallOnANewOne) {
    RecentCalls calls;
    for (int i = 0; i < 55; ++i) {
        calls.Dialled(QString::number(80000 + i), T0.addSecs(i * 10));
        calls.Ended(T0.addSecs(i * 10 + 5));
    }
    ASSERT_EQ(calls.calls().size(), RecentCalls::kLimit);
    EXPECT_EQ(calls.calls().front().number, QStringLiteral("80054"));
    EXPECT_EQ(calls.calls().back().number, QStringLiteral("80005"));

    calls.Clear();
    calls.Ringing(QStringLiteral("13900000001"), T0);
    calls.Answered(QStringLiteral("013900000001"), T0.addSecs(2));  // as received, not normalised
    calls.Ringing(QStringLiteral("13900000002"), T0.addSecs(12));   // a second caller while talking
    EXPECT_TRUE(calls.isRinging());
    calls.Ended(T0.addSecs(20));
    calls.Answered(QStringLiteral("13900000003"), T0.addSecs(30));  // link back mid-call
    calls.Ended(T0.addSecs(40));
    EXPECT_FALSE(calls.Ended(T0.addSecs(41)));
    ASSERT_EQ(calls.calls().size(), 3);
    EXPECT_EQ(calls.calls()[2].number, QStringLiteral("13900000001"));
    EXPECT_EQ(calls.calls()[2].seconds, 10);
    EXPECT_FALSE(calls.calls()[1].answered);
    EXPECT_EQ(calls.calls()[0].seconds, 10);
    EXPECT_FALSE(calls.calls()[0].outbound);

    // The stored form reads back the same; an unreadable entry is skipped.
    EXPECT_EQ(RecentCalls::FromJson(calls.ToJson()), calls.calls());
    EXPECT_EQ(RecentCalls::FromJson(R"({"calls":[{"time":"x","number":"1"},{"time":"2026-12-22T10:00:00",
        "direction":"in","number":"8001","seconds":3,"answered":true}]})")
                  .size(),
              1);
    EXPECT_TRUE(RecentCalls::FromJson("not json").isEmpty());
}

}  // namespace

namespace {

// Whatever an account holds, its folder is one plain name below agents/.
TEST(AgentFolder, EveryAccountGetsOnePlainFolderOfItsOwn) {
    QTemporaryDir dir;
    qputenv("Q5_PROGRAM_DIR", QFile::encodeName(dir.path()));
    const QString base = QDir(dir.path()).absolutePath() + QStringLiteral("/agents/");
    struct Case {
        QString account;
        QString folder;
    };
    const Case cases[] = {{QStringLiteral("agent01"), QStringLiteral("agent01")},
                          {QStringLiteral("a_b-9"), QStringLiteral("a_b-9")},
                          {QStringLiteral("../etc"), QStringLiteral("x2e2e2f657463")},
                          {QStringLiteral("张三"), QStringLiteral("xe5bca0e4b889")},
                          {QStringLiteral("a/b"), QStringLiteral("x612f62")},
                          {QString(), QStringLiteral("x")}};
    for (const Case& c : cases) {
        EXPECT_EQ(q5::AgentFolder(c.account), base + c.folder + QLatin1Char('/')) << c.account.toStdString();
    }
    const QString file = q5::AgentFile(QStringLiteral("agent01"), QStringLiteral("recent-calls.json"));
    EXPECT_TRUE(QFileInfo(file).dir().exists());
    qunsetenv("Q5_PROGRAM_DIR");
}

}  // namespace

// The answer button is on the bar only for a softphone: PBX type 0 hosting the SIP back-end.
TEST(AnswerButton, IsOnTheBarOnlyWhenPbxTypeIniSelectsTheSipBackEnd) {
    struct Case {
        const char* ini;
        bool softphone;
    };
    const Case cases[] = {
        {"[system]\r\npbxtype=0\r\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n", true},
        {"[system]\r\npbxtype= 0 \r\nhostedclsid= {6f0c2b1e-8a4d-4e57-9b3c-2d7e5a1f4c88} \r\n", true},
        {"[system]\r\npbxtype=2\r\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n", false},  // CTI
        {"[system]\r\npbxtype=0\r\nhostedclsid={ADE6AE54-9966-47DC-BB32-7D5BCBD37ED9}\r\n", false},  // other
        {"[system]\r\npbxtype=0\r\n", false},
        {"[system]\r\npbxtype=zero\r\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n", false},
        {"", false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        const QString path = dir.filePath(QStringLiteral("pbxtype.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.ini);
        f.close();
        EXPECT_EQ(q5::workspace::IsSoftphoneBackEnd(path), c.softphone);
    }
    EXPECT_FALSE(q5::workspace::IsSoftphoneBackEnd(dir.filePath(QStringLiteral("missing.ini"))));
}

// Offered from a ring with a number until the call is answered, ends, or the phone goes offline.
TEST(AnswerButton, IsOfferedFromTheRingUntilTheCallIsAnsweredOrEnds) {
    using namespace q5::telvane::event;
    const QVariantList ring{1, 0, 0, 0, QStringLiteral("13800001111"), QString()};
    const QVariantList silentRing{1, 0, 0, 0, QString(), QString()};
    struct Step {
        int dispid;
        QVariantList args;
        bool loggedIn;
        bool before;
        bool after;
    };
    const Step steps[] = {
        {kCalledRing, ring, true, false, true},
        {kCalledRing, ring, false, false, false},       // offline: the window ignores the ring
        {kCalledRing, silentRing, true, false, false},  // no number: ignored too
        {kCalledRing, silentRing, true, true, true},    // a second ring keeps the first one's offer
        {kDial, {}, true, true, true},                  // unrelated events leave it
        {kDial, {}, false, true, false},
        {kConnected, {}, true, true, false},
        {kIdle, {}, true, true, false},
        {kHurryHangUp, {}, true, true, false},
        {kSockError, {}, false, true, false},
        {kLoginOK, {}, true, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dispid);
        EXPECT_EQ(q5::workspace::AnswerOfferedAfter(s.dispid, s.args, s.loggedIn, s.before), s.after);
    }
}
