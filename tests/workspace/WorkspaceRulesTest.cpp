// Plain rules of the main window: numbers, addresses, markers, figures, lock time.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "client/workspace/WorkspaceRules.h"

using namespace q5::workspace;

namespace {

const QString M = QStringLiteral("13912345678");  // an 11-digit mobile number

// The date is fixed, so the stamps expected below can be written out: At(9, 5, 7) turns up in an
// address as 20261221090507. Tests that cross days shift the result with addDays.
QDateTime At(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2026, 12, 21), QTime(h, m, s, ms));
}

}  // namespace

// The "90" rows pin the order. With rule A the 9 goes first, and the 0 this uncovers is then
// dropped from 0 plus the mobile number, leaving the bare 11 digits. Without rule A the 9 shields
// the 0, so the whole text comes back unchanged. A ten-digit 2123456789 gains a leading 0, while
// 0123456789, which has one already, keeps its form.
TEST(WorkspaceRules, NormalizeTelAppliesTheChosenRulesInOrder) {
    struct Case {
        QString in;
        unsigned rules;
        QString out;
    };
    const Case cases[] = {
        {"0" + M, RuleB | RuleC, M},
        {"2123456789", RuleB | RuleC, "02123456789"},
        {"0123456789", RuleB | RuleC, "0123456789"},
        {"9" + M, RuleA | RuleB | RuleC, M},
        {"90" + M, RuleA | RuleB | RuleC, M},
        {"9" + M, RuleB | RuleC, "9" + M},  // without rule A the 9 stays
        {"90" + M, RuleB | RuleC, "90" + M},
        {"912345678", RuleA | RuleB | RuleC, "912345678"},  // too short for rule A
        {"8003", RuleA | RuleB | RuleC, "8003"},
        {"", RuleA | RuleB | RuleC, ""},
        {"0" + M, 0, "0" + M},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeTel(c.in, c.rules), c.out) << c.in.toStdString() << " rules " << c.rules;
    }
}

// The pieces go in as given. An empty BJTel keeps its key with nothing after the equals sign, and
// the last argument appends type=9 behind the time stamp. Hours, minutes and seconds are padded to
// two digits, so 9:05:07 becomes 090507.
TEST(WorkspaceRules, ScreenPopAddressJoinsItsPiecesUnencoded) {
    const QString base = "http://127.0.0.1:8080/system/";
    const QDateTime t = At(9, 5, 7);
    EXPECT_EQ(CtiPageUrl(base, "0a0b", "8001", "0212345678", t, false),
              "http://127.0.0.1:8080/system/usermanager/openCTI.php?tel=0a0b&fenji=8001&BJTel=0212345678"
              "&t=20261221090507");
    EXPECT_EQ(
        CtiPageUrl(base, "0a0b", "8001", "", At(23, 59, 59), true),
        "http://127.0.0.1:8080/system/usermanager/openCTI.php?tel=0a0b&fenji=8001&BJTel=&t=20261221235959"
        "&type=9");
}

// The base brings its own closing slash, so these builders append a path without a leading one.
// The port and the scheme pass through untouched.
TEST(WorkspaceRules, WorkspaceAddresses) {
    const QString base = "https://crm.example:443/system/";
    EXPECT_EQ(HomePageUrl(base, "a1b2"), base + "?_=a1b2");
    EXPECT_EQ(VerifyPageUrl(base, "verify.php", "a1b2"), base + "verify.php?_=a1b2");
    EXPECT_EQ(FirstUseHelpUrl(base), base + "adminuser/faq2.html");
    EXPECT_EQ(LogoutUrl(base, At(14, 3, 0)), base + "logout.php?t=20261221140300");
    EXPECT_EQ(FiguresUrl(base), base + "getInitInfo.php?action=iswx");
}

TEST(WorkspaceRules, OpenAddressAnswerIsLowerCasedAndSkipsTheDefault) {
    EXPECT_EQ(OpenAddressAnswer("HTTP://Example.COM/A"), std::optional<QString>("http://example.com/a"));
    EXPECT_EQ(OpenAddressAnswer("http://"), std::nullopt);
    EXPECT_EQ(OpenAddressAnswer("HTTP://"), std::nullopt);
    EXPECT_EQ(OpenAddressAnswer(""), std::nullopt);
}

