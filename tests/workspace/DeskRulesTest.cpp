// The desk's plain rules: the reconnect count against the control's reports, and the call list's
// bookkeeping at its edges.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "component/Registry.h"

#include "client/platform/TelvaneIds.h"
#include "client/workspace/AnswerControl.h"
#include "client/workspace/DiagnosticsBundle.h"
#include "client/workspace/LinkHealth.h"
#include "client/workspace/RecentCalls.h"

using q5::workspace::LinkHealth;
using q5::workspace::RecentCall;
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
        EXPECT_EQ(q5::workspace::ReadReconnectMs({path}), c.ms) << c.text.toStdString();
    }
    EXPECT_EQ(q5::workspace::ReadReconnectMs({dir.filePath(QStringLiteral("missing.ini"))}), 5000);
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

    // The stored form reads back the same.
    const RecentCalls::ReadBack back = RecentCalls::FromJson(calls.ToJson());
    EXPECT_EQ(back.calls, calls.calls());
    EXPECT_FALSE(back.damaged);
}

// Five calls as the list writes them.
QByteArray FiveStored() {
    RecentCalls calls;
    for (int i = 0; i < 5; ++i) {
        calls.Ringing(QString::number(13900000001LL + i), T0.addSecs(i * 60));
        calls.Answered(QString::number(13900000001LL + i), T0.addSecs(i * 60 + 3));
        calls.Ended(T0.addSecs(i * 60 + 20));
    }
    return calls.ToJson();
}

// A file cut short anywhere keeps every entry that ended before the cut, and says it is damaged.
TEST(RecentCalls, AFileCutShortKeepsTheEntriesBeforeTheCut) {
    const QByteArray whole = FiveStored();
    const QList<RecentCall> all = RecentCalls::FromJson(whole).calls;
    ASSERT_EQ(all.size(), 5);
    for (qsizetype length = 0; length < whole.size(); ++length) {
        const QByteArray cut = whole.left(length);
        // Entries hold no braces of their own: each '}' but the last closes one entry.
        const qsizetype ended = std::min<qsizetype>(cut.count('}'), 5);
        const RecentCalls::ReadBack back = RecentCalls::FromJson(cut);
        ASSERT_EQ(back.calls, all.mid(0, ended)) << "cut after " << length << " bytes";
        // Only the final newline may go without losing anything of the form.
        EXPECT_EQ(back.damaged, length < whole.trimmed().size()) << "cut after " << length << " bytes";
    }
}

TEST(RecentCalls, EntriesThatDoNotReadOrAreTooLongAreLeftOutAndTheRestKept) {
    const QByteArray good1 =
        R"({"time":"2026-12-22T10:00:00","direction":"in","number":"8001","seconds":3,"answered":true})";
    const QByteArray good2 =
        R"({"time":"2026-12-22T11:00:00","direction":"out","number":"0213900000001","seconds":0,"answered":false})";
    auto file = [](const QList<QByteArray>& entries) { return "{\"calls\":[" + entries.join(",") + "]}"; };
    auto withNumber = [](const QByteArray& number) {
        return R"({"time":"2026-12-22T12:00:00","direction":"in","number":")" + number +
               R"(","seconds":1,"answered":true})";
    };
    auto withName = [](const QByteArray& name) {
        return R"({"time":"2026-12-22T12:00:00","direction":"in","number":"8003","seconds":1,"answered":true,"name":")" +
               name + R"("})";
    };
    struct Case {
        const char* what;
        QByteArray text;
        int kept;  // of good1, good2 in that order
        bool damaged;
    };
    const Case cases[] = {
        {"both good", file({good1, good2}), 2, false},
        {"white space anywhere", " {\n\"calls\" :\t[ " + good1 + " ,\r\n" + good2 + " ] }\n", 2, false},
        {"an empty list", R"({"calls":[]})", 0, false},
        {"a number of 13 digits is dialled", file({good1, withNumber("0213900000001"), good2}), 3, false},
        {"a number of 14 is not", file({good1, withNumber("02139000000012"), good2}), 2, true},
        {"a number of 10 MB", file({good1, withNumber(QByteArray(10 * 1024 * 1024, '1')), good2}), 2, true},
        {"an entry padded past 1 KiB", file({good1, good2.chopped(1) + QByteArray(1100, ' ') + "}"}), 1,
         true},
        {"an entry without a time", file({R"({"number":"8001"})", good1, good2}), 2, true},
        {"braces and quotes inside a text", file({good1, withNumber(R"(1}\"{)"), good2}), 3, false},
        {"a caller's name of 64 characters", file({good1, withName(QString(64, u'张').toUtf8()), good2}), 3,
         false},
        {"one of 65 is none of ours", file({good1, withName(QString(65, u'张').toUtf8()), good2}), 2, true},
        {"a stray byte between entries", "{\"calls\":[" + good1 + ",x" + good2 + "]}", 1, true},
        {"a missing comma", "{\"calls\":[" + good1 + good2 + "]}", 1, true},
        {"a bracket that does not match", "{\"calls\":[" + good1 + "," + good2.chopped(1) + "]}", 1, true},
        {"junk after the list", file({good1, good2}) + "junk", 2, true},
        {"another shape", R"({"list":[]})", 0, true},
        {"not JSON", "not json", 0, true},
        {"empty", "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecentCalls::ReadBack back = RecentCalls::FromJson(c.text);
        EXPECT_EQ(back.calls.size(), c.kept);
        EXPECT_EQ(back.damaged, c.damaged);
        if (c.kept >= 2) {
            EXPECT_EQ(back.calls.front().number, QStringLiteral("8001"));
            EXPECT_EQ(back.calls.back().number, QStringLiteral("0213900000001"));
        }
    }
}

