#pragma once
// Rules of the main window that need no window: number normalising, the web addresses it
// builds, the markers pages navigate to, the figures reply and lock.ini. The form applies them.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace q5::workspace {

// Rules of NormalizeTel; calledRing uses B|C, connected A|B|C.
enum TelRule : unsigned { RuleA = 1, RuleB = 2, RuleC = 4 };
QString NormalizeTel(QString tel, unsigned rules);

// "yyyyMMddhhnnss" of the web requests.
QString Timestamp14(const QDateTime& t);

// Screen-pop address; scrambledTel is ScrambleHex(NormalizeTel(..), TelKey).
QString CtiPageUrl(const QString& baseUrl, const QString& scrambledTel, const QString& extension,
                   const QString& calledNumber, const QDateTime& now, bool isAnswer);

QString HomePageUrl(const QString& baseUrl, const QString& localMac);
QString VerifyPageUrl(const QString& baseUrl, const QString& verifyUrl, const QString& localMac);
QString FirstUseHelpUrl(const QString& baseUrl);
QString LogoutUrl(const QString& baseUrl, const QDateTime& now);
QString FiguresUrl(const QString& baseUrl);

// The open-address box: nullopt when nothing is to be opened.
std::optional<QString> OpenAddressAnswer(const QString& typed);

// The platform's numeric test: digits with optional sign, decimal point and exponent, blanks around.
bool IsNumericText(const QString& text);

// The dial rules a number meets before it goes to the switch: the numeric test, then at most
// kMaxDialLength characters ("被叫号码太长！" beyond it).
inline constexpr int kMaxDialLength = 13;
enum class NumberCheck { Ok, NotNumeric, TooLong };
NumberCheck CheckDialNumber(const QString& number);

// Extensions are short; a number of 5 or more characters is an outside number (it gets the
// outside-line prefix when dialled).
bool IsExtensionNumber(const QString& number);

// Why a call or a transfer failed, as the agent reads it (telvane::CallFailure); empty when not said.
QString CallFailureText(qint16 failure);

// Whole clock seconds between two times (second boundaries crossed).
qint64 ClockSecondsBetween(const QDateTime& from, const QDateTime& to);

// Notice kinds as pages report them, and the box each one uses.
struct NoticeReport {
    QString kind;                   // f0
    std::optional<QString> count;   // f1
    std::optional<QString> lastId;  // f2
};

// What one navigation address asks of the window. The notice fields and the listen value are
// texts: percent-decoded once, as a page encodes them into its address.
struct NavigationMarkers {
    std::optional<NoticeReport> notice;  // "blank.html?"
    std::optional<QString> dialValue;    // "calling.php?Tel=", still scrambled, trimmed
    std::optional<QString> listenValue;  // "chanspy.php?Tel=", decoded, trimmed, may be empty
};
NavigationMarkers ParseNavigation(const QString& address);

// Notice boxes are numbered 1 (tasks), 2 (missed calls), 3 (messages).
int NoticeBoxForKind(const QString& kind);  // 0 for an unknown kind
QString NoticeText(int box, const QString& count);
QString NoticeUrl(int box, const QString& baseUrl, const QString& tag);
QString NoticeInitialText(int box);

// The figures reply "flag:group:x:month:y:week:monthSales:monthRank[:daySales:dayRank]".
struct FiguresUpdate {
    std::optional<QString> panel1;
    std::optional<QString> monthChampion;
    std::optional<QString> weekChampion;
    QString panel3;
    std::optional<QString> panel4;
};
std::optional<FiguresUpdate> ParseFigures(const QString& reply);

// First line of lock.ini as minutes; anything but a non-negative whole number reads as 0.
int ParseLockMinutes(const QByteArray& fileContent);

// Clock panel text "时间：yy-MM-dd hh:nn:ss".
QString ClockPanelText(const QDateTime& now);

}  // namespace q5::workspace