// A number here is more than a run of digits: outer spaces, one sign, a fraction and a complete
// exponent pass. An exponent without digits, a lone point, a space inside and full-width digits do
// not, nor do the phone keys * and #.
TEST(WorkspaceRules, NumericTestOfTheDialRules) {
    const std::pair<const char*, bool> cases[] = {
        {"8003", true}, {"13912345678", true}, {" 12 ", true}, {"-5", true},      {"+5", true},
        {"1.5", true},  {".5", true},          {"1e3", true},  {"1E+3", true},    {"", false},
        {"   ", false}, {"123#", false},       {"*8", false},  {"12a", false},    {"1 2", false},
        {"1e", false},  {".", false},          {"--1", false}, {"０１２", false},
    };
    for (const auto& [text, numeric] : cases) {
        // The table holds UTF-8 bytes. Decoding them as UTF-8 is what hands the full-width digits
        // over as digit characters rather than as stray bytes.
        EXPECT_EQ(IsNumericText(QString::fromUtf8(text)), numeric) << text;
    }
}

// Thirteen digits are the longest accepted number and fourteen are TooLong. An empty text counts
// as NotNumeric, so a caller needs no separate result for it.
TEST(WorkspaceRules, DialRulesOfANumber) {
    const std::pair<const char*, NumberCheck> cases[] = {
        {"8003", NumberCheck::Ok},
        {"1234567890123", NumberCheck::Ok},
        {"12345678901234", NumberCheck::TooLong},
        {"", NumberCheck::NotNumeric},
        {"<img src=x>8002", NumberCheck::NotNumeric},
        {"8002&x=1", NumberCheck::NotNumeric},
        {"123#", NumberCheck::NotNumeric},
    };
    for (const auto& [number, check] : cases) {
        EXPECT_EQ(CheckDialNumber(QString::fromUtf8(number)), check) << number;
    }
}

// The count follows the clock's seconds and not the elapsed milliseconds: from 10:00:00.900 to
// 10:00:01.000 only 100 ms pass and the result is 1, while 999 ms inside the same second give 0.
// Thirty days come to 2592000 without wrapping.
TEST(WorkspaceRules, ClockSecondsCountSecondBoundaries) {
    EXPECT_EQ(ClockSecondsBetween(At(10, 0, 0, 900), At(10, 0, 1, 0)), 1);
    EXPECT_EQ(ClockSecondsBetween(At(10, 0, 0, 0), At(10, 0, 0, 999)), 0);
    EXPECT_EQ(ClockSecondsBetween(At(10, 0, 0), At(10, 0, 6)), 6);
    EXPECT_EQ(ClockSecondsBetween(At(10, 0, 0).addDays(-30), At(10, 0, 0)), 30 * 86400);
}

