// Every incoming record type, sent by the stand-in: the events the host receives on its own
// thread, with their arguments in order and in their types; rows that fire nothing fire nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

using q5::sim::FieldValues;

// Wraps expected text in the same Variant type the sink records, so whole argument lists can be
// compared with ==.
com::Variant S(const char* v) {
    return com::Variant(v);
}

// One event as the sink should record it. The thread is left out because ExpectRow demands the
// host thread for every event.
struct ExpectedEvent {
    std::string name;
    std::vector<com::Variant> args;
};

// One record to send and the events it must fire. The order in events counts: ExpectRow compares
// by position.
struct EventRow {
    // Usually a message name, but the row "4" passes a type number as text.
    std::string message;
    FieldValues fields;
    std::vector<ExpectedEvent> events;  // empty: the record fires nothing
};

// The numbers are all different, also with userType 5, so two swapped arguments show up as a
// mismatch. The order of the first six entries matters too, since Rows() cuts busyFields from the
// front of this list.
FieldValues CallFields(int userType = 1) {
    return {{"ID", 3},
            {"UserType", userType},
            {"assID", 4},
            {"assUserType", 2},
            {"assPhone", "13800138000"},
            {"assUserName", "Wang"},
            {"mixData", 6},
            {"holdUserID", 7},
            {"holdUserType", 8},
            {"holdUserPhone", "8002"}};
}
// Must mirror CallFields() in values and order. The mixData value sits at index 6, which is the
// slot the flood tests read to check the sequence.
std::vector<com::Variant> CallArgs(int userType = 1) {
    return {I2(3), I2(userType), I2(4), I2(2), S("13800138000"), S("Wang"), I2(6), I2(7), I2(8), S("8002")};
}
// Shared by three rows that fire an event and by the two pending-hold rows that fire nothing, so
// the latter are silent although they carry complete data.
FieldValues TransferFields() {
    return {{"ID", 3},          {"UserType", 1},      {"status", 2},        {"assID", 4},
            {"assUserType", 5}, {"assPhone", "8002"}, {"assUserName", "Li"}};
}
std::vector<com::Variant> TransferArgs() {
    return {I2(3), I2(1), I2(2), I2(4), I2(5), S("8002"), S("Li")};
}
// Incoming and outgoing trunk records carry the same seven fields, so both trunk rows share this
// list and TrunkArgs().
FieldValues TrunkFields() {
    return {{"ID", 3},          {"UserType", 1},     {"IOFlag", 1},          {"assUserID", 4},
            {"assUserType", 2}, {"assPhone", "139"}, {"assUserName", "Zhao"}};
}
std::vector<com::Variant> TrunkArgs() {
    return {I2(3), I2(1), I2(1), I2(4), I2(2), S("139"), S("Zhao")};
}

