// config.ini's one reading rule, the same for q5 and the updater: lines by position, values
// trimmed, UTF-8 or the workstation's code page, layers, and the text the login writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings/ConfigFile.h"
#include "sim/host/TempProgramFolder.h"

namespace q5::base {
namespace {

class ConfigFileTest : public ::testing::Test {
  protected:
    std::string File(const char* name) const { return (dir.path() / name).string(); }
    std::vector<std::string> Values(const std::vector<std::string>& layers, const char* codePage = "GBK") {
        const std::optional<ConfigFields> f = ReadConfigFile(layers, codePage);
        if (!f)
            return {};
        return {f->ctiIp, f->ctiPort, f->extension, f->account, f->serverIp, f->serverPort, f->protocol};
    }

    q5::sim::TempProgramFolder dir{"q5-config"};
};

TEST_F(ConfigFileTest, EachLineGivesItsFieldTrimmedWhateverItsPrefix) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> values;
    } cases[] = {
        {"seven lines",
         "Ip:10.0.0.5\r\nPort:5003\r\nfenji:8001\r\naccount:agent1\r\nserverIP:crm.example\r\nserverPort:"
         "80\r\n"
         "protocol:https\r\n",
         {"10.0.0.5", "5003", "8001", "agent1", "crm.example", "80", "https"}},
        // A value ending in a bare LF: the updater once built its address with the line feed in it.
        {"white space around a value",
         "Ip: 10.0.0.5 \r\nPort:\t5003\r\nfenji:8001\n\r\naccount:agent1\r\nserverIP:crm.example\n\r\n"
         "serverPort:80 \r\nprotocol:https\n",
         {"10.0.0.5", "5003", "8001", "agent1", "crm.example", "80", "https"}},
        {"the prefix is never compared", "Pi:1\r\ntroP:2\r\nfenji\r\n", {"1", "2", "", "", "", "", "http"}},
        {"prefixes count characters", "张三:x\r\n", {"x", "", "", "", "", "", "http"}},
        {"bare line feeds end no line", "Ip:1\nPort:2\n", {"1\nPort:2", "", "", "", "", "", "http"}},
        {"a GBK account",
         "Ip:1\r\nPort:2\r\nfenji:3\r\naccount:kf\xD5\xC5\xC8\xFD\r\n",
         {"1", "2", "3", "kf张三", "", "", "http"}},
        {"HTTPS is no https",
         "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nprotocol:HTTPS\r\n",
         {"", "", "", "", "", "", "http"}},
        {"empty", "", {"", "", "", "", "", "", "http"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("config.ini", c.text);
        EXPECT_EQ(Values({File("config.ini")}), c.values);
    }
    EXPECT_TRUE(Values({File("missing.ini")}).empty());
}

TEST_F(ConfigFileTest, AFileThatIsNoUtf8IsReadInTheWorkstationsCodePage) {
    dir.WriteFile("config.ini", "1\r\n2\r\n3\r\naccount:kf\xB1\x69\xA4\x54\r\n");
    EXPECT_EQ(Values({File("config.ini")}, "BIG5")[3], "kf張三");
    // A code page iconv does not know is GBK.
    EXPECT_EQ(Values({File("config.ini")}, "no-such-page")[3], "kf眎\uFFFDT");  // A4 starts no GBK character
}

// Each line is the highest layer's that gives it a value; blanks give none.
TEST_F(ConfigFileTest, LayersGiveEachLineFromTheHighestThatSetsIt) {
    dir.WriteFile("admin.ini",
                  "Ip:10.0.0.5\r\nPort:5003\r\nfenji:\r\naccount:\r\nserverIP:crm\r\nserverPort:80\r\n"
                  "protocol:https\r\n");
    dir.WriteFile("agent.ini",
                  "Ip:\r\nPort:  \r\nfenji:8001\r\naccount:agent1\r\nserverIP:\r\nserverPort:8080\r\n");
    EXPECT_EQ(Values({File("admin.ini"), File("agent.ini")}),
              (std::vector<std::string>{"10.0.0.5", "5003", "8001", "agent1", "crm", "8080", "https"}));
    EXPECT_EQ(Values({File("missing.ini"), File("agent.ini")})[0], "");
}

TEST_F(ConfigFileTest, TheWrittenTextIsTheSevenLinesTrimmedWithCrLf) {
    const ConfigFields fields{" 127.0.0.1", "5003 ", "8001", "坐席", "crm", "80", "https"};
    EXPECT_EQ(ConfigFileText(fields),
              "Ip:127.0.0.1\r\nPort:5003\r\nfenji:8001\r\naccount:坐席\r\nserverIP:crm\r\nserverPort:80\r\n"
              "protocol:https\r\n");
    dir.WriteFile("config.ini", ConfigFileText(fields));
    EXPECT_EQ(Values({File("config.ini")}),
              (std::vector<std::string>{"127.0.0.1", "5003", "8001", "坐席", "crm", "80", "https"}));
}

}  // namespace
}  // namespace q5::base
