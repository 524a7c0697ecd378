// The diagnostics scrubber against a planted log line for every form in which q5 sends or keeps
// a secret, in the control log's and the link log's line format; and ordinary lines it leaves be.

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "client/session/SecretScrubber.h"
#include "client/session/SubMain.h"

namespace {

using q5::Scrambles;
using q5::SecretScrubber;

const QString kPassword = QStringLiteral("Canary#Pw 7/31");
const QString kRequestKey = QStringLiteral("Rk9!x2");
const QString kTelKey = QStringLiteral("Tk8?y3");
const QString kCookie = QStringLiteral("q5sess0a9f7c2e");

QByteArray Md5Hex(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

SecretScrubber Scrubber() {
    SecretScrubber s;
    s.AddPassword(kPassword);
    s.AddText(kCookie);
    s.AddKey(kRequestKey, Scrambles::RequestTexts);
    s.AddKey(kTelKey, Scrambles::Numbers);
    return s;
}

// Both logs' line shapes around a text.
QList<QByteArray> Lines(const QByteArray& text) {
    return {"[1222 10:00:00.000] before " + text + " after\n",
            "[10:00:00] loc:[CTCPClientHdl::OnRecv],msg:[" + text + "]\n"};
}

TEST(SecretScrubber, EveryFormOfEverySecretIsTakenOut) {
    const QByteArray md5 = Md5Hex(kPassword.toUtf8());
    struct Case {
        const char* form;
        QByteArray text;
    };
    const Case cases[] = {
        {"the password", kPassword.toUtf8()},
        {"URL-encoded", "Canary%23Pw%207%2F31"},
        {"URL-encoded, lower-case escapes", "Canary%23Pw%207%2f31"},
        {"URL-encoded as a query leaves it", "Canary%23Pw%207/31"},
        {"form-encoded", "Canary%23Pw+7%2F31"},
        {"its MD5", md5},
        {"its MD5 in capitals", md5.toUpper()},
        {"its MD5 of 16 digits", md5.mid(8, 16)},
        {"the MD5 of its MD5 (login userpwd)", Md5Hex(md5)},
        {"the MD5 of its MD5 in capitals", Md5Hex(md5).toUpper()},
        {"RequestKey", kRequestKey.toUtf8()},
        {"RequestKey URL-encoded", "Rk9%21x2"},
        {"TelKey", kTelKey.toUtf8()},
        {"the session cookie", kCookie.toUtf8()},
        {"validate2's key",
         q5::ScrambleHex(QStringLiteral("101500") + kRequestKey + QStringLiteral("4821"), kRequestKey)
             .toLatin1()},
        {"the password change's key",
         q5::ScrambleHex(QStringLiteral("101500") + kRequestKey + QStringLiteral("agent01"), kRequestKey)
             .toLatin1()},
        {"the scrambled MAC address",
         q5::ScrambleHex(QStringLiteral("00-1A-2B-3C-4D-5E"), kRequestKey).toLatin1()},
        {"a scrambled phone number", q5::ScrambleHex(QStringLiteral("13912345678"), kTelKey).toLatin1()},
        {"a scrambled extension", q5::ScrambleHex(QStringLiteral("8001"), kTelKey).toLatin1()},
        // Values of another password (an earlier day's, before a change) and the signed request.
        {"userpwd of another password",
         "login_server.php?account=agent01&userpwd=" + Md5Hex(Md5Hex("Old1pass"))},
        {"newpasswd", "password_set.php?action=setpasswd&key=0a0b&newpasswd=" + Md5Hex(Md5Hex("New1pass"))},
        {"the login's sign", "&rnd=101500&sign=" + Md5Hex("101500agent014821xRk9!x2")},
        {"the home page's scrambled MAC", "system/?_=7a7b7c"},
    };
    const SecretScrubber scrubber = Scrubber();
    for (const Case& c : cases) {
        for (const QByteArray& line : Lines(c.text)) {
            SCOPED_TRACE(std::string(c.form) + ": " + line.toStdString());
            const QByteArray out = scrubber.Scrub(line);
            // The secret part of the planted text is gone; the line's own words stay.
            const QByteArray secret = c.text.mid(c.text.lastIndexOf('=') + 1);
            EXPECT_FALSE(out.contains(secret)) << out.toStdString();
            EXPECT_TRUE(out.contains("********")) << out.toStdString();
            EXPECT_TRUE(out.startsWith("[1222 10:00:00.000] before ") || out.startsWith("[10:00:00] loc:["))
                << out.toStdString();
        }
    }
}

// Encoders differ in which characters they leave as they are: each of these writes the password in
// a URL its own way, and each way is taken out.
TEST(SecretScrubber, ThePasswordAsEveryUrlEncoderWritesItIsTakenOut) {
    const QString password = QStringLiteral("P@ss!w*rd 7/31");
    struct Case {
        const char* encoder;
        const char* text;
    } cases[] = {
        {"Qt's toPercentEncoding, curl --data-urlencode", "P%40ss%21w%2Ard%207%2F31"},
        {"Python's quote", "P%40ss%21w%2Ard%207/31"},
        {"Python's quote_plus", "P%40ss%21w%2Ard+7%2F31"},
        {"JavaScript's encodeURIComponent", "P%40ss!w*rd%207%2F31"},
        {"JavaScript's encodeURI", "P@ss!w*rd%207/31"},
        {"a browser's form (URLSearchParams)", "P%40ss%21w*rd+7%2F31"},
        {"lower-case escapes", "P%40ss%21w%2ard%207%2f31"},
    };
    SecretScrubber scrubber;
    scrubber.AddPassword(password);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        EXPECT_EQ(scrubber.Scrub(QByteArray("pw=") + c.text + " end").toStdString(), "pw=******** end");
    }
    // A password of more characters an encoder may escape than ways are tried: wholly escaped, as it
    // is, and as Qt writes a query.
    SecretScrubber many;
    many.AddPassword(QStringLiteral("!#$&'()*+,/:;=?@[]"));
    for (const char* text :
         {"!#$&'()*+,/:;=?@[]", "%21%23%24%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(many.Scrub(QByteArray("pw=") + text + " end").toStdString(), "pw=******** end");
    }
}

TEST(SecretScrubber, OrdinaryLinesStayAsTheyAre) {
    const QByteArray lines[] = {
        "[1222 10:00:00.000] HandleDLLMsg type=10 caller=13912345678 called=8001\n",
        "[10:00:00] loc:[OnRecv],msg:[frame fafc0100 len=0x0414 seq 20261222]\n",
        "9204 3f0c0b1d6c1e1fe9e5a6b4b0c1d2e3f40f1e2d3c4b5a69788796a5b4c3d2e1f0  q5\n",
        "[1222 10:00:01.000] md5 of another text " + Md5Hex("something else") + "\n",
        "[1222 10:00:02.000] Canary Pw 7 31 and monkey=1 and keys=2\n",
        "[1222 10:00:03.000] usermanager/openCTI.php?tel=&fenji=8001&t=20261222100003\n",
        "[1222 10:00:04.000] deadbeef 0a1b2c 00112233 123456789012\n",
        "",
    };
    const SecretScrubber scrubber = Scrubber();
    for (const QByteArray& line : lines) {
        EXPECT_EQ(scrubber.Scrub(line), line);
    }
}

// Several secrets in one line, overlapping ones too, each leave one mark and nothing of themselves.
TEST(SecretScrubber, SecretsSideBySideAndInsideOneAnother) {
    const QByteArray md5 = Md5Hex(kPassword.toUtf8());
    const SecretScrubber scrubber = Scrubber();
    EXPECT_EQ(scrubber.Scrub("a " + md5 + " b " + kCookie.toUtf8() + kRequestKey.toUtf8() + " c"),
              "a ******** b ******** c");
    EXPECT_EQ(scrubber.Scrub("userpwd=" + md5), "userpwd=********");
}

}  // namespace