// The caller's name the SIP back-end gave goes with the call, into the file and back, cut to the bound.
TEST(RecentCalls, ACallersNameIsKeptWithTheCall) {
    RecentCalls calls;
    calls.Ringing(QStringLiteral("13900000001"), T0, QStringLiteral("张三"));
    ASSERT_TRUE(calls.Ended(T0.addSecs(5)));
    calls.Ringing(QStringLiteral("13900000002"), T0.addSecs(10), QString(100, u'x'));
    ASSERT_TRUE(calls.Ended(T0.addSecs(15)));
    EXPECT_EQ(calls.calls().back().name, QStringLiteral("张三"));
    EXPECT_EQ(calls.calls().front().name, QString(RecentCalls::kMaxNameLength, u'x'));
    EXPECT_EQ(RecentCalls::FromJson(calls.ToJson()).calls, calls.calls());
    EXPECT_EQ(RecentCallColumns(calls.calls().back(), [](const QString& n) { return n; }).at(3),
              QStringLiteral("张三"));
}

// What the list could not read back it never holds: a longer number is no call to dial again.
TEST(RecentCalls, ANumberLongerThanTheDialRulesDialIsNotListed) {
    RecentCalls calls;
    calls.Ringing(QStringLiteral("02139000000012"), T0);
    EXPECT_FALSE(calls.Ended(T0.addSecs(5)));
    calls.Dialled(QStringLiteral("0213900000001"), T0.addSecs(10));
    EXPECT_TRUE(calls.Ended(T0.addSecs(15)));
    EXPECT_EQ(RecentCalls::FromJson(calls.ToJson()).calls, calls.calls());
}

}  // namespace

// The answer button is on the bar only for a softphone: the SIP back-end hosted for PBX type 0, as
// pbxtype.ini's one reader gives the type to the control.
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
        // 7 and text are PBX type 0 to the control, which then hosts the SIP back-end: 接听 is offered.
        {"[system]\r\npbxtype=7\r\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n", true},
        {"[system]\r\npbxtype=zero\r\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n", true},
        {"[system]\r\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n", false},  // 2 by default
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
        EXPECT_EQ(q5::workspace::IsSoftphoneBackEnd({path}), c.softphone);
    }
    EXPECT_FALSE(q5::workspace::IsSoftphoneBackEnd({dir.filePath(QStringLiteral("missing.ini"))}));
}

// The support desk's q5.ini summary is of what q5 reads: the administrator's keys under the agent's.
TEST(DiagnosticsSummary, NamesTheKeysOfEveryLayerWithoutTheirValues) {
    QTemporaryDir dir;
    const QString admin = dir.filePath(QStringLiteral("admin.ini")),
                  agent = dir.filePath(QStringLiteral("agent.ini"));
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(admin, "[q5]\r\nRequestKey=Adm1n5\r\n");
    write(agent, "[q5]\r\nmakername=Own\r\n");
    const QString summary = q5::workspace::SettingsKeysSummary({admin, agent});
    EXPECT_TRUE(summary.contains(QStringLiteral("RequestKey: set\n"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("MakerName: set\n"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("TelKey: not set\n"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("Adm1n5")));
    EXPECT_EQ(q5::workspace::SettingsKeysSummary({dir.filePath(QStringLiteral("none.ini"))})
                  .count(QStringLiteral("(no q5.ini)")),
              1);
}

// The control's registration in the support desk's archive is the one activation uses: a packaged
// desk registers it in the machine's registry alone, and the agent's own file, if it has the class,
// hides the machine's entry.
TEST(DiagnosticsSummary, NamesTheControlsRegistrationWhereActivationFindsIt) {
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("user/registry.ini"));
    const QString machine = dir.filePath(QStringLiteral("xdg/q5/registry.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(machine).path()));
    struct Restore {
        const char* name;
        bool set = qEnvironmentVariableIsSet(name);
        QByteArray value = qgetenv(name);
        ~Restore() { set ? qputenv(name, value) : qunsetenv(name); }
    } restore[] = {{"Q5_REGISTRY"}, {"XDG_CONFIG_DIRS"}};
    qputenv("Q5_REGISTRY", user.toUtf8());
    qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("xdg")).toUtf8());
    const auto registerAt = [](const QString& file, const char* module) {
        com::ClassRegistration entry;
        entry.clsid = *com::ParseGuid(q5::telvane::kClassId);
        entry.modulePath = module;
        entry.progId = "TELVANE.TelvaneCtrl.1";
        entry.version = "1.0";
        return com::ClassRegistry(file.toStdString()).RegisterClass(entry);
    };
    EXPECT_TRUE(q5::workspace::RegistrySummary().contains(QStringLiteral(": not registered")));
    ASSERT_EQ(registerAt(machine, "/opt/q5/libtelvane.so"), com::S_OK);
    const QString machineOnly = q5::workspace::RegistrySummary();
    EXPECT_TRUE(machineOnly.startsWith(QStringLiteral("registry: ") + machine + QLatin1Char('\n')))
        << machineOnly.toStdString();
    EXPECT_TRUE(machineOnly.contains(QStringLiteral("InprocServer32=/opt/q5/libtelvane.so\n")));
    ASSERT_EQ(registerAt(user, "/home/agent/q5/libtelvane.so"), com::S_OK);
    const QString both = q5::workspace::RegistrySummary();
    EXPECT_TRUE(both.startsWith(QStringLiteral("registry: ") + user + QLatin1Char('\n')))
        << both.toStdString();
    EXPECT_TRUE(both.contains(QStringLiteral("InprocServer32=/home/agent/q5/libtelvane.so\n")));
}