// Builds the table of records and expected events. The variants of the common call layout are
// derived first, so that a change to CallFields() or CallArgs() reaches them as well. A new record
// type needs a row here, with an empty event list if it fires nothing.
std::vector<EventRow> Rows() {
    const FieldValues lineInfo = {
        {"ID", 3},     {"UserType", 1},      {"dstID", 9},          {"dstUserType", 2}, {"dstStatu", 4},
        {"srvCls", 5}, {"dstPhone", "8009"}, {"dstUserName", "Li"}, {"mixData", 6}};
    // The same list is expected twice, since one line-info record fires otherIDTisInfoArrival2 and
    // then otherIDTisInfoArrival with equal arguments.
    const std::vector<com::Variant> lineInfoArgs = {I2(3), I2(1),     I2(9),   I2(2), I2(4),
                                                    I2(5), S("8009"), S("Li"), I2(6)};
    std::vector<com::Variant> connected = CallArgs();
    // The connected event has one argument more than the other call events, in third place: 3, 1,
    // 9, 4, 2 and so on. The matching IOFlag field is appended at the end of the field list below,
    // so the position in that list does not decide the position in the event.
    connected.insert(connected.begin() + 2, I2(9));
    FieldValues connectedFields = CallFields();
    connectedFields.push_back({"IOFlag", 9});
    // Five arguments from six fields: assUserType is sent with the value 2 but is not passed on in
    // busyPrompt.
    std::vector<com::Variant> busy = {I2(3), I2(1), I2(4), S("13800138000"), S("Wang")};
    const FieldValues callFields = CallFields();
    // Keeps ID to assUserName, the first six entries, and drops the mixData and hold fields.
    const FieldValues busyFields(callFields.begin(), callFields.begin() + 6);
    // UserType decides which event a disconnect fires. With 5 it is freeing, which takes only the
    // first six arguments (3, 5, 4, 2, phone, name); with 1 it is hurryHangUp, which takes all
    // ten.
    const std::vector<com::Variant> all = CallArgs(5);
    const std::vector<com::Variant> freeing(all.begin(), all.begin() + 6);
    // Several rows use values chosen for narrowing. An ID of 65539 is 65536 + 3 and must arrive as
    // 3, and a brdid of 65537 as 1, while a duration of 100000 must arrive whole. The board serial
    // -5 and the accredit id 123456 arrive as text. Other rows pin down order: publicTelephone is
    // sent last but expected ninth, and groupId comes before callerId in the event. Fields filled
    // with "junk" must not appear in any argument. The userName bytes are expected as two Chinese
    // characters, so that row covers text conversion too.
    return {
        {"SVR_MT_LOGIN_SUCC", {{"ID", 65539}, {"UserType", 2}}, {{"loginOK", {I2(3)}}}},
        {"SVR_MT_LOGIN_FAIL", {{"ID", 3}, {"failReason", 2}}, {{"loginErr", {I2(3), S("2"), S("NOUSER")}}}},
        {"SVR_MT_LOGIN_FAIL",
         {{"ID", 3}, {"failReason", 9}},
         {{"loginErr", {I2(3), S("9"), S("UNKNOWN REASON")}}}},
        {"SVR_MT_LINENUMBER",
         {{"ID", 3}, {"ExtNumb", "8001"}, {"IOFlag", 1}, {"caller", "139"}, {"callee", "8001"}},
         {{"LineCallNumber", {I2(3), S("8001"), I2(1), S("139"), S("8001")}}}},
        {"SVR_MT_LINESTATE",
         {{"ID", 3}, {"state", 2}, {"Info", "PARK"}},
         {{"LineState", {I2(3), I2(2), S("PARK")}}}},
        {"4", {{"value", 1}}, {}},
        {"SVR_MT_LINEINFO",
         lineInfo,
         {{"otherIDTisInfoArrival2", lineInfoArgs}, {"otherIDTisInfoArrival", lineInfoArgs}}},
        {"SVR_MT_LINESTATUSVAILD", {{"ID", 3}, {"ucDNDStateValid", 1}, {"ucHoldPermissionValid", 1}}, {}},
        {"SVR_MT_LINE_DND_UPDATE", {{"ID", 3}, {"ucDND", 1}}, {}},
        {"SVR_MT_LINE_HOLD_PERMISSIBILITY", {{"ID", 3}, {"ucHoldPerssibility", 1}}, {}},
        {"SVR_MT_LINE_OUTOFSVC", CallFields(), {{"outOfService", CallArgs()}}},
        {"SVR_MT_CALLOFFERING", CallFields(), {{"calledRing", CallArgs()}}},
        {"SVR_MT_CALLCONNECTED", connectedFields, {{"connected", connected}}},
        {"SVR_MT_CALLDISCONNECTED", CallFields(5), {{"freeing", freeing}}},
        {"SVR_MT_CALLDISCONNECTED", CallFields(1), {{"hurryHangUp", CallArgs(1)}}},
        {"SVR_MT_CALLIDLE", CallFields(), {{"idle", CallArgs()}}},
        {"SVR_MT_CALLDIALTONE", CallFields(), {{"dial", CallArgs()}}},
        {"SVR_MT_CALLDIALING", CallFields(), {{"dial", CallArgs()}}},
        {"SVR_MT_CALLRINGBACK", CallFields(), {{"onCall", CallArgs()}}},
        {"SVR_MT_CALLBUSY", busyFields, {{"busyPrompt", busy}}},
        {"SVR_MT_CALLBUSYPROMT", busyFields, {{"busyPrompt", busy}}},
        {"SVR_MT_CALLBETRANSFERED", TransferFields(), {{"CallDivertPrompt", TransferArgs()}}},
        {"SVR_MT_CALLTRANSFERSUCC", TransferFields(), {{"CallDivertUpdate", TransferArgs()}}},
        {"SVR_MT_CALLONHOLD", TransferFields(), {{"HoldDataUpdate", TransferArgs()}}},
        {"SVR_MT_CALLONHOLDPENDTRANSFER", TransferFields(), {}},
        {"SVR_MT_CALLONHOLDPENDCONF", TransferFields(), {}},
        {"SVR_MT_DISCONNECT_PBX", {}, {}},
        {"SVR_MT_RECONNECTED_PBX", {}, {}},
        {"SVR_MT_MIXDATAUPDATE",
         {{"ID", 3}, {"UserType", 1}, {"states", 2}, {"mixData", 6}},
         {{"MixDataUdpate", {I2(3), I2(1), I2(2), I2(6)}}}},
        {"SVR_MT_NODISTRUB",
         {{"ID", 3}, {"UserType", 1}, {"result", 0}, {"ext", "8001"}},
         {{"NoDisturbCtrl", {I2(3), I2(1), I2(0), S("8001")}}}},
        {"SVR_MT_BASEINFOARRIVAL",
         {{"ID", 3},
          {"UserType", 1},
          {"phone", "8001"},
          {"userName", "\xD5\xC5\xC8\xFD"},
          {"srvCls", 2},
          {"srvClsName", "VIP"},
          {"maxConnectTime", 60},
          {"funCodeDesc", "fc"}},
         {{"baseInfoArrival", {I2(3), I2(1), S("8001"), S("张三"), I2(2), S("VIP"), I2(60), S("fc")}}}},
        {"SVR_MT_INTRKALLOC", TrunkFields(), {{"inTrunkAllocated2", TrunkArgs()}}},
        {"SVR_MT_OUTTRKALLOC", TrunkFields(), {{"outTrunkAllocated2", TrunkArgs()}}},
        {"SVR_MT_LINEVOLTAGE", {{"ID", 3}, {"volt", 48}}, {{"LineVoltage", {I2(3), I2(48)}}}},
        {"SVR_MT_BOARDCOUNT", {{"boardcount", 2}}, {{"BoardCount", {I2(2)}}}},
        {"SVR_MT_BOARDSN", {{"brdid", 65537}, {"brdsn", -5}}, {{"BoardSN", {I2(1), S("-5")}}}},
        {"SVR_MT_BOARDACCREDITID",
         {{"brdid", 2}, {"accreditid", 123456}},
         {{"BoardAccreditID", {I2(2), S("123456")}}}},
        {"SVR_MT_RECCDRDATA",
         {{"ID", 3},
          {"caller", "139"},
          {"called", "8001"},
          {"diverter", "d1"},
          {"diverted", "d2"},
          {"startTime", "s"},
          {"stopTime", "e"},
          {"onCallTime", "o"},
          {"calledRingTime", "r"},
          {"dir", 1},
          {"voiceFile", "v.wav"},
          {"voicePath", "/v"},
          {"netPath", "//n"},
          {"format", 2},
          {"publicTelephone", "pub"}},
         {{"RecCdrData",
           {I2(3), S("139"), S("8001"), I2(1), S("s"), S("e"), S("o"), S("r"), S("pub"), S("v.wav"), S("/v"),
            S("//n"), I2(2), S("d1"), S("d2")}}}},
        {"SVR_MT_DEV_SETCOS",
         {{"ID", 3}, {"cos", 4}, {"ext", "8001"}},
         {{"OnPmsSetCos", {I2(3), I2(4), S("8001")}}}},
        {"SVR_MT_DEV_GETCOS",
         {{"ID", 3}, {"cos", 4}, {"ext", "8001"}},
         {{"OnPmsGetCos", {I2(3), I2(4), S("8001")}}}},
        {"SVR_MT_DEV_SETPBXCLOCK", {{"clock", "20261221"}}, {{"OnPmsSetPbxClock", {S("20261221")}}}},
        {"SVR_MT_DEV_GETPBXCLOCK", {{"clock", "20261221"}}, {{"OnPmsGetPbxClock", {S("20261221")}}}},
        {"SVR_MT_DEV_SETREMINDER",
         {{"ID", 3}, {"clock", "0700"}, {"mode", 1}, {"ext", "8001"}},
         {{"OnPmsSetReminder", {I2(3), S("0700"), I2(1), S("8001")}}}},
        {"SVR_MT_DEV_GETREMINDER",
         {{"ID", 3}, {"clock", "0700"}, {"mode", 1}, {"ext", "8001"}},
         {{"OnPmsGetReminder", {I2(3), S("0700"), I2(1), S("8001")}}}},
        {"SVR_MT_DEV_RESETREMINDER",
         {{"ID", 3}, {"ret", 0}, {"ext", "8001"}},
         {{"OnPmsResetReminder", {I2(3), I2(0), S("8001")}}}},
        {"SVR_MT_DEV_SETSMDRON", {{"ret", 1}}, {{"OnPmsSetSmdrOn", {I2(1)}}}},
        {"SVR_MT_DEV_SETSMDROFF", {{"ret", 1}}, {{"OnPmsSetSmdrOff", {I2(1)}}}},
        {"SVR_MT_DEV_GETSMDR",
         {{"ACCID", 12},
          {"callKind", 65538},
          {"callCondition", 3},
          {"duration", 100000},
          {"startTime", "t"},
          {"originatingNumber", "o"},
          {"destinationNumber", "d"},
          {"dialed", "x"},
          {"callerId", "c"},
          {"callerIdName", "n"},
          {"accountCode", "a"}},
         {{"OnPmsGetSmdr",
           {I4(12), I2(2), I2(3), I4(100000), S("t"), S("o"), S("d"), S("x"), S("c"), S("n"), S("a")}}}},
        {"SVR_MT_DEV_ROOMCHECKIN",
         {{"ID", 3}, {"ret", 0}, {"ext", "8001"}},
         {{"OnPmsRoomCheckIn", {I2(3), I2(0), S("8001")}}}},
        {"SVR_MT_DEV_ROOMCHECKOUT",
         {{"ID", 3}, {"ret", 0}, {"ext", "8001"}},
         {{"OnPmsRoomCheckOut", {I2(3), I2(0), S("8001")}}}},
        {"SVR_MT_DEV_ROOMCLEANUP",
         {{"ID", 3}, {"ret", 0}, {"ext", "8001"}},
         {{"OnPmsRoomCleanUp", {I2(3), I2(0), S("8001")}}}},
        {"SVR_MT_DEV_SETEXTNUMBER",
         {{"ID", 3}, {"ret", 1}, {"reserved9", "junk"}, {"ext", "8001"}},
         {{"OnPmsSetExtNumber", {I2(3), I2(1), S("8001")}}}},
        {"SVR_MT_DEV_SETEXTNAME",
         {{"ID", 3}, {"ret", 1}, {"ext", "8001"}, {"reserved39", "junk"}},
         {{"OnPmsSetExtName", {I2(3), I2(1), S("8001")}}}},
        {"SVR_MT_DEV_GETPBXINFO",
         {{"PBXVersion", "v1"},
          {"PBXName", "pbx"},
          {"pbxType", "t"},
          {"CTIVersion", "c"},
          {"TSPVersion", "tsp"},
          {"ConnectionType", "tcp"},
          {"IPAddress", "127.0.0.1"},
          {"IPPort", "5001"},
          {"TSPVersionMode", "m"},
          {"PBXID", "id"}},
         {{"OnPmsGetPbxInfo",
           {S("v1"), S("pbx"), S("t"), S("c"), S("tsp"), S("tcp"), S("127.0.0.1"), S("5001"), S("m"),
            S("id")}}}},
        {"SVR_MT_DEV_GETEXTPMSINFO",
         {{"ID", 3},
          {"ExtNumber", "600"},
          {"ExtName", "Li"},
          {"Cos", 4},
          {"ReminderTime", "0700"},
          {"ReminderMode", 1},
          {"ReminderExecTime", "0701"},
          {"ReminderExecTimes", 70000},
          {"CheckStatus", 1},
          {"CleaningStatus", 2},
          {"Ext", "8001"}},
         {{"OnPmsGetExtPmsInfo",
           {I2(3), S("600"), S("Li"), I2(4), S("0700"), I2(1), S("0701"), I4(70000), I2(1), I2(2),
            S("8001")}}}},
        {"SVR_MT_DEV_EXECREMINDER",
         {{"ID", 3},
          {"ReminderTime", "0700"},
          {"Mode", 1},
          {"ExecTime", "0701"},
          {"ExecLeftTimes", 2},
          {"Ext", "8001"}},
         {{"pmsExecReminder", {I2(3), S("0700"), I2(1), S("0701"), I2(2), S("8001")}}}},
        {"SVR_MT_ACDQUEUECALLS", {{"calls", 5}}, {{"AcdQueueCalls", {I2(5)}}}},
        {"SVR_MT_ACDLOGINAGENTS", {{"agents", 4}}, {{"AcdLoginAgents", {I2(4)}}}},
        {"SVR_MT_CAPCDRDATA",
         {{"ID", 3},
          {"ext", "8001"},
          {"caller", "139"},
          {"called", "8001"},
          {"callId", "id"},
          {"callType", "in"},
          {"callInTime", "a"},
          {"callEndTime", "b"},
          {"callRingTime", "c"},
          {"callAnswerTime", "d"},
          {"dir", 1},
          {"voiceFile", "v"},
          {"voicePath", "p"},
          {"netPath", "n"}},
         {{"CapCdrData",
           {I2(3), S("8001"), S("139"), S("8001"), I2(1), S("a"), S("b"), S("c"), S("d"), S("v"), S("p"),
            S("n"), S("in"), S("id")}}}},
        {"SVR_MT_GETPBXIDLEAGENT",
         {{"callerId", "139"}, {"groupId", 2}},
         {{"GetPbxIdleAgent", {I2(2), S("139")}}}},
    };
}

