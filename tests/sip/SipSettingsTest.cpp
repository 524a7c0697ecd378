// q5.ini [sip] as the SIP back-end reads it: q5's reader over the settings layers, so the packaged
// install's /etc/q5/q5.ini reaches it under the agent's own keys.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/host/TempProgramFolder.h"
#include "sip/SipBackend.h"
#include "tests/support/ShippedSettings.h"

namespace q5sip {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders first, since an ofstream does not. Binary mode keeps the \r\n
// line ends as given, and the temporary stream closes at the end of its statement, so the text can
// be read back at once.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SipSettingsTest : public ::testing::Test {
  protected:
    // The environment belongs to the whole process: a value left set would steer the reads of
    // later tests to this test's folder.
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    q5::sim::TempProgramFolder folder{"q5sip-settings"};
};

// Two layers are read as one, key by key, and section and key names match in any letter case:
// "[SIP]" with "listen" overrides "[sip]" with "Listen".
TEST_F(SipSettingsTest, TheAdministratorsSectionUnderTheAgentsOwnKeys) {
    const fs::path admin = folder.path() / "etc/q5";
    // The marker file holds the path of the administrator's folder; the q5.ini written there is
    // the lower of the two layers.
    folder.WriteFile("packaged-layout", admin.string() + "\n");
    setenv("XDG_CONFIG_HOME", (folder.path() / "home/config").c_str(), 1);
    Write(admin / "q5.ini",
          "[sip]\r\nRegistrar=127.0.0.1:5060\r\nTransport=tcp\r\nAutoAnswerSeconds=4\r\nListen=0.0.0.0:"
          "5080\r\n");
    Write(folder.path() / "home/config/q5/q5.ini",
          "[SIP]\r\nlisten=127.0.0.1:5070\r\nnetinterface=127.0.0.1\r\n");
    const SipSettings settings = ReadSipSettings();
    EXPECT_EQ(settings.registrar, "127.0.0.1:5060");
    EXPECT_EQ(settings.transport, "tcp");
    EXPECT_EQ(settings.autoAnswerSeconds, 4);
    EXPECT_EQ(settings.sipListen, "127.0.0.1:5070");
    EXPECT_EQ(settings.netInterface, "127.0.0.1");
}

// Compares against a default-constructed SipSettings, so a default changed in the struct must be
// changed in the shipped q5.ini as well, and the other way round.
TEST_F(SipSettingsTest, TheShippedSectionGivesTheDefaults) {
    folder.WriteFile("q5.ini", q5::test::ShippedQ5IniWithEveryKeySet());
    const SipSettings shipped = ReadSipSettings();
    const SipSettings defaults;
    EXPECT_EQ(shipped.registrar, defaults.registrar);
    EXPECT_EQ(shipped.domain, defaults.domain);
    EXPECT_EQ(shipped.transport, defaults.transport);
    EXPECT_EQ(shipped.sipListen, defaults.sipListen);
    EXPECT_EQ(shipped.audioPlayer, defaults.audioPlayer);
    EXPECT_EQ(shipped.audioSource, defaults.audioSource);
    EXPECT_EQ(shipped.netInterface, defaults.netInterface);
    EXPECT_EQ(shipped.autoAnswerSeconds, defaults.autoAnswerSeconds);
    EXPECT_EQ(shipped.registerSeconds, defaults.registerSeconds);
    EXPECT_EQ(shipped.noAnswerSeconds, defaults.noAnswerSeconds);
    EXPECT_EQ(shipped.keepAliveSeconds, defaults.keepAliveSeconds);
    EXPECT_EQ(shipped.authUser, defaults.authUser);
    EXPECT_EQ(shipped.outboundProxy, defaults.outboundProxy);
    EXPECT_EQ(shipped.stunServer, defaults.stunServer);
    EXPECT_EQ(shipped.mediaEncryption, defaults.mediaEncryption);
    EXPECT_EQ(shipped.codecs, defaults.codecs);
    EXPECT_EQ(shipped.audioDevice, defaults.audioDevice);
    EXPECT_EQ(shipped.ringDevice, defaults.ringDevice);
    // front() is evaluated only when the expectation fails, which is when the list has an entry.
    EXPECT_TRUE(shipped.problems.empty()) << shipped.problems.front();
}

