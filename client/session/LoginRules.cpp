/*
 * Turns plain values into login decisions: whether an address is well formed, which URLs to
 * request, what an answer means to the agent, which display options apply and whether Caps Lock is
 * on. Nothing is kept between calls, so the caller passes in the time text, the request key and
 * the previous Caps Lock state. Both URL builders derive a value from hhnnss, code and requestKey,
 * one through ScrambleHex() and the other through MD5().
 */
#include "client/session/LoginRules.h"

#include <QRegularExpression>

#include <Qt>
#include "client/session/SubMain.h"

namespace q5 {

// The alternatives within a group cover 0 to 99 without a leading zero, 100 to 199, 200 to 249 and
// 250 to 255.
bool IsValidIP(const QString& text) {
    // The "." between the groups is not escaped: it matches any character, as the server's check does.
    static const QRegularExpression re(
        QStringLiteral("^([1-9]?\\d|1\\d\\d|2[0-4]\\d|25[0-5])(.([1-9]?\\d|1\\d\\d|2[0-4]\\d|25[0-5])){3}$"));
    return re.match(text).hasMatch();
}

bool IsValidDomain(const QString& text) {
    // At least one dot is required, so "localhost" fails while "crm.example.com/q5" passes. A
    // colon is in none of the character classes, so a port cannot be part of the text.
    static const QRegularExpression re(QStringLiteral("^([\\w-]+\\.)+[\\w-]+(/[\\w\\- ./?%&=]*)?$"));
    return re.match(text).hasMatch();
}

QString CodeRegistrationUrl(const QString& base, const QString& hhnnss, const QString& code,
                            const QString& requestKey) {
    // The order time, key, code decides which key character each one is XORed with. The code also
    // travels readable in its own parameter, percent-encoded.
    return base + QStringLiteral("inc/validate2.php?action=set&key=") +
           ScrambleHex(hhnnss + requestKey + code, requestKey) + QStringLiteral("&code=") + QueryValue(code);
}

QString LoginUrl(const QString& base, const LoginRequest& r) {
    // The sign covers the values as typed, before encoding: the server checks them decoded.
    const QString sign = MD5(r.hhnnss + r.account + r.code + r.mac + r.requestKey, 32);
    // r.mac and r.hhnnss are appended without encoding, so they must already consist of characters
    // that are plain in a URL. The password goes out as the MD5 of its lower-case hex MD5.
    return base + QStringLiteral("system/login_server.php?account=") + QueryValue(r.account) +
           QStringLiteral("&userpwd=") + MD5(MD5(r.password, 32), 32) + QStringLiteral("&_=") + r.mac +
           QStringLiteral("&fenji=") + QueryValue(r.extension) + QStringLiteral("&from=q5client") +
           QStringLiteral("&validate=") + QueryValue(r.code) + QStringLiteral("&rnd=") + r.hhnnss +
           QStringLiteral("&sign=") + sign;
}

QString LoginAnswerMessage(const QString& answer, bool* known) {
    struct Row {
        const char* answer;
        const char* message;
    };
    static const Row kRows[] = {
        {"0", "登录成功。正在跳转..."},
        {"1", "登录成功。正在跳转..."},
        {"-4", "对不起，验证码不正确"},
        {"", "对不起，无法连接服务器"},
        {"-302", "对不起，该帐号不存在！"},
        {"-303", "对不起，帐号密码不正确！"},
        {"-10", "对不起，该帐号已被禁止登录！"},
        {"ip", "对不起，登录IP地址受限制"},
        {"mac", "对不起，登录电脑Mac地址受限制"},
        {"PermitTime", "对不起，禁止登录时段"},
        {"errnum5", "连续输错密码，已被锁定60分钟或找管理员解锁"},
    };
    // The whole answer must match a row, case included. An unlisted answer gives an empty message,
    // and known may be null when the caller does not need to tell the two apart.
    for (const Row& r : kRows) {
        if (answer == QString::fromUtf8(r.answer)) {
            if (known)
                *known = true;
            return QString::fromUtf8(r.message);
        }
    }
    if (known)
        *known = false;
    return {};
}

DisplayOptions ParseOtherDtm(const QString& text, bool requestOk, short currentHide) {
    DisplayOptions o;
    if (!requestOk)
        return o;
    const QString hideKey = QStringLiteral("gsTelHide=");
    const qsizetype h = text.indexOf(hideKey);
    if (h >= 0) {
        const qsizetype at = h + hideKey.size();
        // Only one character is read, so "gsTelHide=12" gives 1. At the end of the text the null
        // QChar fails the digit test and currentHide is used; without the key, telHide keeps its
        // default.
        const QChar c = at < text.size() ? text[at] : QChar();
        o.telHide = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? static_cast<short>(c.unicode() - '0')
                                                                     : currentHide;
    }
    const QString wxKey = QStringLiteral("gsWx=");
    const qsizetype w = text.indexOf(wxKey);
    // Everything after the key is taken, so gsWx has to be the last entry: "gsTelHide=2 gsWx=abc"
    // gives 2 and "abc".
    if (w >= 0)
        o.wx = text.mid(w + wxKey.size()).trimmed();
    return o;
}

bool CapsLockAfterKey(int key, const QString& text, bool shift, bool previous) {
    if (key == Qt::Key_CapsLock)
        return !previous;
    if (text.size() != 1)
        return previous;
    const QChar c = text[0];
    // Only ASCII letters tell anything about Caps Lock; text from an input method leaves the state
    // alone.
    if (c.unicode() > 0x7f || !c.isLetter())
        return previous;
    // "a" typed with Shift gives false != true, so Caps Lock is on; "A" with Shift gives true !=
    // true, so it is off.
    return c.isUpper() != shift;
}

bool StartsWithSingleByte(const QString& account) {
    return !account.isEmpty() && account[0].unicode() < 0x80;
}

}  // namespace q5