// A record that fires a known event, sent after each row so a row that fires nothing is seen to.
void SendMarker(ControlHost& host) {
    // The value 777 differs from the 5 in the table's own row for this message, so that row's
    // event is not taken for the marker.
    ASSERT_TRUE(host.server().SendEvent("SVR_MT_ACDQUEUECALLS", {{"calls", 777}}).ok);
}

bool IsMarker(const ReceivedEvent& e) {
    // Compares the whole argument list, not just the name, because AcdQueueCalls is also an event
    // under test.
    return e.name == "AcdQueueCalls" && e.args == std::vector<com::Variant>{I2(777)};
}

// Checks everything recorded since the last ClearEvents() up to the marker. The caller must have
// cleared the events, sent the record and then sent the marker, in that order.
void ExpectRow(ControlHost& host, const std::vector<ExpectedEvent>& expected) {
    ASSERT_TRUE(host.PumpUntil([&] { return !host.events().empty() && IsMarker(host.events().back()); }));
    // Leaves the marker out. The wait above has shown that the list is not empty, so end() - 1 is
    // valid.
    const std::vector<ReceivedEvent> got(host.events().begin(), host.events().end() - 1);
    // A fatal check, because the loop below indexes expected by the positions in got.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].args, expected[i].args) << got[i].name;
        EXPECT_EQ(got[i].thread, std::this_thread::get_id()) << "events fire on the host thread";
    }
}

