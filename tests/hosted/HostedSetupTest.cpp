// Creating the hosted back-end with the control's window, and what happens when the PBX type
// or the back-end's class id say otherwise.
#include <gtest/gtest.h>

#include "tests/hosted/HostedHarness.h"

namespace hosted::test {
namespace {

using com::Variant;

// Counts matches that do not overlap: "aa" occurs once in "aaa". The word must not be empty, or
// the search would stay at the same place for ever.
size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

TEST(HostedSetup, TheDialogEmbedsTheBackEndWithItsInitialStateAndReleasesItWithTheWindow) {
    HostedHost host;
    {
        // The probe holds a reference to the back-end, so it lives in its own block and is gone
        // before the check that no instance is left.
        com::ComPtr<hostedsim::IHostedSimProbe> probe;
        ASSERT_EQ(host.BackEnd().As(&probe), com::S_OK);
        EXPECT_TRUE(probe->IsActive());
        const std::vector<std::pair<std::string, Variant>> state = {
            {"_ExtentX", std::int32_t{609}},
            {"_ExtentY", std::int32_t{609}},
            {"FontName", "宋体"},
            {"FontSize", std::int16_t{9}},
        };
        // Comparing vectors fixes the order of the properties as well as their names and values.
        EXPECT_EQ(probe->LoadedState(), state);
    }
    host.DestroyControl();
    EXPECT_TRUE(host.BackEnds().empty());
}

TEST(HostedSetup, WithoutAUsableClassIdOneLineIsLoggedAndCallsReachNothing) {
    // The rows are a missing line, an id without braces, a well-formed id that nobody registered
    // (0x80040154 is the COM code for that) and the control's own class id.
    const struct {
        const char* clsidLine;
        const char* logged;
    } rows[] = {
        {"", "no hostedclsid in section [system]"},
        {"hostedclsid=ADE6AE54-9966-47DC-BB32-7D5BCBD37ED9", "is not a class id"},
        {"hostedclsid={11111111-2222-3333-4444-555555555555}", "is not created: 0x80040154"},
        {"hostedclsid={3D261195-B778-428E-93AF-BF724D32F53B}", "is this control itself"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.clsidLine);
        // A fresh host for each row gives it a log of its own, so the count of 1 does not include
        // earlier rows.
        HostedHost host(PbxIni("0", row.clsidLine));
        const std::string log = host.ControlLog();
        EXPECT_EQ(Count(log, "CTISrv"), 1u) << log;
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        EXPECT_TRUE(host.BackEnds().empty());

        host.Call("login", {"8001", "pw"});
        host.Call("cmdCallDivertEx", {std::int16_t{1}, "100"});  // still gated: not logged in
        host.Call("logout");
        host.Drain();
        EXPECT_TRUE(host.events().empty());
        EXPECT_TRUE(host.boxes().empty());
        EXPECT_EQ(host.Get("pbxType").I2(), 0);
        // Still one line after login, a gated call and logout: the missing back-end is reported at
        // creation and not again for each call.
        EXPECT_EQ(Count(host.ControlLog(), "CTISrv"), 1u);
    }
}

TEST(HostedSwitching, TypeZeroAtLoginButNotAtWindowCreationReachesNothing) {
    HostedHost host(PbxIni("2"));
    EXPECT_TRUE(host.BackEnds().empty());
    // Written after the window exists. Login picks up the new type, as the 0 read below shows, but
    // does not create the back-end that window creation left out.
    host.WriteFile("pbxtype.ini", PbxIni("0"));
    host.Call("login", {"8001", "pw"});
    EXPECT_EQ(host.Get("pbxType").I2(), 0);
    host.Drain();
    EXPECT_TRUE(host.events().empty());
    EXPECT_EQ(host.Call("GetLineVoltage", {std::int16_t{1}}).I2(), -1);
    host.Call("logout");
    EXPECT_TRUE(host.BackEnds().empty());
}

TEST(HostedSwitching, APbxTypeSetLaterRoutesAsItsLastValueSays) {
    HostedHost host;
    host.LoginOk();
    ASSERT_EQ(com::PutProperty(host.BackEnd().Get(), hostedsim::kAutoAnswer, false), com::S_OK);

    // 3: the adapter takes the gated methods and the logout; the back-end hears nothing.
    host.Put("pbxType", std::int16_t{3});
    host.Call("cmdDial", {std::int16_t{1}, "100"});
    host.Call("logout");
    EXPECT_TRUE(host.BackEndCalls().empty());

    // 7 is written as 0; until the next read the property says 7, which is not the hosted back-end.
    host.Put("pbxType", std::int16_t{7});
    EXPECT_EQ(host.Get("pbxType").I2(), 7);
    host.Call("cmdDial", {std::int16_t{1}, "100"});
    // Nothing has cleared the list since LoginOk, so this covers the calls made under type 3 as
    // well.
    EXPECT_TRUE(host.BackEndCalls().empty());

    // The next login reads 0 back and uses the back-end again.
    ASSERT_EQ(com::PutProperty(host.BackEnd().Get(), hostedsim::kAutoAnswer, true), com::S_OK);
    host.Call("login", {"8001", "pw"});
    EXPECT_EQ(host.Get("pbxType").I2(), 0);
    // Taken before Drain: login calls the back-end directly, while the answering event waits on
    // the loop. The list was empty until now, so all 6 calls belong to this login.
    auto calls = host.BackEndCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls.back().id, 0x6003002A);
    host.Drain();
    ASSERT_EQ(host.events().size(), 1u);
    EXPECT_EQ(host.events()[0].name, "loginOK");

    host.ClearBackEndCalls();
    host.Call("cmdDial", {std::int16_t{1}, "100"});
    calls = host.BackEndCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, 0x60030022);
}

TEST(HostedSetup, AHostThatLetsTheControlGoInsideAHostedEventStopsThere) {
    HostedHost host;
    // The first of the two events of 0x3C ends the control; the second is never raised.
    host.OnEvent([&host](const ReceivedEvent&) { host.DestroyControl(false); });
    // This reference keeps the back-end alive while its own Invoke is running and the control lets
    // go of it.
    auto backEnd = host.BackEnd();
    // The event id followed by its nine arguments, in the form Raise would build.
    const std::vector<Variant> args = {std::int32_t{0x3C},
                                       std::int16_t{1},
                                       std::int16_t{0},
                                       std::int16_t{2},
                                       std::int16_t{0},
                                       std::int16_t{0},
                                       std::int16_t{0},
                                       "",
                                       "",
                                       std::int16_t{0}};
    EXPECT_EQ(backEnd->Invoke(hostedsim::kRaiseEvent, com::DISPATCH_METHOD, args, nullptr), com::S_OK);
    ASSERT_EQ(host.events().size(), 1u);
    EXPECT_EQ(host.events()[0].name, "otherIDTisInfoArrival");
    EXPECT_EQ(host.control(), nullptr);
    // The test held the last reference. The empty list afterwards shows that the control had given
    // up its own.
    backEnd.Reset();
    EXPECT_TRUE(host.BackEnds().empty());
}

}  // namespace
}  // namespace hosted::test