TEST(WorkspaceRules, NavigationMarkers) {
    struct Case {
        QString address;
        // An empty optional means the marker or field is absent; an empty string means it is there
        // without a value. The two differ in the rows: "calling.php?Tel=" yields an empty dial
        // value, "index.php" yields none.
        std::optional<QString> kind, count, lastId, dial, listen;
    };
    const QString b = "http://127.0.0.1:1/system/";
    const Case cases[] = {
        {b + "blank.html?2_3_1045", "2", "3", "1045", {}, {}},
        {b + "blank.html?1_2", "1", "2", {}, {}, {}},
        {b + "blank.html?1", "1", {}, {}, {}, {}},
        {b + "blank.html?", "", {}, {}, {}, {}},
        {b + "Blank.html?1_2", {}, {}, {}, {}, {}},
        {b + "blank.html?3_4_77_extra", "3", "4", "77", {}, {}},
        {b + "calling.php?Tel=5a6b&userid=12", {}, {}, {}, "5a6b", {}},
        {b + "calling.php?Tel= 5a6b ", {}, {}, {}, "5a6b", {}},
        {b + "calling.php?Tel=", {}, {}, {}, "", {}},
        {b + "calling.php?Tel=&userid=", {}, {}, {}, "", {}},
        {b + "Calling.php?Tel=5a6b", {}, {}, {}, {}, {}},
        {b + "chanspy.php?Tel=8003", {}, {}, {}, {}, "8003"},
        {b + "chanspy.php?Tel=-1", {}, {}, {}, {}, "-1"},
        {b + "chanspy.php?Tel=", {}, {}, {}, {}, ""},
        // The notice fields and the listen value are texts: decoded once, split before.
        {b + "blank.html?1_%3Cimg%20src%3Dx%3E", "1", "<img src=x>", {}, {}, {}},
        {b + "blank.html?3_%E4%B8%83_7%5F7", "3", "七", "7_7", {}, {}},
        {b + "blank.html?1_%253C", "1", "%3C", {}, {}, {}},
        {b + "chanspy.php?Tel=%3Cimg%20src%3Dx%3E8002", {}, {}, {}, {}, "<img src=x>8002"},
        {b + "chanspy.php?Tel=%208003%20", {}, {}, {}, {}, "8003"},
        {b + "chanspy.php?Tel=%25381", {}, {}, {}, {}, "%381"},
        // The click-to-dial value is scrambled hex, taken as it stands.
        {b + "calling.php?Tel=%35a", {}, {}, {}, "%35a", {}},
        {b + "index.php?_=abc", {}, {}, {}, {}, {}},
        {"about:blank", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Page names are matched with their case, so Blank.html and Calling.php mark nothing.
        // Splitting at the underscores comes before decoding: 3_%E4%B8%83_7%5F7 has three fields,
        // and the %5F turns into an underscore inside the last one instead of starting a fourth. A
        // fourth field, as in 3_4_77_extra, is ignored.
        const NavigationMarkers m = ParseNavigation(c.address);
        EXPECT_EQ(m.notice.has_value(), c.kind.has_value());
        // Both sides must hold a value before they are dereferenced. A mismatch has already been
        // reported by the check above, and the dial and listen checks below still run.
        if (m.notice && c.kind) {
            EXPECT_EQ(m.notice->kind, *c.kind);
            EXPECT_EQ(m.notice->count, c.count);
            EXPECT_EQ(m.notice->lastId, c.lastId);
        }
        EXPECT_EQ(m.dialValue, c.dial);
        EXPECT_EQ(m.listenValue, c.listen);
    }
}

// Kind and box number are not the same: kind 3 goes to box 2 and kind 2 to box 3. An unknown or
// empty kind gives 0, which stands for no box, so the result has to be tested before it serves as
// a box number.
TEST(WorkspaceRules, NoticeBoxesTextsAndAddresses) {
    EXPECT_EQ(NoticeBoxForKind("1"), 1);
    EXPECT_EQ(NoticeBoxForKind("3"), 2);
    EXPECT_EQ(NoticeBoxForKind("2"), 3);
    EXPECT_EQ(NoticeBoxForKind("4"), 0);
    EXPECT_EQ(NoticeBoxForKind(""), 0);
    EXPECT_EQ(NoticeText(1, "5"), QStringLiteral("您有5条待办事项！点击查看"));
    EXPECT_EQ(NoticeText(2, "4"), QStringLiteral("您有新的4个未接电话！点击查看"));
    EXPECT_EQ(NoticeText(3, "3"), QStringLiteral("您有新的3条未读短信！点击查看"));
    const QString base = "http://h:1/system/";
    // The base ends in a slash and the notice paths start with one, hence the double slash in the
    // expected addresses. Box 1 makes no use of the last id, so the "x" does not appear.
    EXPECT_EQ(NoticeUrl(1, base, "x"), "http://h:1/system//usermanager/daiban.php");
    EXPECT_EQ(NoticeUrl(2, base, "9"), "http://h:1/system//kefu/telephone.php?lastid=9&IsCallOk=0");
    EXPECT_EQ(NoticeUrl(3, base, "1045"), "http://h:1/system//usermanager/customer_message.php?lastid=1045");
}

TEST(WorkspaceRules, FiguresReply) {
    // Fields are split at the colons and counted from 0: field 1 is the group, 3 and 5 are the
    // champions, 6 and 7 the month's figures, 8 and 9 today's.
    const auto ten = ParseFigures(QStringLiteral("Yes:一组:x:甲:y:乙:5000:3:800:1"));
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->panel1, QStringLiteral("一组"));
    EXPECT_EQ(ten->monthChampion, QStringLiteral("甲"));
    EXPECT_EQ(ten->weekChampion, QStringLiteral("乙"));
    EXPECT_EQ(ten->panel3, QStringLiteral("本月业绩：5000      本月排名：3"));
    EXPECT_EQ(ten->panel4, QStringLiteral("今日业绩：800      今日排名：1"));

    // Nine fields are the least that is accepted. The empty group and champion fields leave their
    // panels unset, and panel 4 stays unset because its second figure, field 9, is absent although
    // 800 is there.
    const auto nine = ParseFigures(QStringLiteral("No::x::y::0:-:800"));
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->panel1, std::nullopt);
    EXPECT_EQ(nine->monthChampion, std::nullopt);
    EXPECT_EQ(nine->weekChampion, std::nullopt);
    EXPECT_EQ(nine->panel3, QStringLiteral("本月业绩：0      本月排名：-"));
    EXPECT_EQ(nine->panel4, std::nullopt);

    // The third text has eight fields, one short of the minimum. Such replies give no result at
    // all rather than a partly filled one.
    for (const char* shortReply : {"", "Yes", "a:b:c:d:e:f:g:h", "<html>error</html>"}) {
        EXPECT_EQ(ParseFigures(QString::fromUtf8(shortReply)), std::nullopt) << shortReply;
    }
    // Twenty colons make 21 empty fields. Extra fields do no harm, and panel 4 is set with blank
    // figures, so its presence depends on the number of fields and not on what they hold.
    const auto longer = ParseFigures(QString(20, u':'));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->panel4, QStringLiteral("今日业绩：      今日排名："));
}