TEST(ControlEvents, EveryRecordTypeFiresItsEvents) {
    ControlHost host;
    host.LoginOk();
    // Lets anything that follows the login arrive now, so that it is not counted against the first
    // row.
    host.Settle();
    for (const EventRow& row : Rows()) {
        SCOPED_TRACE(row.message);
        // Without this the previous row's marker would still be the last event, and ExpectRow
        // would return before the new record had arrived.
        host.ClearEvents();
        const q5::sim::SimResult sent = host.server().SendEvent(row.message, row.fields);
        ASSERT_TRUE(sent.ok) << sent.error;
        SendMarker(host);
        ExpectRow(host, row.events);
    }
    // Read once after all rows, so the checks below search the lines of the whole run. The first
    // pattern allows nothing between the two type lines except the bracketed prefix of the second.
    const std::string log = host.folder().ControlLog();
    // Type 4 writes only its type line; the marker's line follows at once.
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\] --HandleDLLMsg type:4\n\[[^\]]*\] --HandleDLLMsg type:56\n)")));
    // This record fires no event, so its log line is the visible sign that it was handled.
    EXPECT_NE(log.find("] [SVR_MT_DISCONNECT_PBX]\n"), std::string::npos);
    EXPECT_NE(log.find("] Ferrin ocx有too many事件对应此事件!\n"), std::string::npos);
}