namespace q5::workspace {

// Idle lock of the timer tick; 64-bit so long lock times cannot overflow.
// secondsPerMinute is 60 but for demos that shorten the lock minute.
bool LockDue(int lockInt, bool isLineBusy, bool isMinimized, const QDateTime& lasttime, const QDateTime& now,
             int secondsPerMinute = 60);

// The figures are fetched on the tick whose clock second is 1.
bool FiguresDue(const QDateTime& now, bool inetBusy, const QString& baseUrl);

// A login has set the web server address (neither empty nor "about:blank").
bool HasWebBase(const QString& baseUrl);

}  // namespace q5::workspace

namespace q5::workspace {

// Resize rules of the main window, in twips. W and H are the window's outer size.
struct ResizeInput {
    int W = 0, H = 0;
    int browserTop = 600;
    int statusBarHeight = 0;
    int noticeWidth = 3495, noticeHeight = 975;
    int noDisturbLeft = 13785, noDisturbWidth = 915;
    int queueWidth = 1170;
    int badgeWidth = 1410;  // month and week badges
};
struct ResizeResult {
    int browserWidth = 0, browserHeight = 0;
    int panelWidth[6] = {};
    int noticeTop[3] = {}, noticeLeft = 0;  // boxes 1, 2, 3
    int queueLeft = 0, weekBadgeLeft = 0, monthBadgeLeft = 0;
};
ResizeResult ComputeResize(const ResizeInput& in);

// The softphone bar fitted into a bar this wide (twips), after the window's resize steps: every
// button keeps its size and stays inside the bar down to the narrowest screen (the number box, the
// air after the keypad opener and then the caller-display box give up room first: the call line
// keeps what it can), and the badges take only room no button needs: shrunk when a little short,
// hidden (width 0) when there is no room for them.
// withAnswer: the bar of a softphone back-end also carries the answer button, between dial and hang up; the
// two boxes then may shrink further so that it fits too.
struct BarLayout {
    // Picture2_0, starting where the stop button ends (the design overlaps it by a pixel). A box
    // narrower than the design's takes the bar's whole height, so the call line may take two lines.
    int callerLeft = 4575, callerWidth = 3570;
    int callerTop = 97, callerHeight = 465;
    int numberLeft = 8160, numberWidth = 2320;       // txtTel, and the keypad below it
    int openerLeft = 10500;                          // Picture2_1
    int callLeft[4] = {11040, 11955, 12870, 13785};  // dial, hang up, transfer, do-not-disturb
    int answerLeft = 0;                              // 0: not on this bar
    int holdLeft = 14700, consultLeft = 15615;       // right after do-not-disturb
    int queueLeft = 0;
    int weekBadgeLeft = 0, weekBadgeWidth = 0;
    int monthBadgeLeft = 0, monthBadgeWidth = 0;
};
BarLayout FitBar(int barWidth, const ResizeResult& resized, bool withAnswer = false);

// Panel widths: each panel its share of the width, and a panel whose text needs more than its
// share takes it from the panels whose texts leave room (as far as that room goes).
std::array<int, 6> FitPanels(const std::array<int, 6>& shares, const std::array<int, 6>& needs);

// The status bar at one font size: what each panel's text needs, and the countdown's long and short
// forms (0 while the link is up).
struct StatusBarNeeds {
    std::array<int, 6> panels{};
    int countdown = 0, shortCountdown = 0;
};
struct StatusBarFit {
    size_t size = 0;  // index of the font size chosen
    bool shortCountdown = false;
    std::array<int, 6> widths{};
};
// The largest font size (the first of bySize, largest first) at which every panel's text and the
// countdown fit into width; the countdown takes its short form before the panels take a smaller
// font. Nothing fitting, the smallest size with the short countdown. The panels share what the
// countdown leaves as the shares say, lending room to the texts that need it (FitPanels).
StatusBarFit FitStatusBar(const std::vector<StatusBarNeeds>& bySize, const std::array<int, 6>& shares,
                          int width);

// 15 twips are one pixel at 96 dpi; the screen's dpi scales it.
int TwipsToPixels(int twips, double dpi = 96.0);
int PixelsToTwips(int pixels, double dpi = 96.0);

}  // namespace q5::workspace