// Only the first line counts: "\r\n10" starts with an empty line and gives 0, and so do negative,
// fractional and non-numeric texts. Spaces around the number are dropped. LockDue takes 0 as no
// idle lock.
TEST(WorkspaceRules, LockMinutesFromTheFirstLine) {
    const std::pair<const char*, int> cases[] = {
        {"10\r\n", 10}, {"60", 60},    {"30\r\nrest\r\n", 30}, {"600\r\n", 600}, {"", 0},
        {"abc\r\n", 0}, {"-5\r\n", 0}, {"1.5\r\n", 0},         {"\r\n10", 0},    {" 20 \r\n", 20},
    };
    for (const auto& [content, minutes] : cases) {
        EXPECT_EQ(ParseLockMinutes(QByteArray(content)), minutes) << content;
    }
}

TEST(WorkspaceRules, IdleLockAndFiguresTiming) {
    const QDateTime last = At(10, 0, 0);
    // Ten minutes are 600 seconds, and the limit itself is already due: 599 is not, 600 is. Either
    // of the two flags holds the lock back although the time is up.
    EXPECT_FALSE(LockDue(10, false, false, last, last.addSecs(599)));
    EXPECT_TRUE(LockDue(10, false, false, last, last.addSecs(600)));
    EXPECT_FALSE(LockDue(0, false, false, last, last.addDays(2)));
    EXPECT_FALSE(LockDue(10, true, false, last, last.addSecs(600)));
    EXPECT_FALSE(LockDue(10, false, true, last, last.addSecs(600)));
    // Beyond the old 16-bit product: 600 minutes are 36000 seconds.
    EXPECT_FALSE(LockDue(600, false, false, last, last.addSecs(35999)));
    EXPECT_TRUE(LockDue(600, false, false, last, last.addSecs(36000)));

    const QString base = "http://h:1/system/";
    // Being due is a matter of the exact second: 10:07:01 is, 10:07:02 is no longer. The caller
    // therefore has to ask during that second. The flag, a blank page and an empty address each
    // turn it off.
    EXPECT_TRUE(FiguresDue(At(10, 7, 1), false, base));
    EXPECT_FALSE(FiguresDue(At(10, 7, 2), false, base));
    EXPECT_FALSE(FiguresDue(At(10, 7, 1), true, base));
    EXPECT_FALSE(FiguresDue(At(10, 7, 1), false, "about:blank"));
    EXPECT_FALSE(FiguresDue(At(10, 7, 1), false, ""));
}

