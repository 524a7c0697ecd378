// Settings files read in layers: q5.ini's reader (values as they stand) and the private-profile
// reader of pbxtype.ini (quotes dropped), the administrator's file below the agent's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/settings/IniFile.h"
#include "sim/host/TempProgramFolder.h"

namespace q5::base {
namespace {

class SettingsFileTest : public ::testing::Test {
  protected:
    std::string File(const char* name) const { return (dir.path() / name).string(); }
    std::vector<std::string> Layers() const { return {File("admin.ini"), File("agent.ini")}; }
    void Admin(const std::string& text) const { dir.WriteFile("admin.ini", text); }
    void Agent(const std::string& text) const { dir.WriteFile("agent.ini", text); }

    q5::sim::TempProgramFolder dir{"q5-settings"};
};

TEST_F(SettingsFileTest, AValueIsTheTextAfterTheEqualsSignAsItStands) {
    Agent(
        "[q5]\r\n"
        "MakerName = Acme, Inc.  \r\n"
        "MakerTel=\"400-000-0000\"\r\n"
        "MakerSiteUrl=http://maker.example/?a=1;b=2\r\n"
        "CaFile=\\\\server\\ca.pem\r\n"
        "Empty=\r\n");
    const SettingsFile ini = SettingsFile::Read(Layers());
    struct Case {
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"MakerName", "Acme, Inc."},                        // no list at the comma, blanks trimmed
        {"MakerTel", "\"400-000-0000\""},                   // quotes stay
        {"MakerSiteUrl", "http://maker.example/?a=1;b=2"},  // '=' and ';' inside the value stay
        {"CaFile", "\\\\server\\ca.pem"},                   // no escapes
        {"Empty", ""},
        {"Missing", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.Value("q5", c.key), c.value) << c.key;
    EXPECT_TRUE(ini.Problems().empty());
}

TEST_F(SettingsFileTest, SectionAndKeyNamesGoWithoutCaseInEverySectionOfTheName) {
    // An editor's byte-order mark, a section written twice, names in any case.
    Agent("\xEF\xBB\xBF[Q5]\nhttptimeoutms=3000\n[sip]\nListen=127.0.0.1:5070\n[q5]\nCAFILE=/etc/ca.pem\n");
    const SettingsFile ini = SettingsFile::Read(Layers());
    EXPECT_EQ(ini.Value("q5", "HttpTimeoutMs"), "3000");
    EXPECT_EQ(ini.Value("Q5", "CaFile"), "/etc/ca.pem");
    EXPECT_EQ(ini.Value("SIP", "listen"), "127.0.0.1:5070");
}

TEST_F(SettingsFileTest, AKeySetInALaterLayerWinsAndEveryOtherComesFromBelow) {
    Admin(
        "[q5]\nRequestKey=Adm1n5\nMakerName=Site "
        "Ltd\nHttpTimeoutMs=9000\n[shortcuts]\nDial=F9\nHangUp=F10\n");
    Agent("[q5]\nmakername=Own\nhttptimeoutms=\n[Shortcuts]\nhangup=F11\nLock=F12\n");
    const SettingsFile ini = SettingsFile::Read(Layers());
    EXPECT_EQ(ini.Value("q5", "RequestKey"), "Adm1n5")
        << "the agent's file does not hide the administrator's";
    EXPECT_EQ(ini.Value("q5", "MakerName"), "Own");
    EXPECT_EQ(ini.Value("q5", "HttpTimeoutMs"), "") << "set to empty is set";
    EXPECT_EQ(ini.Value("shortcuts", "HangUp"), "F11");
    EXPECT_EQ(ini.Keys("shortcuts"), (std::vector<std::string>{"Dial", "HangUp", "Lock"}));
    EXPECT_TRUE(ini.Keys("sip").empty());

    // Either layer missing: the other alone.
    std::remove(File("agent.ini").c_str());
    EXPECT_EQ(SettingsFile::Read(Layers()).Value("q5", "MakerName"), "Site Ltd");
    std::remove(File("admin.ini").c_str());
    const SettingsFile none = SettingsFile::Read(Layers());
    EXPECT_FALSE(none.Value("q5", "MakerName").has_value());
    EXPECT_TRUE(none.Problems().empty()) << "a missing file is no problem";
}

TEST_F(SettingsFileTest, ALayerThatCannotBeReadIsNamedAndTheOthersStillCount) {
    Admin("[q5]\nMakerName=Site Ltd\n");
    ASSERT_EQ(mkdir(File("agent.ini").c_str(), 0700), 0);  // a folder where the file should be
    const SettingsFile ini = SettingsFile::Read(Layers());
    EXPECT_EQ(ini.Value("q5", "MakerName"), "Site Ltd");
    ASSERT_EQ(ini.Problems().size(), 1u);
    EXPECT_NE(ini.Problems().front().find(File("agent.ini")), std::string::npos) << ini.Problems().front();
}

TEST_F(SettingsFileTest, ProfileFileKeepsThePrivateProfileRulesInEachLayer) {
    Admin("[system]\npbxtype=0\ncodepage=\"GB18030\"\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\n");
    Agent("[SYSTEM]\nPbxType='3'\n[system]\ncodepage=BIG5\n");
    const ProfileFile profile = ProfileFile::Read(Layers());
    EXPECT_EQ(profile.Value("system", "pbxtype"), "3") << "the agent's, its quotes dropped";
    // Only the first section of a name counts, as the platform's reader has it: the agent's second
    // [system] sets nothing, so the administrator's code page stands.
    EXPECT_EQ(profile.Value("system", "codepage"), "GB18030");
    EXPECT_EQ(profile.Value("system", "hostedclsid"), "{6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}");
    EXPECT_FALSE(profile.Value("system", "heartbeatms").has_value());
}

}  // namespace
}  // namespace q5::base