// The link's own error records, and types the adapter does not know.
TEST(ControlEvents, ErrorRecordsAndUnknownTypes) {
    ControlHost host;
    host.LoginOk();
    host.Settle();
    // DMT_ERROROCCUR travels without byte-order conversion: its code is in host order already.
    std::vector<std::uint8_t> error(136, 0);
    // The first byte selects the record type. The text starts at offset 5, and the four-byte code
    // fills offsets 132 to 135, the end of the 136 bytes.
    error[0] = 32;
    const char desc[] = "PBX link down";
    // Copies 13 characters without the terminator; the zero-filled buffer supplies it.
    std::memcpy(error.data() + 5, desc, sizeof desc - 1);
    const std::int32_t code = 1234;
    std::memcpy(error.data() + 132, &code, 4);
    host.ClearEvents();
    ASSERT_TRUE(host.server().SendData(error).ok);
    SendMarker(host);
    // No byte of the record holds the line number 3, so the control has to supply it from
    // elsewhere, such as its login.
    ExpectRow(host, {{"errorOccur", {I2(kLineId), I4(1234), S("PBX link down")}}});
    EXPECT_EQ(host.Get("sockStatu"), I2(9));

    // A record shorter than its layout: the missing fields read as zero.
    host.ClearEvents();
    // Eight bytes arrive for an event with ten arguments. The first argument is 3, the other nine
    // come out as 0 or empty text, and the event still fires.
    ASSERT_TRUE(host.server().SendData({10, 0, 0, 0, 1, 0, 3, 0}).ok);
    SendMarker(host);
    ExpectRow(host, {{"calledRing", {I2(3), I2(0), I2(0), I2(0), S(""), S(""), I2(0), I2(0), I2(0), S("")}}});

    // 200 does not fit a signed byte: a type read as signed would be logged as -56 and miss the
    // text searched for below.
    for (std::uint8_t type : {std::uint8_t{60}, std::uint8_t{200}}) {
        host.ClearEvents();
        ASSERT_TRUE(host.server().SendData({type, 1, 2, 3}).ok);
        SendMarker(host);
        // Seeing the marker also shows that the unknown record has been dealt with, so the log can
        // be read straight afterwards.
        ExpectRow(host, {});
        EXPECT_NE(host.folder().ControlLog().find("HandleDLLMsg,msgType:[" + std::to_string(type) +
                                                  "] is unknown."),
                  std::string::npos);
    }
}

