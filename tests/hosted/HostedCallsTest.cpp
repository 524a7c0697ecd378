// Methods of a logged-in control with PBX type 0, as the embedded stand-in back-end sees them.
#include <gtest/gtest.h>

#include "tests/hosted/HostedHarness.h"

namespace hosted::test {
namespace {

using com::Variant;

std::vector<com::VarType> TypesOf(const std::vector<Variant>& values) {
    std::vector<com::VarType> types;
    for (const Variant& v : values)
        types.push_back(v.Type());
    return types;
}

// One method call and the back-end call it must turn into. The two argument lists differ where the
// control converts or leaves out a value.
struct CallSite {
    const char* method;
    std::vector<Variant> args;  // as the host passes them
    com::DISPID hosted;
    std::vector<Variant> expected;  // values and types as the back-end must receive them
};

// The table is built once, on the first call, and later calls return the same vector. Rows whose
// lists differ show the conversions: cmdDial turns I4 7 into I2 7, cmdOnHook turns the text "9"
// into I2 9, and cmdSetNoDisturb turns I2 0 into false.
const std::vector<CallSite>& CallSites() {
    static const std::vector<CallSite> sites = {
        {"cmdQueryUserInfo", {I2(1)}, 0x6003001C, {I2(1)}},
        {"cmdIntoConference", {I2(2)}, 0x6003001D, {I2(2)}},
        {"cmdCallDivert", {I2(3)}, 0x6003001E, {I2(3)}},
        {"cmdCallCancel", {I2(4)}, 0x6003001F, {I2(4)}},
        {"cmdGetTisStatus", {I2(5)}, 0x60030020, {I2(5)}},
        {"cmdCallHold", {I2(6)}, 0x60030021, {I2(6)}},
        {"cmdDial", {I4(7), "13800138000"}, 0x60030022, {I2(7), "13800138000"}},
        {"cmdOffHook", {I2(8)}, 0x60030023, {I2(8)}},
        {"cmdOnHook", {"9"}, 0x60030024, {I2(9)}},
        {"cmdIVRPlayReq", {I2(10), "voice-1"}, 0x60030025, {I2(10), "voice-1"}},
        {"cmdIVRRemoveLine", {I2(11)}, 0x60030026, {I2(11)}},
        {"cmdIVRStopPlay", {I2(12)}, 0x60030027, {I2(12)}},
        {"cmdIVRCallDivert", {I2(13), "8002"}, 0x60030028, {I2(13), "8002"}},
        {"cmdSetSrvCls", {I2(14), I2(15), I2(16)}, 0x6003002F, {I2(14), I2(15), I2(16)}},
        {"cmdSMSRequest", {I2(1), I2(2), I2(3)}, 0x60030030, {I2(1), I2(2), I2(3)}},
        {"cmdSMSSendData",
         {I2(1), I2(2), I2(3), "您好 hello"},
         0x60030031,
         {I2(1), I2(2), I2(3), "您好 hello"}},
        {"cmdGetOtherIDTisStatu", {I2(1), I2(2), I2(17)}, 0x60030032, {I2(1), I2(2), I2(17)}},
        {"cmdSetMorningCall", {I2(1), I2(2), I2(17), "0730"}, 0x60030033, {I2(1), I2(2), I2(17), "0730"}},
        {"cmdGetMorningCall", {I2(1), I2(2), I2(18)}, 0x60030034, {I2(1), I2(2), I2(18)}},
        {"cmdCancelMorningCall", {I2(1), I2(2), I2(19)}, 0x60030035, {I2(1), I2(2), I2(19)}},
        {"UDPStart", {}, 0x6003003A, {}},
        {"UDPStop", {}, 0x6003003B, {}},
        {"UDPSendData", {I2(1), "payload"}, 0x6003003C, {I2(1), "payload"}},
        // The back-end takes no extension.
        {"cmdSetNoDisturb", {I2(1), true, "8001"}, 0x6003003D, {I2(1), true}},
        {"cmdSetNoDisturb", {I4(2), I2(0), ""}, 0x6003003D, {I2(2), false}},
        {"cmdResetLSTrunk", {I2(1), I2(20)}, 0x6003003E, {I2(1), I2(20)}},
        {"cmdGetSrvClsInfo", {I2(1), I2(21)}, 0x60030050, {I2(1), I2(21)}},
        {"cmdGetVersionInfo", {I2(1)}, 0x60030051, {I2(1)}},
        {"cmdSetSeatOffRing", {I2(1), I2(22), false}, 0x60030063, {I2(1), I2(22), false}},
        {"cmdConnectControlPBX",
         {I2(23), I2(24), I2(25), "8888", I2(26)},
         0x60030075,
         {I2(23), I2(24), I2(25), "8888", I2(26)}},
        {"cmdDisconnectControlPBX", {I2(23), I2(24)}, 0x60030076, {I2(23), I2(24)}},
        {"cmdGetControlHostLink", {I2(23), I2(24)}, 0x60030078, {I2(23), I2(24)}},
        // Two methods share the identifiers of their counterparts.
        {"cmdCallUnHold", {I2(6)}, 0x60030021, {I2(6)}},
        {"cmdCancelDivert", {I2(4)}, 0x6003001F, {I2(4)}},
    };
    return sites;
}

// Each test starts logged in, with an empty record of back-end calls, which several of them rely
// on without clearing it first.
class HostedCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        // Login comes before the answers are switched off, since without them a login call brings
        // no loginOK event and the gate stays closed.
        host_.LoginOk();
        // Only the calls matter here, not the stand-in's answers.
        ASSERT_EQ(com::PutProperty(host_.BackEnd().Get(), hostedsim::kAutoAnswer, false), com::S_OK);
    }
    HostedHost host_;
};

