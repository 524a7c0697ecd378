#include "client/workspace/WorkspaceRules.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <numeric>

#include "contract/CallState.h"

namespace q5::workspace {

// The rules run in the order A, B, C, each on the result of the one before. With all three,
// 9013800000000 (13 characters) loses its 9, is then 12 long and starts with 01, so it loses the 0
// as well and ends as 13800000000. At 11 characters rule C leaves it alone.
QString NormalizeTel(QString tel, unsigned rules) {
    // The length test keeps a number of up to 11 characters that merely begins with 9 intact.
    if ((rules & RuleA) && tel.size() >= 12 && tel.startsWith(u'9')) {
        tel.remove(0, 1);
    }
    if ((rules & RuleB) && tel.size() == 12 && tel.startsWith(QStringLiteral("01"))) {
        tel.remove(0, 1);
    }
    // Exactly ten characters without a leading 0 get one: 2100000000 becomes 02100000000.
    if ((rules & RuleC) && tel.size() == 10 && !tel.startsWith(u'0')) {
        tel.prepend(u'0');
    }
    return tel;
}

QString Timestamp14(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyyMMddHHmmss"));
}

// The parts are joined as they stand, so baseUrl has to end with its slash and the values must
// already be fit for a query.
QString CtiPageUrl(const QString& baseUrl, const QString& scrambledTel, const QString& extension,
                   const QString& calledNumber, const QDateTime& now, bool isAnswer) {
    QString url = baseUrl + QStringLiteral("usermanager/openCTI.php?tel=") + scrambledTel +
                  QStringLiteral("&fenji=") + extension + QStringLiteral("&BJTel=") + calledNumber +
                  QStringLiteral("&t=") + Timestamp14(now);
    if (isAnswer) {
        url += QStringLiteral("&type=9");
    }
    return url;
}

QString HomePageUrl(const QString& baseUrl, const QString& localMac) {
    return baseUrl + QStringLiteral("?_=") + localMac;
}

QString VerifyPageUrl(const QString& baseUrl, const QString& verifyUrl, const QString& localMac) {
    return baseUrl + verifyUrl + QStringLiteral("?_=") + localMac;
}

QString FirstUseHelpUrl(const QString& baseUrl) {
    return baseUrl + QStringLiteral("adminuser/faq2.html");
}

QString LogoutUrl(const QString& baseUrl, const QDateTime& now) {
    return baseUrl + QStringLiteral("logout.php?t=") + Timestamp14(now);
}

QString FiguresUrl(const QString& baseUrl) {
    return baseUrl + QStringLiteral("getInitInfo.php?action=iswx");
}

std::optional<QString> OpenAddressAnswer(const QString& typed) {
    const QString answer = typed.toLower();
    if (answer.isEmpty() || answer == QStringLiteral("http://")) {
        return std::nullopt;
    }
    return answer;
}

bool IsNumericText(const QString& text) {
    // Takes "12", "5.", ".5" and " +1.5e3 "; refuses empty text, a lone "." and "1e". Being
    // static, the pattern is compiled once.
    static const QRegularExpression numeric(
        QStringLiteral(R"(^[ \t]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?[ \t]*$)"));
    return numeric.match(text).hasMatch();
}

QString CallFailureText(qint16 failure) {
    using telvane::CallFailure;
    static const std::pair<CallFailure, const char*> texts[] = {
        {CallFailure::Busy, "对方忙"},
        {CallFailure::Unknown, "号码不存在"},
        {CallFailure::NoAnswer, "无人接听"},
        {CallFailure::Rejected, "对方拒接"},
    };
    for (const auto& [kind, text] : texts) {
        if (static_cast<qint16>(kind) == failure) {
            return QString::fromUtf8(text);
        }
    }
    return {};
}

NumberCheck CheckDialNumber(const QString& number) {
    if (!IsNumericText(number)) {
        return NumberCheck::NotNumeric;
    }
    return number.size() > kMaxDialLength ? NumberCheck::TooLong : NumberCheck::Ok;
}

bool IsExtensionNumber(const QString& number) {
    return number.size() < 5;
}

// Negative when to lies before from.
qint64 ClockSecondsBetween(const QDateTime& from, const QDateTime& to) {
    // Whole seconds of each time first, so 10:00:00.9 to 10:00:01.0 counts one boundary.
    return to.toSecsSinceEpoch() - from.toSecsSinceEpoch();
}

namespace {

// A marker's value as text. The address holds it percent-encoded (the browser may have decoded a
// part of it, never a "%" itself), so one decoding gives the text the page meant.
QString DecodedText(const QString& value) {
    return QUrl::fromPercentEncoding(value.toUtf8());
}

// Position of the text right after a marker, or -1.
qsizetype AfterMarker(const QString& address, const QString& marker) {
    const qsizetype p = address.indexOf(marker, 0, Qt::CaseSensitive);
    return p < 0 ? -1 : p + marker.size();
}

std::optional<NoticeReport> ParseNotice(const QString& address) {
    const qsizetype start = AfterMarker(address, QStringLiteral("blank.html?"));
    if (start < 0) {
        return std::nullopt;
    }
    // Split first: an encoded "_" is part of a field.
    const QStringList fields = address.mid(start).split(u'_');
    NoticeReport report;
    report.kind = DecodedText(fields.value(0));
    if (fields.size() > 1) {
        report.count = DecodedText(fields[1]);
    }
    if (fields.size() > 2) {
        report.lastId = DecodedText(fields[2]);
    }
    return report;
}

std::optional<QString> ParseDial(const QString& address) {
    const qsizetype start = AfterMarker(address, QStringLiteral("calling.php?Tel="));
    if (start < 0) {
        return std::nullopt;
    }
    // Searched from the value onwards, so an earlier "&userid=" cannot end it.
    // "calling.php?Tel=AB12&userid=7" gives AB12; without the marker the value runs to the end of
    // the address.
    const qsizetype end = address.indexOf(QStringLiteral("&userid="), start, Qt::CaseSensitive);
    const QString value = end < 0 ? address.mid(start) : address.mid(start, end - start);
    return value.trimmed();
}

std::optional<QString> ParseListen(const QString& address) {
    const qsizetype start = AfterMarker(address, QStringLiteral("chanspy.php?Tel="));
    if (start < 0) {
        return std::nullopt;
    }
    return DecodedText(address.mid(start)).trimmed();
}

}  // namespace

// The three searches are independent, so one address may fill several members or none.
NavigationMarkers ParseNavigation(const QString& address) {
    return NavigationMarkers{ParseNotice(address), ParseDial(address), ParseListen(address)};
}

// Kinds and boxes are numbered differently: kind 2 is box 3 and kind 3 is box 2. The match is
// exact, so "01" or " 1" gives 0.
int NoticeBoxForKind(const QString& kind) {
    if (kind == u"1") {
        return 1;
    }
    if (kind == u"2") {
        return 3;
    }
    if (kind == u"3") {
        return 2;
    }
    return 0;
}

QString NoticeText(int box, const QString& count) {
    switch (box) {
        case 1:
            return QStringLiteral("您有") + count + QStringLiteral("条待办事项！点击查看");
        case 2:
            return QStringLiteral("您有新的") + count + QStringLiteral("个未接电话！点击查看");
        case 3:
            return QStringLiteral("您有新的") + count + QStringLiteral("条未读短信！点击查看");
        default:
            return {};
    }
}

QString NoticeInitialText(int box) {
    switch (box) {
        case 1:
            return QStringLiteral("您有新的待办事项！点击查看");
        case 2:
            return QStringLiteral("您有新的0个未接电话！点击查看");
        case 3:
            return QStringLiteral("您有新的0条未读短信！点击查看");
        default:
            return {};
    }
}

// The tag goes only into the addresses of boxes 2 and 3; box 1 ignores it. An unknown box gives an
// empty string.
QString NoticeUrl(int box, const QString& baseUrl, const QString& tag) {
    // The pages expect the doubled slash after the base, as they always got it.
    switch (box) {
        case 1:
            return baseUrl + QStringLiteral("/usermanager/daiban.php");
        case 2:
            return baseUrl + QStringLiteral("/kefu/telephone.php?lastid=") + tag +
                   QStringLiteral("&IsCallOk=0");
        case 3:
            return baseUrl + QStringLiteral("/usermanager/customer_message.php?lastid=") + tag;
        default:
            return {};
    }
}

std::optional<FiguresUpdate> ParseFigures(const QString& reply) {
    const QStringList f = reply.split(u':');
    if (f.size() < 9) {
        return std::nullopt;
    }
    FiguresUpdate update;
    // An empty field leaves its optional unset, so the caller can tell "nothing sent" from a
    // value.
    if (!f[1].isEmpty()) {
        update.panel1 = f[1];
    }
    if (!f[3].isEmpty()) {
        update.monthChampion = f[3];
    }
    if (!f[5].isEmpty()) {
        update.weekChampion = f[5];
    }
    update.panel3 = QStringLiteral("本月业绩：") + f[6] + QStringLiteral("      本月排名：") + f[7];
    // f[9] exists only from ten fields on; with exactly nine, panel4 stays unset.
    if (f.size() > 9) {
        update.panel4 = QStringLiteral("今日业绩：") + f[8] + QStringLiteral("      今日排名：") + f[9];
    }
    return update;
}

// "5\r\nmore" gives 5. Text, a negative number or one too large for int gives 0, which LockDue
// takes as no lock.
int ParseLockMinutes(const QByteArray& fileContent) {
    const qsizetype eol = fileContent.indexOf("\r\n");
    const QByteArray first = (eol < 0 ? fileContent : fileContent.left(eol)).trimmed();
    bool ok = false;
    const int minutes = first.toInt(&ok);
    return ok && minutes > 0 ? minutes : 0;
}

QString ClockPanelText(const QDateTime& now) {
    return QStringLiteral("时间：") + now.toString(QStringLiteral("yy-MM-dd HH:mm:ss"));
}

}  // namespace q5::workspace

