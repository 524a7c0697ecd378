// telvane-cli pointed at PBX type 0 drives the stand-in back-end like any host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/hosted/HostedHarness.h"

namespace hosted::test {
namespace {

// Runs the command line client as a separate process, feeds it a script from a file and searches
// its captured output. The client finds its settings and modules through what the HostedHost
// prepared, so that object has to exist before the process starts and outlive it.
TEST(HostedCli, TelvaneCliLogsInDialsAndSeesTheBackEndsEvents) {
    HostedHost host;  // the folder, pbxtype.ini and a registry holding both modules
    host.WriteFile("commands.txt",
                   "set remoteHostIP 127.0.0.1\n"
                   "call login 8001 pw\n"
                   "call cmdDial 1 \"13800138000\"\n"
                   "call cmdGetOtherIDTisStatu 1 0 2\n"
                   "get sockStatu\n"
                   "call logout\n"
                   "quit\n");
    // The error output is joined to the same file, so a failure message of the client appears in
    // the text printed below.
    const std::string command = std::string(TELVANE_CLI_PATH) + " < " +
                                (host.folder() / "commands.txt").string() + " > " +
                                (host.folder() / "out.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = host.ReadFile("out.txt");
    for (const char* line :
         {"event loginOK ID=1", "event dial ID=1 UserType=0 assID=0 assUserType=0 assPhone=\"13800138000\"",
          "event otherIDTisInfoArrival ID=1 UserType=0 dstID=2",
          "event otherIDTisInfoArrival2 ID=1 UserType=0 dstID=2", "result 7"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The blank after the first name matters: it keeps the search from stopping at
    // otherIDTisInfoArrival2.
    EXPECT_LT(text.find("event otherIDTisInfoArrival "), text.find("event otherIDTisInfoArrival2 ")) << text;
}

}  // namespace
}  // namespace hosted::test