// The year is cut to two digits and the other parts are padded to two, so 2027-3-4 17:5:9 reads
// 27-03-04 17:05:09.
TEST(WorkspaceRules, ClockPanel) {
    EXPECT_EQ(ClockPanelText(QDateTime(QDate(2027, 3, 4), QTime(17, 5, 9))),
              QStringLiteral("时间：27-03-04 17:05:09"));
}

TEST(WorkspaceRules, ResizeKeepsTheQueueButtonRightAndNoticesStacked) {
    struct Case {
        int W;
        int queueLeft, weekLeft, monthLeft;
    };
    // The queue button sits 1170 plus 100 from the right edge, but not left of 14700. At 15970
    // both rules agree: 15970 - 1270 = 14700. At 9000 the first rule would give 7730, so the floor
    // wins. The badges are placed leftwards from the queue button and move with it: 14700 - 1370 =
    // 13330, then 13330 - 1510 = 11820.
    const Case cases[] = {
        {20000, 20000 - 1170 - 100, 20000 - 1170 - 100 - 1170 - 200,
         20000 - 1170 - 100 - 1170 - 200 - 1410 - 100},
        {15970, 14700, 13330, 11820},  // exactly after the do-not-disturb button
        {9000, 14700, 13330, 11820},   // narrower: still directly after it
    };
    for (const Case& c : cases) {
        ResizeInput in;
        in.W = c.W;
        in.H = 9000;
        in.statusBarHeight = 300;
        const ResizeResult r = ComputeResize(in);
        EXPECT_EQ(r.queueLeft, c.queueLeft) << c.W;
        EXPECT_EQ(r.weekBadgeLeft, c.weekLeft) << c.W;
        EXPECT_EQ(r.monthBadgeLeft, c.monthLeft) << c.W;
        // The browser and the notices follow the real width even where the buttons have stopped at
        // their floor. With these heights the browser is 7300 high and the notices stand at 6900,
        // 5925 and 4950, the first one lowest.
        EXPECT_EQ(r.browserWidth, c.W - 150);
        EXPECT_EQ(r.browserHeight, 9000 - 600 - 300 - 800);
        EXPECT_EQ(r.noticeTop[0], r.browserHeight - 300 - 100);
        EXPECT_EQ(r.noticeTop[1], r.noticeTop[0] - 975);
        EXPECT_EQ(r.noticeTop[2], r.noticeTop[1] - 975);
        EXPECT_EQ(r.noticeLeft, c.W - 150 - 3495 - 250);
    }
    // Height and status bar keep their defaults here because only widths are checked. Of 20000 the
    // tested panels get 15, 20, 10, 18 and 17 percent.
    ResizeInput in;
    in.W = 20000;
    const ResizeResult r = ComputeResize(in);
    EXPECT_EQ(r.panelWidth[0], 3000);
    EXPECT_EQ(r.panelWidth[1], 4000);
    EXPECT_EQ(r.panelWidth[3], 2000);
    EXPECT_EQ(r.panelWidth[4], 3600);
    EXPECT_EQ(r.panelWidth[5], 3400);
    // A twip is 1/1440 inch, so a pixel is 15 twips at 96 dpi and 7.5 at 192 dpi: 915 / 15 = 61
    // and 915 / 7.5 = 122.
    EXPECT_EQ(TwipsToPixels(915), 61);
    EXPECT_EQ(TwipsToPixels(915, 192), 122);
    EXPECT_EQ(PixelsToTwips(61), 915);
}