// What the administrator writes, as baresip is told it; a value that cannot be used is a problem
// naming its key (the login refuses it) and the default stays.
TEST_F(SipSettingsTest, ChoicesAreTakenInBaresipsNamesAndUnusableOnesNamed) {
    // Transport is lowered to "tls" and srtp-mandatory becomes "srtp-mand", while codec names lose
    // the spaces around them but keep their case: " pcmu , Opus" gives "pcmu" and "Opus". CaFile
    // comes from [q5], not [sip].
    folder.WriteFile("q5.ini",
                     "[sip]\r\nTransport=TLS\r\nMediaEncryption=srtp-mandatory\r\nCodecs= pcmu , Opus\r\n"
                     "[q5]\r\nCaFile=/etc/q5/site-ca.pem\r\n");
    const SipSettings chosen = ReadSipSettings();
    EXPECT_EQ(chosen.transport, "tls");
    EXPECT_EQ(chosen.mediaEncryption, "srtp-mand");
    EXPECT_EQ(chosen.codecs, (std::vector<std::string>{"pcmu", "Opus"}));
    EXPECT_EQ(chosen.caFile, "/etc/q5/site-ca.pem");
    EXPECT_TRUE(chosen.problems.empty());

    // Codecs are judged one by one: g729 is dropped and reported, pcma stays. Transport falls back
    // to "udp" and MediaEncryption to empty text.
    folder.WriteFile("q5.ini", "[sip]\r\nTransport=sctp\r\nMediaEncryption=zrtp\r\nCodecs=g729,pcma\r\n");
    const SipSettings unusable = ReadSipSettings();
    EXPECT_EQ(unusable.transport, "udp");
    EXPECT_EQ(unusable.mediaEncryption, "");
    EXPECT_EQ(unusable.codecs, (std::vector<std::string>{"pcma"}));
    // An ASSERT, because the lines below index the list and must not run on a shorter one. They
    // also fix the order of the problems: transport, encryption, codecs.
    ASSERT_EQ(unusable.problems.size(), 3u);
    EXPECT_NE(unusable.problems[0].find("[sip] Transport=sctp"), std::string::npos);
    EXPECT_NE(unusable.problems[1].find("[sip] MediaEncryption=zrtp"), std::string::npos);
    EXPECT_NE(unusable.problems[2].find("[sip] Codecs: g729"), std::string::npos);
}

// The agent's own device choice (audio.ini, written by 文件 → 音频设备) over q5.ini's; the ring
// on the headset unless chosen apart; an explicit baresip player over both.
TEST_F(SipSettingsTest, TheAgentsDeviceChoiceGoesOverTheAdministrators) {
    // With only AudioDevice set, the player and the ring both get that device, with "alsa," put
    // before it.
    folder.WriteFile("q5.ini", "[sip]\r\nAudioDevice=plughw:CARD=PCH,DEV=0\r\n");
    EXPECT_EQ(ReadSipSettings().Player(), "alsa,plughw:CARD=PCH,DEV=0");
    EXPECT_EQ(ReadSipSettings().Alert(), "alsa,plughw:CARD=PCH,DEV=0");
    folder.WriteFile("audio.ini", "[sip]\r\nAudioDevice=plughw:CARD=Headset,DEV=0\r\nRingDevice=default\r\n");
    const SipSettings chosen = ReadSipSettings();
    EXPECT_EQ(chosen.Player(), "alsa,plughw:CARD=Headset,DEV=0");
    EXPECT_EQ(chosen.Source(), "alsa,plughw:CARD=Headset,DEV=0");
    EXPECT_EQ(chosen.Alert(), "alsa,default");
    // This replaces the whole q5.ini, so its AudioDevice is gone, but audio.ini is still there.
    // AudioPlayer is passed on as written and displaces only the player; the source stays on the
    // headset.
    folder.WriteFile("q5.ini", "[sip]\r\nAudioPlayer=aubridge,nil\r\n");
    EXPECT_EQ(ReadSipSettings().Player(), "aubridge,nil");
    EXPECT_EQ(ReadSipSettings().Source(), "alsa,plughw:CARD=Headset,DEV=0");
}

}  // namespace
}  // namespace q5sip