TEST_F(HostedCalls, EveryCallSiteReachesTheBackEndWithItsIdsAndTypes) {
    for (const CallSite& site : CallSites()) {
        SCOPED_TRACE(site.method);
        // Without this the record would hold the calls of earlier rows too, and the count of one
        // below would fail from the second row on.
        host_.ClearBackEndCalls();
        host_.Call(site.method, site.args);
        const auto calls = host_.BackEndCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].id, site.hosted);
        EXPECT_EQ(calls[0].flags, com::DISPATCH_METHOD);
        // Types are compared as a list of their own, so a value that arrives with the right number
        // but the wrong integer type is reported as such.
        EXPECT_EQ(calls[0].types, TypesOf(site.expected));
        EXPECT_EQ(calls[0].args, site.expected);
        EXPECT_EQ(calls[0].status, com::S_OK);
    }
    // Checked once after the loop, as a box shown by one of the rows would still be in the list.
    EXPECT_TRUE(host_.boxes().empty());
}

// Even with the gate open these two end in a message box on the host's side and the back-end hears
// nothing.
TEST_F(HostedCalls, TwoMethodsShowTheirMessageBoxAndSendNothing) {
    const struct {
        const char* method;
        std::vector<Variant> args;
        const char* text;
    } rows[] = {
        {"cmdCallDivertEx", {I2(1), "8002"}, "cmdCallDivertEx I/F not implement"},
        {"cmdCompleteDivert", {I2(1)}, "cmdCompleteDivert I/F not implement"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        // The list keeps its boxes from one row to the next, so it is emptied to make the count of
        // one hold for this row.
        host_.boxes().clear();
        host_.Call(row.method, row.args);
        ASSERT_EQ(host_.boxes().size(), 1u);
        EXPECT_EQ(host_.boxes()[0].text, row.text);
        EXPECT_EQ(host_.boxes()[0].caption, "Telvane");
        EXPECT_EQ(host_.boxes()[0].style, com::MB_OK);
        EXPECT_TRUE(host_.BackEndCalls().empty());
    }
}

// With the gate open these answer I2 0 themselves. The same answer must not be confused with the
// -1 that a closed gate gives.
TEST_F(HostedCalls, GatedValueMethodsAnswerZeroAndCallNothing) {
    const struct {
        const char* method;
        std::vector<Variant> args;
    } rows[] = {
        {"GetLineVoltage", {I2(1)}},
        {"StartRemoteListen", {I2(1), "127.0.0.1", I2(9000)}},
        {"StopRemoteListen", {I2(1), "127.0.0.1", I2(9000)}},
        {"StartSendSms", {I4(1), "8001", "8002", "hi"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        EXPECT_EQ(host_.Call(row.method, row.args), I2(0));
    }
    EXPECT_TRUE(host_.BackEndCalls().empty());
}

// With no session behind the adapter the answer is -1, as I2 or I4 depending on the method, and
// RecPlayPause returns an empty Variant. The comparison covers the type that the host receives as
// well as the number.
TEST_F(HostedCalls, DirectMethodsGoToTheAdapterWhichHasNoSession) {
    const struct {
        const char* method;
        std::vector<Variant> args;
        Variant result;
    } rows[] = {
        {"StartLocListen", {I2(1)}, I2(-1)},     {"StartAgtListen", {I2(1), "8001", "8002"}, I2(-1)},
        {"cmdSetPark", {I2(1), "8001"}, I4(-1)}, {"pmsGetPbxClock", {}, I4(-1)},
        {"RecPlayPause", {}, Variant()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        EXPECT_EQ(host_.Call(row.method, row.args), row.result);
    }
    EXPECT_TRUE(host_.BackEndCalls().empty());
}

TEST_F(HostedCalls, LogoutCallsTheBackEndAndClosesTheGate) {
    host_.Call("logout");
    auto calls = host_.BackEndCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, 0x6003002C);
    EXPECT_TRUE(calls[0].args.empty());

    // The logout call itself is removed from the record, so what follows must leave it empty.
    host_.ClearBackEndCalls();
    // Three kinds of gated method are tried after logout: one that would reach the back-end, one
    // that would show a box, and one that returns a value, which is now -1 and not 0.
    host_.Call("cmdDial", {I2(1), "100"});
    host_.Call("cmdCallDivertEx", {I2(1), "100"});
    EXPECT_EQ(host_.Call("GetLineVoltage", {I2(1)}), I2(-1));
    EXPECT_TRUE(host_.BackEndCalls().empty());
    EXPECT_TRUE(host_.boxes().empty());
}

TEST(HostedLogin, FivePutsInOrderThenTheLoginCallAndThePasswordStaysOutOfTheLog) {
    HostedHost host;
    host.Put("remoteHostIP", "127.0.0.1");
    host.Put("RemotePort", I4(6123));
    host.Put("loginType", I2(3));
    host.Call("login", {"8001", "Pa55word!"});

    // The order here is fixed by the control, not by the host: the host sets loginType before it
    // calls login, yet it arrives after user name and password. As only six calls are recorded,
    // the three Puts above send nothing at the time they are made.
    const std::vector<std::pair<com::DISPID, std::vector<Variant>>> expected = {
        {0x6803000B, {"127.0.0.1"}}, {0x68030004, {I4(6123)}}, {0x6803000D, {"8001"}},
        {0x6803000C, {"Pa55word!"}}, {0x68030006, {I2(3)}},    {0x6003002A, {"8001", "Pa55word!"}},
    };
    const auto calls = host.BackEndCalls();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].id, expected[i].first);
        // All calls but the last are property puts; the sixth is the login method.
        EXPECT_EQ(calls[i].flags, i + 1 < calls.size() ? com::DISPATCH_PROPERTYPUT : com::DISPATCH_METHOD);
        EXPECT_EQ(calls[i].types, TypesOf(expected[i].second));
        EXPECT_EQ(calls[i].args, expected[i].second);
    }

    // The stand-in answers loginOK; the gate opens only then.
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(1)}), I2(-1));
    // loginOK waits in a queue until the host drains it. That is why the gate is still closed on
    // the line before and open after the event has been delivered.
    host.Drain();
    ASSERT_EQ(host.events().size(), 1u);
    EXPECT_EQ(host.events()[0].name, "loginOK");
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(1)}), I2(0));

    const std::string log = host.ControlLog();
    // The log names the user, which shows that the login was logged at all; only then does the
    // missing password in the next check mean something.
    EXPECT_NE(log.find("CTISrv login username:8001"), std::string::npos) << log;
    EXPECT_EQ(log.find("Pa55word!"), std::string::npos) << log;
}

TEST(HostedLogin, GatedMethodsReachNothingBeforeLoginOk) {
    HostedHost host;
    // Without the automatic answer the login call goes out but no loginOK comes back, which holds
    // the control in the state between the two.
    ASSERT_EQ(com::PutProperty(host.BackEnd().Get(), hostedsim::kAutoAnswer, false), com::S_OK);
    host.Call("login", {"8001", "pw"});
    // Draining first rules out that an event is merely still waiting; the login's own back-end
    // calls are then cleared from the record.
    host.Drain();
    host.ClearBackEndCalls();
    host.Call("cmdDial", {I2(1), "100"});
    host.Call("cmdCompleteDivert", {I2(1)});
    EXPECT_EQ(host.Call("GetLineVoltage", {I2(1)}), I2(-1));
    EXPECT_TRUE(host.BackEndCalls().empty());
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_TRUE(host.events().empty());
}

}  // namespace
}  // namespace hosted::test
