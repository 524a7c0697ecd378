// An older version's full copy of config.ini in the agent's folder is cut down to the agent's own
// lines once, the old file kept aside; what this version wrote (marked) is never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/settings/ConfigLayers.h"
#include "sim/host/TempProgramFolder.h"

namespace q5::base {
namespace {

const std::string kOwnLines =
    "Ip:\r\nPort:\r\nfenji:8001\r\naccount:kf01\r\nserverIP:\r\nserverPort:\r\nprotocol:\r\n";
const std::string kFullCopy =
    "Ip:10.0.0.5\r\nPort:5003\r\nfenji:8001\r\naccount:kf01\r\nserverIP:crm.example.com\r\nserverPort:80\r\n"
    "protocol:http\r\n";

class ConfigLayersTest : public ::testing::Test {
  protected:
    std::string Folder() const { return dir.path().string() + "/"; }
    std::string Read(const char* name) const {
        std::ifstream in(dir.path() / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const char* name) const { return std::filesystem::exists(dir.path() / name); }
    int ModeOf(const char* name) const {
        struct stat info {};
        return ::stat((dir.path() / name).c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    }
    ConfigCopy Layer(std::string* message = nullptr) {
        std::string ignored;
        return LayerOldConfigCopy(Folder(), "GBK", message ? message : &ignored);
    }

    q5::sim::TempProgramFolder dir{"q5-config-layers"};
};

TEST_F(ConfigLayersTest, AnOldFullCopyIsKeptAsideAndCutToTheAgentsOwnLinesOnce) {
    dir.WriteFile("config.ini", kFullCopy);
    std::string message;
    EXPECT_EQ(Layer(&message), ConfigCopy::Migrated);
    EXPECT_EQ(Read("config.ini"), kOwnLines);
    EXPECT_EQ(Read("config.ini.before-layers"), kFullCopy);
    EXPECT_EQ(ModeOf("config.ini.before-layers"), 0600);
    EXPECT_EQ(ModeOf("config.ini"), 0600);
    EXPECT_TRUE(Exists("config.ini.layered"));
    EXPECT_NE(message.find("config.ini.before-layers"), std::string::npos) << message;

    // Marked now: a later full file (the agent's own hand) is the agent's.
    dir.WriteFile("config.ini", kFullCopy);
    EXPECT_EQ(Layer(&message), ConfigCopy::Layered);
    EXPECT_TRUE(message.empty()) << message;
    EXPECT_EQ(Read("config.ini"), kFullCopy);
}

TEST_F(ConfigLayersTest, WhatNeedsNoCuttingIsOnlyMarkedAndNothingIsMadeWithoutAFile) {
    struct Case {
        const char* what;
        std::string before;  // empty: no config.ini
        ConfigCopy outcome;
        bool marked;
    };
    const Case cases[] = {
        {"no config.ini yet", "", ConfigCopy::Layered, false},
        {"the agent's own lines, unmarked", kOwnLines, ConfigCopy::Marked, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.path() / "config.ini");
        std::filesystem::remove(dir.path() / "config.ini.layered");
        if (!c.before.empty())
            dir.WriteFile("config.ini", c.before);
        EXPECT_EQ(Layer(), c.outcome);
        EXPECT_EQ(Exists("config.ini.layered"), c.marked);
        EXPECT_EQ(Exists("config.ini"), !c.before.empty());
        if (!c.before.empty()) {
            EXPECT_EQ(Read("config.ini"), c.before);
        }
        EXPECT_FALSE(Exists("config.ini.before-layers"));
    }
}

// The old file may be in the workstation's code page; the account keeps its characters.
TEST_F(ConfigLayersTest, AGbkCopyKeepsItsAccountInUtf8) {
    dir.WriteFile("config.ini",
                  "Ip:10.0.0.5\r\nPort:5003\r\nfenji:8001\r\naccount:kf\xD5\xC5\xC8\xFD\r\n"
                  "serverIP:crm.example.com\r\nserverPort:80\r\nprotocol:http\r\n");
    EXPECT_EQ(Layer(), ConfigCopy::Migrated);
    EXPECT_EQ(Read("config.ini"),
              "Ip:\r\nPort:\r\nfenji:8001\r\naccount:kf张三\r\nserverIP:\r\nserverPort:\r\nprotocol:\r\n");
}

// The old file cannot be kept aside (a folder stands in the copy's place): it stays as it was,
// unmarked, and the reason is told.
TEST_F(ConfigLayersTest, AnOldCopyThatCannotBeKeptAsideStaysAsItWas) {
    dir.WriteFile("config.ini", kFullCopy);
    std::filesystem::create_directory(dir.path() / "config.ini.before-layers");
    std::string message;
    EXPECT_EQ(Layer(&message), ConfigCopy::Failed);
    EXPECT_NE(message.find("config.ini.before-layers"), std::string::npos) << message;
    EXPECT_EQ(Read("config.ini"), kFullCopy);
    EXPECT_FALSE(Exists("config.ini.layered"));
}

}  // namespace
}  // namespace q5::base
