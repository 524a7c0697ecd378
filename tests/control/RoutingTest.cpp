// Which back-end a call reaches: the PBX type from pbxtype.ini and the property, the gate of the
// logged-in flag, sockStatu, and the adapter's login and logout rules.
#include <gtest/gtest.h>

#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

// Checks where a call ends up by looking at what the simulated server received, what the control's
// log says and which events fired. The PBX type selects the adapter or the hosted back-end, and
// the logged-in flag decides whether gated methods get through at all. The tests drive login,
// logout, refused logins and broken links, then probe the flag with GetLineVoltage, which gives -1
// while it is clear. The last two tests read link timings and a code page from the same settings
// file. Log texts are matched by plain substring search.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A missing file or a missing key gives 2. A key that is there but empty, not a number or out of
// range, such as 6 or -1, gives 0. Only leading digits count, so "3abc" is 3.
TEST(ControlRouting, PbxTypeFileSelectsTheBackEnd) {
    const struct {
        const char* ini;  // nullptr: no file
        std::int16_t type;
    } cases[] = {
        {nullptr, 2},
        {"[system]\r\npbxtype=\r\n", 0},
        {"[system]\r\npbxtype=abc\r\n", 0},
        {"[system]\r\npbxtype=0\r\n", 0},
        {"[system]\r\npbxtype=6\r\n", 0},
        {"[system]\r\npbxtype=-1\r\n", 0},
        {"[system]\r\npbxtype=3abc\r\n", 3},
        {"[system]\r\ncodepage=GBK\r\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "no pbxtype.ini");
        ControlHost host(c.ini ? c.ini : "");
        EXPECT_EQ(host.Get("pbxType"), I2(c.type));
        host.Call("login", {kExtension, kPassword});
        if (c.type != 0) {
            EXPECT_TRUE(host.WaitEvent("loginOK").has_value()) << "the adapter should have logged in";
        } else {
            // There is no event to wait for when nothing should happen, so the test pumps for a
            // fixed time before it checks that no link was opened.
            host.Settle(300ms);
            EXPECT_EQ(host.server().AcceptedCount(), 0) << "the hosted back-end opens no CTI link";
            EXPECT_TRUE(host.events().empty());
        }
    }
}

// The property keeps the 7 it was given, but the file gets 0 because 7 is out of range. The next
// login takes the type from the file, so the property then reads 0 and the call goes to the hosted
// back-end.
TEST(ControlRouting, SettingPbxTypeWritesTheFileAndTakesEffectAtTheNextLogin) {
    ControlHost host;
    host.LoginOk();
    host.Put("pbxType", I2(7));
    EXPECT_EQ(host.Get("pbxType"), I2(7));
    EXPECT_TRUE(Contains(host.folder().ReadFile("pbxtype.ini"), "pbxtype=0"));
    // 7 is not 0: gated methods still go to the adapter.
    host.Call("cmdDial", {I2(kLineId), "8002"});
    EXPECT_TRUE(host.WaitRequests("CLT_MT_DIAL", 1));
    host.Call("logout");
    // The old connection must be gone before the count is taken. The count covers all connections
    // so far, so an unchanged number means that the second login opened none.
    host.PumpUntil([&] { return host.server().ConnectionCount() == 0; }, 5s);
    const int accepted = host.server().AcceptedCount();
    host.Call("login", {kExtension, kPassword});
    EXPECT_EQ(host.Get("pbxType"), I2(0));
    host.Settle(300ms);
    EXPECT_EQ(host.server().AcceptedCount(), accepted);
}

TEST(ControlRouting, GatedMethodsWaitForLoginOk) {
    ControlHost host;
    // This -1 comes from the gate, as the flag is still clear. The direct methods further down
    // also give -1, but theirs comes from the adapter.
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(kLineId)}), I2(-1));
    EXPECT_EQ(host.Call("StartRemoteListen", {I2(kLineId), "127.0.0.1", I2(5000)}), I2(-1));
    host.Call("cmdDial", {I2(kLineId), "8002"});
    // Direct methods call the adapter, which has no session yet.
    EXPECT_EQ(host.Call("AgentBarge", {I2(kLineId), I2(4)}), I2(-1));
    // The result types differ by method: a 32-bit -1 here, a 16-bit -1 from AgentBarge, and an
    // empty value from RecPlayPause.
    EXPECT_EQ(host.Call("cmdSetPark", {I2(kLineId), "8001"}), com::Variant(std::int32_t{-1}));
    EXPECT_TRUE(host.Call("RecPlayPause").IsEmpty());
    // The return of cmdDial isn't checked, so the missing log line is what shows that the gate
    // stopped it.
    EXPECT_FALSE(Contains(host.folder().ControlLog(), "Corvo cmdDial"));

    host.LoginOk();
    EXPECT_EQ(host.Get("sockStatu"), I2(7));
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(kLineId)}), I2(0));
    EXPECT_TRUE(host.WaitRequests("CLT_MT_GETLINEVOLTAGE", 1));
    host.Call("cmdDial", {I2(kLineId), "8002"});
    EXPECT_TRUE(host.WaitRequests("CLT_MT_DIAL", 1));
    // With PBX type 0 a gated value method returns 0 and calls nothing.
    host.Put("pbxType", I2(0));
    // The adapter's answer was 0 as well, so this value proves little by itself. The server's
    // request count staying at 1 shows that nothing was sent.
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(kLineId)}), I2(0));
    host.Settle(100ms);
    EXPECT_EQ(host.server().CountRequests("CLT_MT_GETLINEVOLTAGE"), 1u);
    EXPECT_EQ(host.server().CountRequests("CLT_MT_DIAL"), 1u);

    host.Call("logout");
    // The type is still 0, which gave 0 a moment ago. Getting -1 now shows that the flag is tested
    // before the type.
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(kLineId)}), I2(-1));
}

