// The agent's account line as baresip is given it, from the [sip] settings: one row per choice an
// administrator makes, the whole line written out.
#include <gtest/gtest.h>

#include "sip/SipAccount.h"

namespace q5sip {
namespace {

// Base settings for the rows below: a registrar and nothing else chosen, so what a row's line has
// beyond the "defaults" one comes from the settings it adds.
SipSettings Registering() {
    SipSettings s;
    s.registrar = "pbx.example.com:5060";
    return s;
}

TEST(SipAccount, TheLineCarriesEachChoiceOfTheSettings) {
    struct Case {
        const char* name;
        SipSettings settings;
        const char* password;
        const char* line;
    };
    // Registrar and proxy are both given as bare host:port; the one transport choice has to show
    // up as ;transport=tls in both URIs of the line.
    SipSettings tls = Registering();
    tls.transport = "tls";
    tls.registrar = "pbx.example.com:5061";
    tls.outboundProxy = "edge.example.com:5061";
    // The codecs come out in the order of the setting, each with its rate and channels: {"PCMA",
    // "opus"} gives PCMA/8000/1,opus/48000/2, the reverse of their order in the default list.
    SipSettings media = Registering();
    media.authUser = "agent-8001";
    media.stunServer = "stun.example.com:3478";
    media.mediaEncryption = "srtp-mand";
    media.codecs = {"PCMA", "opus"};
    // Without a registrar the address after '@' is the listening one, regint drops from 600 to 0,
    // and the password "pw" passed in leaves no auth_pass in the line. Lower-case "pcmu" is still
    // written PCMU.
    SipSettings local;
    local.sipListen = "127.0.0.1:5080";
    local.mediaEncryption = "dtls_srtp";
    local.codecs = {"pcmu"};
    const Case cases[] = {
        {"defaults", Registering(), "P@ss,w0rd",
         "<sip:8001@pbx.example.com:5060>;regint=600;auth_pass=P@ss,w0rd;"
         "audio_codecs=opus/48000/2,G722/16000/1,PCMA/8000/1,PCMU/8000/1"},
        {"no password", Registering(), "",
         "<sip:8001@pbx.example.com:5060>;regint=600;"
         "audio_codecs=opus/48000/2,G722/16000/1,PCMA/8000/1,PCMU/8000/1"},
        {"tls through a proxy", tls, "pw",
         "<sip:8001@pbx.example.com:5061;transport=tls>;regint=600;auth_pass=pw;"
         "outbound=\"sip:edge.example.com:5061;transport=tls\";"
         "audio_codecs=opus/48000/2,G722/16000/1,PCMA/8000/1,PCMU/8000/1"},
        {"digest user, STUN, SRTP, two codecs", media, "pw",
         "<sip:8001@pbx.example.com:5060>;regint=600;auth_pass=pw;auth_user=agent-8001;"
         "medianat=stun;stunserver=\"stun:stun.example.com:3478\";mediaenc=srtp-mand;"
         "audio_codecs=PCMA/8000/1,opus/48000/2"},
        {"no registrar", local, "pw",
         "<sip:8001@127.0.0.1:5080>;regint=0;mediaenc=dtls_srtp;audio_codecs=PCMU/8000/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountLine(c.settings, "8001", c.password), c.line);
    }
}

TEST(SipAccount, EachChoiceBringsItsModulesOnce) {
    SipSettings s = Registering();
    s.codecs = {"opus", "PCMA", "PCMU"};
    s.mediaEncryption = "srtp";
    s.stunServer = "stun.example.com";
    // PCMA and PCMU share g711.so, so three codecs load two modules. Comparing vectors fixes the
    // order too: codecs, then encryption, then STUN.
    EXPECT_EQ(AccountModules(s), (std::vector<std::string>{"opus.so", "g711.so", "srtp.so", "stun.so"}));
    SipSettings plain = Registering();
    plain.codecs = {"g722"};
    EXPECT_EQ(AccountModules(plain), (std::vector<std::string>{"g722.so"}));
}

// What the line can carry without it changing: a password ends at ';' or a space, and baresip
// finds the address by quotes and angle brackets anywhere in the line.
TEST(SipAccount, APasswordIsTakenOnlyWhenTheLineStaysAsWritten) {
    for (const char* good : {"Secret123", "P@ss,w0rd:!x", "a/b=c&d", "密码8001"})
        EXPECT_TRUE(IsSafeParamValue(good)) << good;
    // The empty value is refused here, although AccountLine accepts an empty password and leaves
    // auth_pass out.
    for (const char* bad :
         {"", "two words", "semi;colon", "quo\"te", "<sip:x@evil>", "tab\there", "new\nline"})
        EXPECT_FALSE(IsSafeParamValue(bad)) << bad;
}

}  // namespace
}  // namespace q5sip