namespace q5::workspace {

// With lockInt 5 and 60 seconds a minute the lock is due from 300 clock seconds on, not at 299. An
// invalid lasttime means there is nothing to count from, so no lock.
bool LockDue(int lockInt, bool isLineBusy, bool isMinimized, const QDateTime& lasttime, const QDateTime& now,
             int secondsPerMinute) {
    if (lockInt <= 0 || isLineBusy || isMinimized || !lasttime.isValid()) {
        return false;
    }
    return ClockSecondsBetween(lasttime, now) >= static_cast<qint64>(lockInt) * secondsPerMinute;
}

// A tick that finds a request running, or misses second 1, leaves the fetch to a later minute.
bool FiguresDue(const QDateTime& now, bool inetBusy, const QString& baseUrl) {
    return now.time().second() == 1 && !inetBusy && HasWebBase(baseUrl);
}

bool HasWebBase(const QString& baseUrl) {
    return !baseUrl.isEmpty() && baseUrl != QStringLiteral("about:blank");
}

}  // namespace q5::workspace

namespace q5::workspace {

// For W = 20000 and the default sizes the browser is 19850 wide, the notices start at 16105, the
// queue button at 18730, the week badge at 17360 and the month badge at 15850.
ResizeResult ComputeResize(const ResizeInput& in) {
    ResizeResult r;
    r.browserWidth = in.W - 150;
    r.browserHeight = in.H - in.browserTop - in.statusBarHeight - 800;
    // The shares add up to 1; cutting off fractions can leave the sum a few twips below W.
    const double share[6] = {0.15, 0.2, 0.2, 0.1, 0.18, 0.17};
    for (int i = 0; i < 6; ++i) {
        r.panelWidth[i] = static_cast<int>(in.W * share[i]);
    }
    // The notices are stacked upwards: box 1 is lowest, boxes 2 and 3 each one notice height
    // higher.
    r.noticeTop[0] = r.browserHeight - in.statusBarHeight - 100;
    r.noticeLeft = r.browserWidth - in.noticeWidth - 250;
    r.noticeTop[1] = r.noticeTop[0] - in.noticeHeight;
    r.noticeTop[2] = r.noticeTop[1] - in.noticeHeight;
    r.queueLeft = in.W - in.queueWidth - 100;
    // Never over the do-not-disturb button: a narrow window puts the queue button right after it.
    if (in.noDisturbLeft + in.noDisturbWidth > r.queueLeft) {
        r.queueLeft = in.noDisturbLeft + in.noDisturbWidth;
    }
    r.weekBadgeLeft = r.queueLeft - in.queueWidth - 200;
    r.monthBadgeLeft = r.weekBadgeLeft - in.badgeWidth - 100;
    return r;
}

namespace {
constexpr int kCallWidth = 915, kQueueWidth = 1170, kBadgeWidth = 1410;
constexpr int kRightMargin = 100, kBadgeGap = 100, kBadgeAir = 30;
constexpr int kMinCallerWidth = 1800, kMinNumberWidth = 1500, kMinBadgeWidth = 1050;
// With the answer button the boxes give up more, so that every button still fits at 1024 px.
constexpr int kMinCallerWidthWithAnswer = 1200, kMinNumberWidthWithAnswer = 1200;
// A squeezed caller box from a pixel below the bar's top to the browser's.
constexpr int kCallerTallTop = 15, kCallerTallHeight = 570;
// The air between the keypad opener and the dial button, and the least of it.
constexpr int kOpenerAir = 11040 - (10500 + 390), kMinOpenerAir = 30;

// A badge between left and right bounds, at its wanted place or as far right as it may go.
void PlaceBadge(int wantedLeft, int lowest, int highest, int* left, int* width) {
    *left = std::max(wantedLeft, lowest);
    *width = std::min(kBadgeWidth, highest - *left);
    // Also catches a negative width, when the bounds leave no room at all.
    if (*width < kMinBadgeWidth) {
        *width = 0;
    }
}
}  // namespace

BarLayout FitBar(int barWidth, const ResizeResult& resized, bool withAnswer) {
    BarLayout b;
    if (withAnswer) {
        // Answer sits where hang up was; hang up and everything after it move one button on.
        b.answerLeft = b.callLeft[1];
        for (int i = 1; i < 4; ++i) {
            b.callLeft[i] += kCallWidth;
        }
        b.holdLeft += kCallWidth;
        b.consultLeft += kCallWidth;
    }
    const int minCaller = withAnswer ? kMinCallerWidthWithAnswer : kMinCallerWidth;
    const int minNumber = withAnswer ? kMinNumberWidthWithAnswer : kMinNumberWidth;
    const int needed = b.consultLeft + kCallWidth + kQueueWidth + kRightMargin;
    int shortBy = std::max(0, needed - barWidth);
    const int numberCut = std::min(shortBy, b.numberWidth - minNumber);
    shortBy -= numberCut;
    // Air the bar can spare goes before the call line's room.
    const int airCut = std::min(shortBy, kOpenerAir - kMinOpenerAir);
    shortBy -= airCut;
    const int callerCut = std::min(shortBy, b.callerWidth - minCaller);
    b.callerWidth -= callerCut;
    if (callerCut > 0) {
        b.callerTop = kCallerTallTop;
        b.callerHeight = kCallerTallHeight;
    }
    b.numberLeft -= callerCut;
    b.numberWidth -= numberCut;
    b.openerLeft -= callerCut + numberCut;
    const int cut = callerCut + numberCut + airCut;
    for (int& x : b.callLeft) {
        x -= cut;
    }
    if (withAnswer) {
        b.answerLeft -= cut;
    }
    b.holdLeft -= cut;
    b.consultLeft -= cut;
    const int callsEnd = b.consultLeft + kCallWidth;
    // Short of room the queue button follows the call buttons directly, else it keeps its place
    // unless that runs past the bar's edge.
    b.queueLeft =
        cut > 0 ? callsEnd : std::max(std::min(resized.queueLeft, barWidth - kQueueWidth), callsEnd);
    // The week badge sits left of the queue button, the month badge left of the week badge.
    const int lowest = callsEnd + kBadgeAir;
    PlaceBadge(resized.weekBadgeLeft, lowest, b.queueLeft - kBadgeAir, &b.weekBadgeLeft, &b.weekBadgeWidth);
    const int monthHighest = b.weekBadgeWidth > 0 ? b.weekBadgeLeft - kBadgeGap : b.queueLeft - kBadgeAir;
    PlaceBadge(resized.monthBadgeLeft, lowest, monthHighest, &b.monthBadgeLeft, &b.monthBadgeWidth);
    return b;
}

std::array<int, 6> FitPanels(const std::array<int, 6>& shares, const std::array<int, 6>& needs) {
    int wanted = 0, spare = 0;
    for (size_t i = 0; i < 6; ++i) {
        wanted += std::max(0, needs[i] - shares[i]);
        spare += std::max(0, shares[i] - needs[i]);
    }
    std::array<int, 6> widths = shares;
    if (wanted == 0 || spare == 0) {
        return widths;
    }
    // What moves: all that is wanted when there is room for it, else all the room there is.
    const int moved = std::min(wanted, spare);
    for (size_t i = 0; i < 6; ++i) {
        const int over = needs[i] - shares[i];
        if (over > 0) {
            widths[i] += static_cast<int>(static_cast<qint64>(over) * moved / wanted);
        } else if (over < 0) {
            // Rounded up, so the panels never take more than the bar has (and never less than their need).
            widths[i] -= static_cast<int>((static_cast<qint64>(-over) * moved + spare - 1) / spare);
        }
    }
    return widths;
}

namespace {

int Sum(const std::array<int, 6>& values) {
    return std::accumulate(values.begin(), values.end(), 0);
}

// The shares scaled to what is left for the panels.
std::array<int, 6> SharesOf(const std::array<int, 6>& shares, int room) {
    const int total = Sum(shares);
    std::array<int, 6> scaled{};
    for (size_t i = 0; i < 6; ++i) {
        scaled[i] = total > 0 ? static_cast<int>(static_cast<qint64>(shares[i]) * room / total) : 0;
    }
    return scaled;
}

}  // namespace

StatusBarFit FitStatusBar(const std::vector<StatusBarNeeds>& bySize, const std::array<int, 6>& shares,
                          int width) {
    StatusBarFit fit;
    if (bySize.empty()) {
        return fit;
    }
    const auto fits = [&](const StatusBarNeeds& n, int countdown) {
        return Sum(n.panels) + countdown <= width;
    };
    fit.size = bySize.size() - 1;
    fit.shortCountdown = true;
    for (size_t i = 0; i < bySize.size(); ++i) {
        if (i == 0 && fits(bySize[i], bySize[i].countdown)) {
            fit.size = 0;
            fit.shortCountdown = false;
            break;
        }
        if (fits(bySize[i], bySize[i].shortCountdown)) {
            fit.size = i;
            break;
        }
    }
    const StatusBarNeeds& chosen = bySize[fit.size];
    fit.shortCountdown = fit.shortCountdown && chosen.countdown > 0;
    const int countdown = fit.shortCountdown ? chosen.shortCountdown : chosen.countdown;
    fit.widths = FitPanels(SharesOf(shares, std::max(0, width - countdown)), chosen.panels);
    return fit;
}

// 915 twips are 61 pixels at 96 dpi and 76 at 120. Because of rounding, 76 pixels turn back into
// 912 twips, so keep the original value instead of converting to and fro.
int TwipsToPixels(int twips, double dpi) {
    return qRound(twips / 15.0 * dpi / 96.0);
}

int PixelsToTwips(int pixels, double dpi) {
    return qRound(pixels * 15.0 * 96.0 / dpi);
}

}  // namespace q5::workspace
