// Events raised by the embedded stand-in back-end, as the host of the control sees them.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "component/ClassInfo.h"
#include "tests/hosted/HostedHarness.h"

namespace hosted::test {
namespace {

using com::Variant;

struct EventRow {
    com::DISPID hosted;
    std::vector<const char*> raised;  // the control's events, in order
};

// Row 0x3C is the one that causes two events, and their order in the list is the order required.
// The identifiers have gaps, such as 0x1B and 0x26, which the last test uses as unknown events.
const std::vector<EventRow>& EventRows() {
    static const std::vector<EventRow> rows = {
        {0x01, {"loginOK"}},
        {0x02, {"loginErr"}},
        {0x03, {"baseInfoArrival"}},
        {0x04, {"idle"}},
        {0x05, {"outOfService"}},
        {0x06, {"calledRing"}},
        {0x07, {"backRing"}},
        {0x08, {"dial"}},
        {0x09, {"onCall"}},
        {0x0A, {"hurryHangUp"}},
        {0x0B, {"connected"}},
        {0x0C, {"busyPrompt"}},
        {0x0D, {"phoneDisplay"}},
        {0x0E, {"dialedDisplay"}},
        {0x0F, {"freeing"}},
        {0x10, {"lineError"}},
        {0x11, {"inTrunkAllocated"}},
        {0x12, {"outTrunkAllocated"}},
        {0x13, {"outTrunkCall"}},
        {0x14, {"trunkDialPrepare"}},
        {0x15, {"trunkDTMFReceive"}},
        {0x16, {"channelStatusChange"}},
        {0x17, {"errorOccur"}},
        {0x18, {"sockError"}},
        {0x19, {"rcommandOK"}},
        {0x1A, {"rcommandErr"}},
        {0x1F, {"IVRCallIn"}},
        {0x20, {"IVRUserDial"}},
        {0x21, {"IVRRemoveLine"}},
        {0x22, {"IVRPlayEnd"}},
        {0x23, {"IVRCallBack"}},
        {0x24, {"IVRCallDivOK"}},
        {0x25, {"IVRCallDivErr"}},
        {0x27, {"SMSRequestSuccess"}},
        {0x28, {"SMSRequestFailure"}},
        {0x29, {"SMSSendSuccess"}},
        {0x2A, {"SMSSendFailure"}},
        {0x2B, {"SMSMonitor"}},
        {0x2E, {"tisStatu2Arrival"}},
        {0x32, {"morningCallSetArrival"}},
        {0x33, {"morningCallGetArrival"}},
        {0x34, {"morningCallCancelArrival"}},
        {0x35, {"noDisturbanceArrival"}},
        {0x36, {"UDPDataArrival"}},
        {0x37, {"CallDivertUpdate"}},
        {0x38, {"CallDivertPrompt"}},
        {0x39, {"HoldDataUpdate"}},
        {0x3A, {"MixDataUdpate"}},
        {0x3B, {"NoDisturbCtrl"}},
        {0x3C, {"otherIDTisInfoArrival", "otherIDTisInfoArrival2"}},
        {0x3D, {"inTrunkAllocated2"}},
        {0x3E, {"outTrunkAllocated2"}},
        {0x3F, {"srvClsInfoArrival"}},
        {0x40, {"versionInfoArrival"}},
        {0x41, {"netManageConnectStatus"}},
    };
    return rows;
}

// Distinct values of each parameter's declared type; texts by reference point into `texts`.
std::vector<Variant> ArgumentsFor(const com::MemberInfo& event, std::deque<std::string>& texts) {
    std::vector<Variant> args;
    for (size_t i = 0; i < event.params.size(); ++i) {
        const com::ParamInfo& p = event.params[i];
        const int n = static_cast<int>(i) + 1;
        if (p.byRef) {
            // The arguments keep pointers to these strings. A deque leaves its elements in place
            // when it grows at the end, whereas a vector could move them and leave the pointers
            // dangling.
            texts.push_back("号码" + std::to_string(n));
            args.push_back(Variant::ByRef(&texts.back()));
        } else if (p.type == com::VT_I2) {
            // Each position gets its own value, so swapped arguments show up: -100 for the first,
            // -200 for the second.
            args.emplace_back(static_cast<std::int16_t>(-100 * n));
        } else if (p.type == com::VT_I4) {
            // Values above 70000 do not fit into an I2, so a narrowing on the way would change
            // them.
            args.emplace_back(static_cast<std::int32_t>(70000 + n));
        } else if (p.type == com::VT_BOOL) {
            args.emplace_back(n % 2 == 0);
        } else if (p.type == com::VT_BSTR) {
            args.emplace_back("文本-" + std::to_string(n));
        } else {  // VARIANT: passes as it came
            args.emplace_back(static_cast<std::int32_t>(n));
        }
    }
    return args;
}

// Looks the event up in the control's default source interface. The result is null if there is no
// such interface or no event of that name, so callers check it before use.
const com::MemberInfo* ControlEvent(HostedHost& host, const char* name) {
    const com::InterfaceInfo* events = com::DefaultSourceOf(host.control());
    return events ? events->FindMember(std::string_view(name)) : nullptr;
}

TEST(HostedEvents, EveryRowIsRaisedAsTheControlsEventsWithTheSameArguments) {
    HostedHost host;
    for (const EventRow& row : EventRows()) {
        SCOPED_TRACE(row.raised[0]);
        const com::MemberInfo* event = ControlEvent(host, row.raised[0]);
        ASSERT_NE(event, nullptr);
        std::deque<std::string> texts;
        // texts is declared outside this call because the by-reference arguments point into it and
        // must stay valid until the comparison is done.
        std::vector<Variant> expected = ArgumentsFor(*event, texts);
        std::vector<Variant> sent = expected;
        if (row.hosted == 0x3B) {  // the back-end leaves szExt out: it arrives empty
            // Only the list to be sent gets shorter. The expected one keeps its length, with an
            // empty text in the last place.
            sent.pop_back();
            expected.back() = std::string();
        }
        host.events().clear();
        host.Raise(row.hosted, sent);
        ASSERT_EQ(host.events().size(), row.raised.size());
        for (size_t i = 0; i < row.raised.size(); ++i) {
            EXPECT_EQ(host.events()[i].name, row.raised[i]);
            // The same list is expected for every event of the row, so both events of 0x3C must
            // carry identical arguments.
            EXPECT_EQ(host.events()[i].args, expected);
        }
    }
}

// The steps share one host and build on each other. sockStatu goes 9, 7, 9, 7, 9 and keeps the 9
// through the final idle event, while the gate opens with the first loginOK and no later failure
// closes it.
TEST(HostedEvents, LoginAndFailureEventsSetTheFlagAndSockStatuFirst) {
    HostedHost host;
    const struct {
        com::DISPID hosted;
        std::vector<Variant> args;
        std::int16_t sockStatu;
        bool gateOpen;
    } steps[] = {
        {0x02, {std::int16_t{1}, "1", "bad password"}, 9, false},
        {0x01, {std::int16_t{1}}, 7, true},
        {0x18, {std::int16_t{1}, std::int32_t{10054}, "reset"}, 9, true},  // the flag stays set
        {0x01, {std::int16_t{1}}, 7, true},
        {0x17, {std::int16_t{1}, std::int32_t{3}, "error"}, 9, true},
        {0x04,
         {std::int16_t{1}, std::int16_t{0}, std::int16_t{0}, std::int16_t{0}, "", "", std::int16_t{0},
          std::int16_t{0}, std::int16_t{0}, ""},
         9,
         true},  // other events change neither
    };
    EXPECT_EQ(host.Get("sockStatu").I2(), 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.hosted);
        host.events().clear();
        host.Raise(step.hosted, step.args);
        ASSERT_EQ(host.events().size(), 1u);
        // As the host's handler saw them while the event was raised.
        EXPECT_EQ(host.events()[0].sockStatu, step.sockStatu);
        EXPECT_EQ(host.events()[0].gateOpen, step.gateOpen);
    }
}

// Conversion goes both ways: the text "0" becomes I2 0 for UserType, and the number 13800 becomes
// the text "13800" for assPhone. Integers sent as I4 arrive as I2 when they fit.
TEST(HostedEvents, IntegersAreDeliveredAsTheDeclaredTypes) {
    HostedHost host;
    // calledRing: ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2
    // ...
    host.Raise(0x06, {std::int32_t{3}, "0", std::int32_t{5}, std::int16_t{6}, std::int32_t{13800}, "张三",
                      std::int32_t{1}, std::int16_t{0}, std::int16_t{0}, ""});
    ASSERT_EQ(host.events().size(), 1u);
    const std::vector<Variant> expected = {std::int16_t{3}, std::int16_t{0}, std::int16_t{5}, std::int16_t{6},
                                           "13800",         "张三",          std::int16_t{1}, std::int16_t{0},
                                           std::int16_t{0}, std::string()};
    EXPECT_EQ(host.events()[0].args, expected);
}

TEST(HostedEvents, TextByReferenceReachesTheBackEndsOwnText) {
    HostedHost host;
    std::string phone = "8001";
    host.Raise(0x23, {std::int16_t{1}, std::int16_t{2}, Variant::ByRef(&phone)});
    ASSERT_EQ(host.events().size(), 1u);
    ASSERT_EQ(host.events()[0].args.size(), 3u);
    std::string* seen = host.events()[0].args[2].BstrRef();
    // The addresses are compared, not the contents. The host gets the back-end's own string, so a
    // change made through this pointer would be seen by the back-end.
    ASSERT_EQ(seen, &phone);
}

TEST(HostedEvents, AnEventRaisedOnAnotherThreadReachesTheHostOnItsThreadWithItsTextsCopied) {
    HostedHost host;
    auto backEnd = host.BackEnd();
    ASSERT_TRUE(backEnd);
    std::string phone = "8001";
    std::thread worker([&] {
        // The first argument of kRaiseEvent is the identifier of the event to raise; the event's
        // own arguments follow it.
        const std::vector<Variant> args = {std::int32_t{0x23}, std::int16_t{1}, std::int16_t{2},
                                           Variant::ByRef(&phone)};
        EXPECT_EQ(backEnd->Invoke(hostedsim::kRaiseEvent, com::DISPATCH_METHOD, args, nullptr), com::S_OK);
    });
    // The worker ends before the host drains, so raising from another thread returns S_OK without
    // waiting for the host to handle the event.
    worker.join();
    phone = "changed";  // the back-end's own text lives no longer than its call
    EXPECT_TRUE(host.events().empty());
    // Delivery happens here, on the thread that drains. By now phone holds "changed", so reading
    // "8001" below proves that the text was copied when the event was raised.
    host.Drain();
    ASSERT_EQ(host.events().size(), 1u);
    EXPECT_EQ(host.events()[0].name, "IVRCallBack");
    EXPECT_EQ(host.events()[0].thread, std::this_thread::get_id());
    ASSERT_EQ(host.events()[0].args.size(), 3u);
    EXPECT_EQ(host.events()[0].args[2].Bstr(), "8001");
}

TEST(HostedEvents, EventsOutsideTheTableAndMalformedOnesAreDropped) {
    HostedHost host;
    // Unknown identifiers come first, then wrong argument counts, then values that do not convert:
    // "one" is no number, and 40000 lies above 32767, the largest I2. For 0x3B the back-end sends
    // four values, and the log counts five because the empty szExt is added before the check.
    const struct {
        com::DISPID hosted;
        std::vector<Variant> args;
        const char* logged;  // the log names why, or nullptr for events that are simply not ours
    } rows[] = {
        {0x00, {}, nullptr},
        {0x1B, {std::int16_t{1}}, nullptr},
        {0x26, {std::int16_t{1}}, nullptr},
        {0x42, {std::int16_t{1}}, nullptr},
        {0x01, {}, "CTISrv event 0x1: loginOK takes 1 arguments, 0 came"},
        {0x3B,
         {std::int16_t{1}, std::int16_t{2}, std::int16_t{3}, "8001"},
         "NoDisturbCtrl takes 4 arguments, 5 came"},
        {0x18, {"one", std::int32_t{1}, "x"}, "argument ID of sockError is no I2"},
        {0x02, {std::int32_t{40000}, "1", "x"}, "argument ID of loginErr is no I2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hosted);
        host.Raise(row.hosted, row.args);
        EXPECT_TRUE(host.events().empty());
        if (row.logged) {
            // The log grows from row to row, so the message is searched for in the whole text and
            // not compared with it.
            EXPECT_NE(host.ControlLog().find(row.logged), std::string::npos) << host.ControlLog();
        }
    }
    // Nothing of them touched the control's state.
    EXPECT_EQ(host.Get("sockStatu").I2(), 0);
    // An answer of -1 means the gate is still closed: the loginOK that came without its argument
    // must not open it.
    EXPECT_EQ(host.Call("GetLineVoltage", {std::int16_t{1}}).I2(), -1);
}

}  // namespace
}  // namespace hosted::test