TEST(WorkspaceRules, TheBarFitsFromTheNarrowestScreenTheCallLineLastAndBadgesOnLeftoverRoom) {
    struct Case {
        int barWidth;
        int callerWidth;            // after the number box and the air, the caller-display box gives room up
        int monthWidth, weekWidth;  // 0: hidden
        bool withAnswer = false;    // a softphone back-end's bar, with the answer button
        int numberWidth = -1;       // checked when not -1
    };
    // Once the number box is at its least, the caller box pays twip for twip: from 15360 to 15240
    // the bar loses 120 and the caller box goes from 2070 to 1950. With the answer button the
    // number box may shrink further, to 1200 instead of 1500. Badges appear only in rows where
    // both boxes have their full width.
    const Case cases[] = {
        {15360, 3570 - 1500, 0, 0, false, 1500},  // 1024 px: number box and air at their least
        {17280, 3570, 0, 0, false, 2320 - 520},   // 1152 px: the number box shrinks a little
        {19200, 3570, 0, 1340, false, 2320},      // 1280 px: the week badge, shrunk
        {20490, 3570, 1190, 1340},                // 1366 px: both, shrunk, clear of every button
        {28800, 3570, 1410, 1340},
        {15240, 3570 - 1620, 0, 0, false, 1500},  // 1024 px less a window frame: every button inside
        {12000, 1800, 0, 0, false, 1500},         // narrower than any screen: both boxes at their least
        // With the answer button one button more has to fit: the boxes give up more room.
        {15360, 3570 - 2115, 0, 0, true, 1200},  // 1024 px
        {15240, 3570 - 2235, 0, 0, true, 1200},  // 1024 px less a window frame
        {17280, 3570 - 195, 0, 0, true, 1200},   // 1152 px
        {19200, 3570, 0, 0, true, 2320},         // 1280 px: no room left for a badge
        {20490, 3570, 0, 1340, true, 2320},      // 1366 px: the week badge
        {28800, 3570, 1410, 1340, true, 2320},
        {12000, 1200, 0, 0, true, 1200},  // narrower than any screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barWidth);
        SCOPED_TRACE(c.withAnswer ? "with the answer button" : "without the answer button");
        ResizeInput in;
        in.W = c.barWidth;
        // FitBar starts from the places ComputeResize worked out for the same width, so both must
        // be given the same bar width.
        const BarLayout b = FitBar(c.barWidth, ComputeResize(in), c.withAnswer);
        EXPECT_EQ(b.callerWidth, c.callerWidth);
        // A squeezed call line has the bar's height for a second line.
        EXPECT_EQ(b.callerHeight, c.callerWidth < 3570 ? 570 : 465);
        EXPECT_GE(b.callerTop, 0);
        EXPECT_LE(b.callerTop + b.callerHeight, 600);  // above the browser
        if (c.numberWidth >= 0) {
            EXPECT_EQ(b.numberWidth, c.numberWidth);
        }
        EXPECT_EQ(b.monthBadgeWidth, c.monthWidth);
        EXPECT_EQ(b.weekBadgeWidth, c.weekWidth);
        // Left to right without overlap, the queue button inside the bar whenever it can be.
        EXPECT_GE(b.callerLeft, 4 * 915 + 915);  // after the stop button
        EXPECT_LE(b.callerLeft + b.callerWidth, b.numberLeft);
        EXPECT_LE(b.numberLeft + b.numberWidth, b.openerLeft);
        EXPECT_LE(b.openerLeft + 390 + 30, b.callLeft[0]);  // some air before dial
        // Dial, (answer,) hang up, transfer, do-not-disturb, hold, consult: side by side.
        std::vector<int> buttons{b.callLeft[0]};
        // The answer button takes the slot between dial and hang up and pushes the rest one button
        // to the right. Without it, its left edge is reported as 0, which is not a place to draw
        // at.
        if (c.withAnswer) {
            buttons.push_back(b.answerLeft);
        } else {
            EXPECT_EQ(b.answerLeft, 0);
        }
        buttons.insert(buttons.end(),
                       {b.callLeft[1], b.callLeft[2], b.callLeft[3], b.holdLeft, b.consultLeft});
        // Each button must start exactly where the one before ends, 915 further on, so both a gap
        // and an overlap fail. Writing i + 1 on the left avoids subtracting from an unsigned size.
        for (size_t i = 0; i + 1 < buttons.size(); ++i)
            EXPECT_EQ(buttons[i] + 915, buttons[i + 1]) << "button " << i;
        const int callsEnd = b.consultLeft + 915;
        EXPECT_GE(b.queueLeft, callsEnd);
        // In the 12000 rows the boxes are at their least and the buttons keep their width, so the
        // queue button is not required to stay inside the bar there.
        if (c.barWidth >= 15240) {  // 1024 px less a window frame
            EXPECT_LE(b.queueLeft + 1170, c.barWidth);
        }
        // A hidden badge has width 0 and its position means nothing, so it is not checked. Rows
        // with a month badge also show the week badge, which makes the week badge's left edge a
        // valid limit for the month badge.
        if (c.weekWidth > 0) {
            EXPECT_GT(b.weekBadgeLeft, callsEnd);
            EXPECT_LT(b.weekBadgeLeft + b.weekBadgeWidth, b.queueLeft);
        }
        if (c.monthWidth > 0) {
            EXPECT_GT(b.monthBadgeLeft, callsEnd);
            EXPECT_LT(b.monthBadgeLeft + b.monthBadgeWidth, b.weekBadgeLeft);
        }
    }
}

