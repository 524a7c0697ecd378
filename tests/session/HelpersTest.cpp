#include <gtest/gtest.h>

#include <QDate>

#include "client/platform/PictureButton.h"
#include "client/session/ClientSettings.h"
#include "client/session/LoginRules.h"
#include "client/session/SignedInPassword.h"
#include "client/session/SubMain.h"
#include "client/session/VersionCheck.h"

using namespace q5;

// Masking hides five characters, and the length decides what stays readable. With mode 1, eleven
// digits keep three at each end (11 - 5 - 3 = 3 in front), while nine digits keep one in front and
// three behind. Mode 2 keeps the first six of eleven. Seven digits keep the first two in both
// modes, and four digits come back unmasked. Mode 3 still masks eight digits but gives an empty
// text for nine.
TEST(SessionHelpers, MaskTelByModeAndLength) {
    struct Case {
        const char* tel;
        short mode;
        const char* masked;
    } cases[] = {
        {"13812345678", 0, "13812345678"},
        {"1381", 1, "1381"},
        {"13812345678", 1, "138*****678"},
        {"13812345678", 2, "138123*****"},
        {"6612345", 1, "66*****"},
        {"6612345", 2, "66*****"},
        {"12345", 1, "*****"},
        {"123456789", 3, ""},
        {"12345678", 3, "123*****"},
        {"123456789", 1, "1*****789"},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskTel(QString::fromLatin1(c.tel), c.mode), QString::fromLatin1(c.masked))
            << c.tel << " " << c.mode;
}

// Expected texts worked out apart from the code: python3, '%02x' % (ord(c) ^ ord(key[i % 6])).
TEST(SessionHelpers, ScrambleHexXorsByKeyPositionAndWritesTwoDigitsPerCharacter) {
    EXPECT_EQ(ScrambleHex(QString(), QStringLiteral("abcdef")), QString());
    // '4' ^ 'Q' = 0x65: the seventh character pairs with the key's first.
    EXPECT_EQ(ScrambleHex(QStringLiteral("1381234"), QStringLiteral("Q5tKey")),
              QStringLiteral("60064c7a574a65"));
    EXPECT_EQ(ToHexText(QString(QChar(0x1234))), QStringLiteral("34"));
    EXPECT_EQ(XorText(QStringLiteral("AB"), QStringLiteral("  ")), QStringLiteral("ab"));
}

TEST(SessionHelpers, ScrambleAndUnscramblePhoneNumbers) {
    const QString key = QStringLiteral("Q5tKey");
    const struct {
        const char* tel;
        const char* hex;
    } numbers[] = {
        {"13812345678", "60064c7a574a6500427c5d"},       {"0", "61"},
        {"02088886666", "610744735d416903427d53"},       {"95588", "680041735d"},
        {"1234567890123", "6007477f504f660d4d7b544b62"},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(ScrambleHex(QString::fromLatin1(n.tel), key), QString::fromLatin1(n.hex)) << n.tel;
        EXPECT_EQ(UnscrambleHex(QString::fromLatin1(n.hex), key), QString::fromLatin1(n.tel)) << n.hex;
    }
    EXPECT_EQ(UnscrambleHex(QString(), key), QString());
    // An odd last digit or a pair that is not hex ends the text there.
    EXPECT_EQ(UnscrambleHex(QStringLiteral("60077"), key), QStringLiteral("12"));
    EXPECT_EQ(UnscrambleHex(QStringLiteral("6007zz6007"), key), QStringLiteral("12"));
}

