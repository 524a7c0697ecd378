// q5.ini [sip] as the SIP back-end reads it: q5's reader over the settings layers, so the packaged
// install's /etc/q5/q5.ini reaches it under the agent's own keys.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/host/TempProgramFolder.h"
#include "sip/SipBackend.h"
#include "tests/support/ShippedSettings.h"

namespace q5sip {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SipSettingsTest : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    q5::sim::TempProgramFolder folder{"q5sip-settings"};
};

TEST_F(SipSettingsTest, TheAdministratorsSectionUnderTheAgentsOwnKeys) {
    const fs::path admin = folder.path() / "etc/q5";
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
}

}  // namespace
}  // namespace q5sip