TEST(WorkspaceRules, PanelsLendTheirSpareWidthToTextsThatNeedMore) {
    struct Case {
        std::array<int, 6> shares, needs, widths;
    };
    // In the first row panel 4 lacks 100 and panels 1 and 2 can spare 50 each, so all needs are
    // met. In the second the spare width is 20 and two panels lack 100 each, so each gets 10 and
    // ends at 110. In the third nobody lacks anything, and no panel is cut down to its need.
    const Case cases[] = {
        // Room enough: panel 4 takes what it needs from the panels with room, in proportion.
        {{100, 100, 100, 100, 100, 100}, {50, 50, 100, 200, 100, 100}, {50, 50, 100, 200, 100, 100}},
        // Not enough room: all the spare width goes, shared by what each one lacks.
        {{100, 100, 100, 100, 100, 100}, {80, 100, 200, 200, 100, 100}, {80, 100, 110, 110, 100, 100}},
        // Everything fits its share: the shares stand.
        {{100, 100, 100, 100, 100, 100}, {10, 20, 30, 40, 50, 60}, {100, 100, 100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitPanels(c.shares, c.needs), c.widths);
    }
}

TEST(WorkspaceRules, TheStatusBarShortensTheCountdownBeforeItsFontAndKeepsEveryTextWhole) {
    // The shares are thousandths of the width and add up to 1000. The needs run from the largest
    // font to the smallest, because the size in the result is an index into that list.
    const std::array<int, 6> shares{150, 200, 200, 100, 180, 170};
    // Needs at 10.5, 10 and 9.5 pt; the countdown long and short.
    const std::vector<StatusBarNeeds> bySize{{{60, 130, 270, 260, 220, 180}, 210, 130},
                                             {{57, 124, 257, 248, 210, 171}, 200, 124},
                                             {{54, 118, 245, 236, 200, 163}, 190, 118}};
    struct Case {
        const char* why;
        std::vector<StatusBarNeeds> needs;
        int width;
        size_t size;
        bool shortCountdown;
    };
    auto up = bySize;
    for (StatusBarNeeds& n : up) {
        n.countdown = n.shortCountdown = 0;
    }
    // At the design size the panels need 1120, with the long countdown 1330 and with the short one
    // 1250. So 1400 takes the long form, 1300 the short one, and 1200 moves on to the next size,
    // where 1067 + 124 = 1191 fits. With the link up the countdown needs nothing, and 1067 fits
    // into 1070 at that same size.
    const Case cases[] = {
        {"a wide bar: all at the design size", bySize, 1400, 0, false},
        {"the countdown gives way first", bySize, 1300, 0, true},
        {"then the font, a half point at a time", bySize, 1200, 1, true},
        {"nothing fits: the least size", bySize, 900, 2, true},
        {"the link up: no countdown to shorten", up, 1070, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const StatusBarFit fit = FitStatusBar(c.needs, shares, c.width);
        EXPECT_EQ(fit.size, c.size);
        EXPECT_EQ(fit.shortCountdown, c.shortCountdown);
        const StatusBarNeeds& n = c.needs[fit.size];
        const int countdown = fit.shortCountdown ? n.shortCountdown : n.countdown;
        int total = 0;
        for (size_t i = 0; i < 6; ++i) {
            total += fit.widths[i];
            // A panel is promised its full need only if all needs and the countdown fit together.
            // At 900 even the least size needs 1016 + 118 = 1134, so texts may be cut there, yet
            // the total below must still stay within the bar.
            if (std::accumulate(n.panels.begin(), n.panels.end(), 0) + countdown <= c.width) {
                EXPECT_GE(fit.widths[i], n.panels[i]) << "panel " << i + 1;
            }
        }
        EXPECT_LE(total + countdown, c.width);
    }
}
