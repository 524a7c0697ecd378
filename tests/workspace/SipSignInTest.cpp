// The SIP registration's password: where the first one comes from, when the agent is asked, and
// what the keyring is told, through whole sign-ins.
#include <gtest/gtest.h>

#include "client/workspace/SipPhone.h"
#include "client/workspace/SipSignIn.h"

namespace {

using q5::workspace::SipSignIn;

const QString kSignIn = QStringLiteral("Secret123");
const QString kKept = QStringLiteral("Kept0ne");
const QString kTyped = QStringLiteral("Typed2");

TEST(SipSignIn, TheKeptPasswordGoesFirstElseTheSignInPassword) {
    SipSignIn fresh;
    EXPECT_EQ(fresh.Start(kSignIn, std::nullopt), kSignIn);
    SipSignIn kept;
    EXPECT_EQ(kept.Start(kSignIn, kKept), kKept);
    // Registered at once: nothing to keep, nothing to ask.
    for (SipSignIn* s : {&fresh, &kept}) {
        const SipSignIn::Effects ok = s->LoginOk();
        EXPECT_FALSE(ok.ask || ok.loginWith || ok.keep || ok.forgetKept);
        EXPECT_EQ(s->state(), SipSignIn::State::Idle);
    }
}

// Each refused password asks once; what the agent typed logs in again, and is kept only when the
// agent asked for it and it registered. A refused kept password goes once another one registers.
TEST(SipSignIn, ARefusalAsksAndWhatRegistersIsKeptAsTheAgentChose) {
    struct Case {
        const char* name;
        std::optional<QString> kept;
        bool remember;
        std::optional<QString> keeps;
        bool forgetsKept;
    };
    for (const Case& c :
         {Case{"sign-in refused, typed remembered", std::nullopt, true, kTyped, false},
          Case{"sign-in refused, typed not remembered", std::nullopt, false, std::nullopt, false},
          Case{"kept refused, typed remembered", kKept, true, kTyped, false},
          Case{"kept refused, typed not remembered", kKept, false, std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        SipSignIn s;
        s.Start(kSignIn, c.kept);
        const SipSignIn::Effects refused = s.LoginRefused(QStringLiteral("3"));
        EXPECT_TRUE(refused.ask);
        EXPECT_EQ(s.refused(), c.kept ? SipSignIn::Source::Kept : SipSignIn::Source::SignIn);
        EXPECT_FALSE(s.LoginRefused(QStringLiteral("3")).ask) << "one dialog at a time";

        const SipSignIn::Effects typed = s.Typed(kTyped, c.remember);
        EXPECT_EQ(typed.loginWith, kTyped);
        EXPECT_FALSE(typed.keep) << "nothing kept before it registered";

        const SipSignIn::Effects ok = s.LoginOk();
        EXPECT_EQ(ok.keep, c.keeps);
        EXPECT_EQ(ok.forgetKept, c.forgetsKept);
        EXPECT_FALSE(ok.ask || ok.loginWith);
    }
}

TEST(SipSignIn, AWrongTypedPasswordAsksAgainAndNothingIsKept) {
    SipSignIn s;
    s.Start(kSignIn, std::nullopt);
    s.LoginRefused(QStringLiteral("3"));
    s.Typed(QStringLiteral("wrong"), true);
    EXPECT_TRUE(s.LoginRefused(QStringLiteral("3")).ask);
    EXPECT_EQ(s.refused(), SipSignIn::Source::Typed);
    s.Cancelled();
    EXPECT_EQ(s.state(), SipSignIn::State::Idle);
    EXPECT_FALSE(s.Typed(kTyped, true).loginWith) << "the dialog was closed";
    EXPECT_FALSE(s.LoginOk().keep);
}

// Only a refused password asks: a user unknown, another reason, or an empty answer do not.
TEST(SipSignIn, OtherLoginErrorsDoNotAsk) {
    for (const char* code : {"2", "6", "0", ""}) {
        SCOPED_TRACE(code);
        SipSignIn s;
        s.Start(kSignIn, std::nullopt);
        EXPECT_FALSE(s.LoginRefused(QString::fromLatin1(code)).ask);
    }
}

// Registered, and later refused (the PBX's password was changed during the shift): asked then too.
TEST(SipSignIn, ARefusalAfterRegisteringAsks) {
    SipSignIn s;
    s.Start(kSignIn, std::nullopt);
    s.LoginOk();
    EXPECT_TRUE(s.LoginRefused(QStringLiteral("3")).ask);
    EXPECT_EQ(s.Typed(kTyped, false).loginWith, kTyped);
}

}  // namespace

namespace {

// What the agent reads when 接听 failed on a sound device: the device, the key that named it, the
// reason, and where to choose another.
TEST(SipPhoneTexts, AnAnswerThatFailedOnADeviceNamesItsKeyAndReason) {
    EXPECT_EQ(
        q5::workspace::AudioTroubleText(
            QStringLiteral("AudioDevice"),
            QStringLiteral(
                "alsa,plughw:CARD=USB,DEV=0: alsa: could not open auplay device 'plughw:CARD=USB,DEV=0' "
                "(No such file or directory)")),
        QStringLiteral(
            "接听失败：音频设备无法使用，来电已挂断。\r\n设备：alsa,plughw:CARD=USB,DEV=0（q5.ini [sip] "
            "AudioDevice）\r\n原因：alsa: could not open auplay device 'plughw:CARD=USB,DEV=0' (No such "
            "file or directory)\r\n请在 文件 → 音频设备 中选择可用的设备。"));
}

}  // namespace