TEST(ControlEvents, LogLinesShowTheRecordFields) {
    ControlHost host;
    host.LoginOk();
    host.ClearEvents();
    ASSERT_TRUE(host.server().SendEvent("SVR_MT_CALLONHOLD", TransferFields()).ok);
    ASSERT_TRUE(host.server().SendEvent("SVR_MT_LOGIN_FAIL", {{"ID", 3}, {"failReason", 3}}).ok);
    // loginErr belongs to the second record, so once it has fired the earlier hold record has been
    // handled too and both sets of lines can be looked up.
    ASSERT_TRUE(host.WaitEvent("loginErr").has_value());
    const std::string log = host.folder().ControlLog();
    const std::string hold =
        "] **ID:3,[SVR_MT_CALLONHOLD] "
        "UserType:1,status:2,assID:4,assUserType:5,assPhone:8002,assUserName:Li\n";
    const auto at = log.find(hold);
    ASSERT_NE(at, std::string::npos) << log;
    // Searching from the hold line onward keeps an earlier copy of the same message, for instance
    // from the login, from satisfying the check.
    EXPECT_NE(log.find("] Ferrin ocx没有相应事件!\n", at), std::string::npos);
    // The log shows the reason as words where the record carried the number 3.
    EXPECT_NE(log.find("] **ID:3,[SVR_MT_LOGIN_FAIL] failReason:INVALID PASSWORD\n"), std::string::npos);
}