TEST(ControlRouting, LoginErrorLeavesTheFlagClearAndSockStatuNine) {
    ControlHost host;
    host.Call("login", {kExtension, "wrong"});
    const auto err = host.WaitEvent("loginErr");
    ASSERT_TRUE(err.has_value());
    // The reason arrives as a number in text form, with its name in the next argument.
    EXPECT_EQ(err->args[1], com::Variant("3"));
    EXPECT_EQ(err->args[2], com::Variant("INVALID PASSWORD"));
    EXPECT_EQ(host.Get("sockStatu"), I2(9));
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(kLineId)}), I2(-1));
    EXPECT_TRUE(Contains(host.folder().ControlLog(), "[SVR_MT_LOGIN_FAIL] failReason:INVALID PASSWORD"));
}

// Losing the link sets sockStatu to 9 but doesn't log the user out: GetLineVoltage still gives 0,
// not the -1 of a clear flag. 10054 is the Windows socket code for a connection reset by the peer.
TEST(ControlRouting, SocketErrorAfterLoginKeepsTheFlag) {
    ControlHost host;
    host.LoginOk();
    host.server().CloseAll();
    const auto err = host.WaitEvent("sockError");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->args[0], I2(kLineId));  // the login ID of the session
    EXPECT_EQ(err->args[1], com::Variant(std::int32_t{10054}));
    EXPECT_EQ(host.Get("sockStatu"), I2(9));
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(kLineId)}), I2(0));
}

TEST(ControlRouting, SocketErrorBeforeAnyLoginHasIdZero) {
    ControlHost host;
    // With the server stopped nothing listens on the port, so the connection is refused, which is
    // socket code 10061. No login has succeeded yet, so the event carries ID 0.
    host.server().Stop();
    host.Call("login", {kExtension, kPassword});
    const auto err = host.WaitEvent("sockError");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->args[0], I2(0));
    EXPECT_EQ(err->args[1], com::Variant(std::int32_t{10061}));
    EXPECT_EQ(host.Get("sockStatu"), I2(9));
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(kLineId)}), I2(-1));
}

TEST(ControlRouting, SecondLoginAndLogoutWithoutLoginOnlyWriteTheirLines) {
    ControlHost host;
    // Logging out without a login only writes a line, in which the user name is empty and the
    // password is masked.
    host.Call("logout");
    EXPECT_TRUE(Contains(host.folder().ControlLog(),
                         "CCorvodll::login username:,password:******, have be logouted."));
    host.LoginOk();
    host.Call("login", {"other", "pw"});
    host.Settle();
    // Still the one connection of the first login: the second attempt is turned away before it
    // reaches the server.
    EXPECT_EQ(host.server().AcceptedCount(), 1);
    const std::string log = host.folder().ControlLog();
    EXPECT_TRUE(Contains(log, "CCorvodll::login username:other,password:******, have be logined."));
    EXPECT_TRUE(Contains(log, "Corvo set_password: ******"));
    EXPECT_TRUE(Contains(log, "CCorvodll::login username:8001,password:******,entry"));
    // Searches the log of both login attempts, since the log was read after the second one.
    EXPECT_FALSE(Contains(log, kPassword)) << "the password must never reach the log";
}