// Hours appear from 3600 seconds on; below that the text is minutes and seconds, and a negative
// duration reads as zero. 3725 is 3600 + 2 * 60 + 5, giving 01:02:05, and 32767 is 9 * 3600 + 6 *
// 60 + 7.
TEST(SessionHelpers, FormatDurationTable) {
    struct Case {
        int seconds;
        const char* text;
    } cases[] = {{36000, "010:00:00"}, {-5, "00:00"},      {0, "00:00"},       {59, "00:59"},
                 {75, "01:15"},        {3600, "01:00:00"}, {3725, "01:02:05"}, {32767, "09:06:07"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// A strong password has 8 to 16 characters with at least one upper case letter, one lower case
// letter and one digit, all from ASCII. Accented letters and Arabic digits do not satisfy a class,
// but other characters may be present and count towards the length: the row with four Chinese
// characters and "Ab1x" is exactly eight long.
TEST(SessionHelpers, IsStrongPasswordTable) {
    struct Case {
        QString text;
        bool strong;
    } cases[] = {
        {QStringLiteral("Abcdefg1"), true},           {QStringLiteral("abcdefg1"), false},
        {QStringLiteral("Abcdef1"), false},           {QStringLiteral("Abcdefghijklmno1"), true},
        {QStringLiteral("Abcdefghijklmnop1"), false}, {QStringLiteral("ABCDEFG1"), false},
        {QStringLiteral("Abcdefgh"), false},          {QStringLiteral("Äbcdéfg1"), false},
        {QStringLiteral("密码密码Ab1x"), true},       {QStringLiteral("ÄÖÜäöü١٢"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsStrongPassword(c.text), c.strong) << c.text.toStdString();
}

// The last row is 80 bytes, more than one 64-byte MD5 block, so carrying state from block to block
// is covered too.
TEST(SessionHelpers, Md5MatchesRfc1321Vectors) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MD5(QString::fromLatin1(c.text), 32), QString::fromLatin1(c.digest));
    // The short form is the middle of the long one: digits 8 to 23 of the digest for "abc", not
    // its first sixteen.
    EXPECT_EQ(MD5(QStringLiteral("abc"), 16), QStringLiteral("3cd24fb0d6963f7d"));
}

// The lock screen's check: exact and case-sensitive, and nothing while nobody has signed in.
TEST(SessionHelpers, SignedInPasswordMatchesOnlyTheSameText) {
    SignedInPassword password;
    EXPECT_FALSE(password.IsSet());
    EXPECT_FALSE(password.Matches(QString()));
    EXPECT_FALSE(password.Matches(QStringLiteral("Secret123")));
    password.Set(QStringLiteral("Secret123"));
    EXPECT_TRUE(password.IsSet());
    struct Case {
        const char* typed;
        bool matches;
    } cases[] = {{"Secret123", true},   {"secret123", false},  {"SECRET123", false}, {"Secret12", false},
                 {"Secret1234", false}, {" Secret123", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(password.Matches(QString::fromLatin1(c.typed)), c.matches) << c.typed;
    password.Set(QStringLiteral("Better123"));  // an accepted change
    EXPECT_TRUE(password.Matches(QStringLiteral("Better123")));
    EXPECT_FALSE(password.Matches(QStringLiteral("Secret123")));
}

TEST(SessionHelpers, ServerAddressChecks) {
    struct Case {
        const char* text;
        bool ip;
        bool domain;
    } cases[] = {
        {"192.168.0.1", true, true},
        {"0.0.0.0", true, true},
        {"255.255.255.255", true, true},
        {"192.168.0.300", false, true},
        {"1a2b3c4", true, false},
        {"crm", false, false},
        {"crm.example.com", false, true},
        {"crm-1.example.com/q5/?a=1&b=%20", false, true},
        {"01.2.3.4", false, true},
        {"crm.example.com:80", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidIP(QString::fromLatin1(c.text)), c.ip) << c.text;
        EXPECT_EQ(IsValidDomain(QString::fromLatin1(c.text)), c.domain) << c.text;
    }
}

TEST(SessionHelpers, OtherDtmEntries) {
    struct Case {
        const char* text;
        // False means the text must be ignored: the same text that gives 2 and "9" in the first
        // row then gives 1 and an empty wx.
        bool ok;
        // The value in force before parsing. An empty gsTelHide keeps it (2 stays 2), but a
        // missing gsTelHide line gives 1 instead.
        short current;
        short hide;
        const char* wx;
    } cases[] = {
        {"gsTelHide=2\r\ngsWx=9", true, 0, 2, "9"}, {"gsWx= 9 ", true, 0, 1, "9"},
        {"gsTelHide=x\r\ngsWx=", true, 0, 0, ""},   {"gsTelHide=0", true, 2, 0, ""},
        {"gsTelHide=2\r\ngsWx=9", false, 0, 1, ""}, {"gsTelHide=", true, 2, 2, ""},
    };
    for (const Case& c : cases) {
        const DisplayOptions o = ParseOtherDtm(QString::fromLatin1(c.text), c.ok, c.current);
        EXPECT_EQ(o.telHide, c.hide) << c.text;
        EXPECT_EQ(o.wx, QString::fromLatin1(c.wx)) << c.text;
    }
}

// The state is worked out from the case of the typed letter and the third argument, which acts as
// Shift: a capital without it, or a small letter with it, means Caps Lock is on. The last argument
// is the state known so far, and a letter overrides it.
TEST(SessionHelpers, CapsLockSeenFromTypedLetters) {
    EXPECT_TRUE(CapsLockAfterKey(Qt::Key_A, QStringLiteral("A"), false, false));
    EXPECT_FALSE(CapsLockAfterKey(Qt::Key_A, QStringLiteral("A"), true, true));
    EXPECT_TRUE(CapsLockAfterKey(Qt::Key_A, QStringLiteral("a"), true, false));
    EXPECT_FALSE(CapsLockAfterKey(Qt::Key_A, QStringLiteral("a"), false, true));
    // A digit has no case and tells nothing, so the known state is kept.
    EXPECT_TRUE(CapsLockAfterKey(Qt::Key_1, QStringLiteral("1"), false, true));
    // The Caps Lock key itself carries no text and flips the known state.
    EXPECT_TRUE(CapsLockAfterKey(Qt::Key_CapsLock, QString(), false, false));
    EXPECT_FALSE(CapsLockAfterKey(Qt::Key_CapsLock, QString(), false, true));
}

// The rows fit a comparison character by character rather than by number: V7.10.0 is not newer
// than V7.8.0 because '1' sorts before '8', and a small v sorts after a capital V. An HTML error
// page starts with '<', which sorts before 'V', so it is not taken for an update.
TEST(SessionHelpers, VersionRules) {
    struct Case {
        const char* answer;
        bool newer;
    } cases[] = {{"V7.8.1", true}, {"V7.8.0", false}, {"V7.7.9", false}, {"V7.10.0", false},
                 {"v7.8.0", true}, {"", false},       {"V8.0.0", true},  {"<html>", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.answer), QStringLiteral("V7.8.0")), c.newer)
            << c.answer;
    // 2026-12-21 is a Monday.
    for (int d = 0; d < 7; ++d) {
        // Counting from Monday, d == 0 and d == 3 are Monday and Thursday, the days on which the
        // check runs.
        const QDate day = QDate(2026, 12, 21).addDays(d);
        EXPECT_EQ(ChecksAtLoginLoad(day, QStringLiteral("crm")), d == 0 || d == 3) << d;
    }
    // An empty second argument switches the check off even on a Monday.
    EXPECT_FALSE(ChecksAtLoginLoad(QDate(2026, 12, 21), QString()));
}

TEST(SessionHelpers, QueryValueKeepsPlainTextAndEncodesTheRest) {
    EXPECT_EQ(QueryValue(QStringLiteral("Agent01-x_y.z~")), QStringLiteral("Agent01-x_y.z~"));
    EXPECT_EQ(QueryValue(QStringLiteral("a+b&c=d%e#f")), QStringLiteral("a%2Bb%26c%3Dd%25e%23f"));
    // Text is encoded as UTF-8, three bytes for each of these characters, and the space becomes
    // %20, not a plus sign.
    EXPECT_EQ(QueryValue(QStringLiteral("坐 席")), QStringLiteral("%E5%9D%90%20%E5%B8%AD"));
}

// The digests and the scrambled key worked out apart from the code (python3 hashlib, openssl md5).
TEST(SessionHelpers, LoginRequestsKeepTheirFormAndEncodeOnlyTypedSpecials) {
    const QString key = QStringLiteral("Q5rKey");
    EXPECT_EQ(CodeRegistrationUrl(QStringLiteral("http://crm:80/"), QStringLiteral("101112"),
                                  QStringLiteral("4321"), key),
              QStringLiteral("http://crm:80/inc/validate2.php?action=set&key=6005437a544b0000000000006506407a"
                             "&code=4321"));
    LoginRequest r{QStringLiteral("Agent01"),
                   QStringLiteral("Secret123"),
                   QStringLiteral("4321"),
                   QStringLiteral("6a0b"),
                   QStringLiteral("8001"),
                   QStringLiteral("101113"),
                   key};
    // userpwd is MD5(MD5("Secret123")); sign is MD5 of "101113Agent0143216a0bQ5rKey".
    EXPECT_EQ(LoginUrl(QStringLiteral("http://crm:80/"), r),
              QStringLiteral("http://crm:80/system/login_server.php?account=Agent01"
                             "&userpwd=f7f4bc50310dcf19498f92d4ba6a45d2&_=6a0b&fenji=8001&from=q5client"
                             "&validate=4321&rnd=101113&sign=f0191a2eb8b5a7f5aac5f01df232c5e3"));
    r.account = QStringLiteral("a&b");
    r.extension = QStringLiteral("8#1");
    const QString special = LoginUrl(QStringLiteral("http://crm:80/"), r);
    EXPECT_TRUE(special.contains(QStringLiteral("account=a%26b&")));
    EXPECT_TRUE(special.contains(QStringLiteral("&fenji=8%231&")));
    // Signed over the text as typed, not as encoded: MD5 of "101113a&b43216a0bQ5rKey".
    EXPECT_TRUE(special.endsWith(QStringLiteral("&sign=aeef3fe5dc5dbd9233ff253ddbbd762e")))
        << special.toStdString();
}

// Pictures are looked up by key at run time, so a wrong or missing entry would not stop the build;
// here it fails with the key's name.
TEST(SessionHelpers, TheImageListIsBuiltIntoTheProgram) {
    for (const char* key :
         {"bgimg",      "login",   "login_1",  "cancel",    "cancel_1", "setup",    "setup_1",  "ok",
          "hide",       "lt",      "home",     "home_1",    "go",       "go_1",     "go_2",     "back",
          "back_1",     "back_2",  "refresh",  "refresh_1", "stop",     "stop_1",   "ldxs",     "down",
          "dail",       "dail_1",  "dail_2",   "move",      "move_1",   "move_2",   "busy",     "busy_1",
          "busy_2",     "idle",    "idle_1",   "hangup",    "hangup_1", "hangup_2", "outqueue", "outqueue_1",
          "outqueue_2", "inqueue", "inqueue_1"})
        EXPECT_TRUE(HasImage(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(HasImage(QStringLiteral("idle_2")));  // no greyed picture for these
    EXPECT_FALSE(HasImage(QStringLiteral("home_2")));
}