TEST(ControlEvents, RecordsArrivingWhileTheHostIsBusyFireLaterInOrder) {
    ControlHost host;
    host.LoginOk();
    host.Settle();
    host.ClearEvents();
    constexpr int kCount = 300;
    // Flood numbers the records in the named field from 1, so mixData runs from 1 to 300.
    ASSERT_TRUE(host.server().Flood(kCount, "SVR_MT_CALLOFFERING", {"mixData"}).ok);
    // The host does not pump: the records wait in the window's queue.
    std::this_thread::sleep_for(200ms);
    // Events fire only while the host pumps its loop, so nothing may be recorded after the sleep,
    // however many records have come in.
    EXPECT_TRUE(host.events().empty());
    ASSERT_TRUE(host.loop().PumpUntil([&] { return host.events().size() >= kCount; }, 10s));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(host.events()[i].name, "calledRing");
        // Index 6 is the mixData argument: event 0 must carry 1 and event 299 must carry 300,
        // which shows both loss and reordering.
        EXPECT_EQ(host.events()[i].args[6], I2(i + 1)) << "event " << i;
    }
}

TEST(ControlEvents, RecordsStillQueuedAtDestructionAreNeverFired) {
    ControlHost host;
    host.LoginOk();
    host.Settle();
    host.ClearEvents();
    ASSERT_TRUE(host.server().Flood(200, "SVR_MT_CALLOFFERING", {"mixData"}).ok);
    // Wait until the records sit in the window's queue, then destroy the control without pumping.
    ASSERT_TRUE(host.loop().Pending() > 0 || [&] {
        // Polls with plain sleeps because pumping would run the queued tasks and fire the very
        // events that have to be still waiting.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (host.loop().Pending() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Asks again after the loop, since it can end either by a queued task or by the deadline.
        return host.loop().Pending() > 0;
    }());
    host.DestroyControl();
    // Pumps after the destruction on purpose: tasks left over in the queue get their chance to run
    // here, and none may reach the sink.
    host.Settle();
    EXPECT_TRUE(host.events().empty()) << "a destroyed control fired " << host.events().size() << " events";
}

TEST(ControlEvents, AHostMayReleaseTheControlInsideAnEvent) {
    ControlHost host;
    host.LoginOk();
    host.Settle();
    host.ClearEvents();
    // The handler runs inside the sink, so the control is released while its own code for firing
    // the event is still on the call stack.
    host.OnEvent([&](const ReceivedEvent& e) {
        if (e.name == "otherIDTisInfoArrival2")
            host.DestroyControl();
    });
    // The line-info record fires two events; the host lets go of the control after the first.
    ASSERT_TRUE(host.server().SendEvent("SVR_MT_LINEINFO", {{"ID", 3}}).ok);
    // These records follow the line-info record, so a control that kept working after its release
    // would show up as calledRing events.
    ASSERT_TRUE(host.server().Flood(50, "SVR_MT_CALLOFFERING", {"mixData"}).ok);
    host.Settle(300ms);
    // Fatal, because the next check reads events()[0].
    ASSERT_FALSE(host.events().empty());
    EXPECT_EQ(host.events()[0].name, "otherIDTisInfoArrival2");
    EXPECT_EQ(host.events().size(), 1u) << "the sink was disconnected with the control";
    // Releasing the control in the middle of an event must still end the session properly, with a
    // Logout frame reaching the server.
    EXPECT_TRUE(host.server().WaitForFrames(q5::sim::FrameType::Logout, 1, 5s));
}

}  // namespace
}  // namespace telvane::test