// A login whose link fails to start still counts as logged in. Correcting the port isn't enough,
// because the next login is turned away with a log line; only a logout clears the state and lets
// LoginOk succeed.
TEST(ControlRouting, ALinkThatCannotStartStaysLoggedInUntilLogout) {
    ControlHost host;
    host.Put("RemotePort", std::int32_t{65536});  // port 0 once cut to 16 bits: the link refuses it
    host.Call("login", {kExtension, kPassword});
    host.Settle();
    EXPECT_EQ(host.server().AcceptedCount(), 0);
    EXPECT_EQ(host.Call("AgentBarge", {I2(kLineId), I2(4)}), I2(-1)) << "the client is not started";
    host.Put("RemotePort", static_cast<std::int32_t>(host.server().Port()));
    host.Call("login", {kExtension, kPassword});
    EXPECT_TRUE(Contains(host.folder().ControlLog(), "have be logined."));
    host.Settle();
    EXPECT_EQ(host.server().AcceptedCount(), 0) << "a new login needs a logout first";
    host.Call("logout");
    host.LoginOk();
}

TEST(ControlRouting, RemotePortIsCutToSixteenBits) {
    ControlHost host;
    // Adding 65536 leaves the low 16 bits alone: a port of 5001 would become 70537, which is cut
    // back to 5001. The login therefore succeeds, while the log shows the number as it was set.
    host.Put("RemotePort", static_cast<std::int32_t>(65536 + host.server().Port()));
    host.LoginOk();
    EXPECT_TRUE(Contains(host.folder().ControlLog(),
                         "Corvo set_remotePort: " + std::to_string(65536 + host.server().Port())));
}

// Nobody calls logout here. Destroying the control must itself send the Logout frame and then
// close the connection.
TEST(ControlRouting, DestroyingTheControlWhileLoggedInLogsOut) {
    ControlHost host;
    host.LoginOk();
    host.DestroyControl();
    EXPECT_TRUE(host.server().WaitForFrames(q5::sim::FrameType::Logout, 1, 5s));
    EXPECT_TRUE(host.server().WaitForConnections(0, 5s));
}

}  // namespace
}  // namespace telvane::test

namespace telvane::test {
namespace {

// pbxtype.ini may shorten the link's intervals (tests and demos) and name the server's code page.
TEST(ControlSettings, LinkTimingsAndCodePageComeFromPbxTypeIni) {
    ControlHost host("[system]\r\npbxtype=2\r\nheartbeatms=100\r\nreconnectms=100\r\ncodepage=UTF-8\r\n");
    host.LoginOk();
    // Three heartbeats at 100 ms need about 0.3 seconds, so the limit of 3 seconds leaves room for
    // a slow machine.
    EXPECT_TRUE(host.server().WaitForFrames(q5::sim::FrameType::Heartbeat, 3, 3s))
        << "heartbeats every 100 ms";
    host.server().CloseAll();
    EXPECT_TRUE(host.WaitEvent("sockError").has_value());
    EXPECT_TRUE(host.PumpUntil([&] { return host.server().AcceptedCount() >= 2; }, 3s))
        << "reconnect after 100 ms";
    // An accepted connection isn't logged in yet, and a dial sent too early would have no session.
    // The size is tested first because element 0 exists only when there is a connection.
    ASSERT_TRUE(host.PumpUntil(
        [&] { return host.server().Connections().size() == 1 && host.server().Connections()[0].loggedIn; },
        3s));
    host.Call("cmdDial", {com::Variant(std::int16_t{kLineId}), "张"});
    ASSERT_TRUE(host.WaitRequests("CLT_MT_DIAL", 1));
    // The character takes three bytes in UTF-8 and two in GBK, so the raw field matches this
    // literal only if the configured code page was used.
    EXPECT_EQ(host.server().Requests().back().request.Text("phone"), "张") << "sent in UTF-8 as configured";
}

// The link cuts a text by the configured code page's characters: in SHIFT_JIS a half-width ｱ is one
// byte, so it still fits the 20-byte phone field after 19 digits.
TEST(ControlSettings, TextsAreCutByTheConfiguredCodePage) {
    ControlHost host("[system]\r\npbxtype=2\r\ncodepage=SHIFT_JIS\r\n");
    host.LoginOk();
    host.Call("cmdDial", {com::Variant(std::int16_t{kLineId}), "1234567890123456789ｱｲ"});
    ASSERT_TRUE(host.WaitRequests("CLT_MT_DIAL", 1));
    // The first half-width character is byte 20 and fits; the second would be byte 21 and is
    // dropped. Measured in UTF-8 the first would take three bytes, ending at 22, and would be lost
    // as well.
    EXPECT_EQ(host.server().Requests().back().request.Text("phone"), "1234567890123456789\xB1");
}

}  // namespace
}  // namespace telvane::test
