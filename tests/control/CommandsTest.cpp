// Every command through the dispatch interface: the request the stand-in decodes, the log line
// and the result; and the commands this back-end does not implement.
#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "tests/control/ControlHarness.h"

namespace telvane::test {
namespace {

// One field to check in the decoded request. The type held in value selects the accessor: a number
// is compared through Number, a text through Text.
struct Expect {
    std::string field;
    std::variant<std::int64_t, std::string> value;
};

// One row drives one Invoke and the checks that follow it. Rows are filled by position, so
// inserting or reordering members here shifts the meaning of the whole table. The method name need
// not match the names on the other side: RecPlayFile sends CLT_MT_PLAYFILE, and GetLineVoltage
// logs as cmdGetLineVoltage.
struct CommandRow {
    std::string method;
    // Arguments stand in reading order, first parameter first, unlike the reversed array of a
    // Windows DISPPARAMS.
    std::vector<com::Variant> args;
    // Two methods may share a request and differ only in its fields. StartLocListen and
    // StartAgtListen both send CLT_MT_STARTLISTEN, the first with src and dst empty; cmdSetPark
    // and cmdSetUnPark both send CLT_MT_LINEPARK, with parkFlag 1 and 0.
    std::string request;
    // Fields left out of a row are not compared by name. An empty list still has the request's
    // name and its Ok() checked.
    std::vector<Expect> fields;
    std::string logLine;  // empty: the command writes none
    // A row's {} makes this hold no value, which means that the result must stay empty, not that
    // it goes unchecked.
    std::optional<com::Variant> result;
};

// Line 3 throughout.
std::vector<CommandRow> CommandRows() {
    // Some values below are chosen to expose mistakes. The %s in cmdDial's number must arrive
    // unchanged in both the request and the log line, which would fail if the text were ever used
    // as a format string. LineDialEx takes 100, 200 and 300, so that swapped numbers show. When
    // adding a row, give arguments of the same type different values for the same reason.
    const auto L = I2(kLineId);
    return {
        {"cmdQueryUserInfo", {L}, "CLT_MT_QUERYUSERINFO", {{"lineID", 3}}, "ID:3,Corvo cmdQueryUserInfo", {}},
        {"cmdCallDivert", {L}, "CLT_MT_CALLDIVERT", {{"lineID", 3}}, "ID:3,Corvo cmdCallDivert", {}},
        {"cmdCallCancel", {L}, "CLT_MT_CALLCANCEL", {{"lineID", 3}}, "ID:3,Corvo cmdCallCancel", {}},
        {"cmdGetTisStatus", {L}, "CLT_MT_GETTISSTATUS", {{"lineID", 3}}, "ID:3,Corvo cmdGetTisStatus", {}},
        {"cmdCallHold", {L}, "CLT_MT_CALLHOLD", {{"lineID", 3}}, "ID:3,Corvo cmdCallHold", {}},
        {"cmdDial",
         {L, "80%s01"},
         "CLT_MT_DIAL",
         {{"lineID", 3}, {"phone", "80%s01"}},
         "ID:3,Corvo cmdDial, phone:80%s01",
         {}},
        {"cmdOffHook", {L}, "CLT_MT_OFFHOOK", {{"lineID", 3}}, "ID:3,Corvo cmdOffHook", {}},
        {"cmdOnHook", {L}, "CLT_MT_ONHOOK", {{"lineID", 3}}, "ID:3,Corvo cmdOnHook", {}},
        {"cmdGetOtherIDTisStatu",
         {L, I2(1), I2(7)},
         "CLT_MT_GETOTHERIDTISSTATU",
         {{"lineID", 3}, {"UserType", 1}, {"dstID", 7}},
         "ID:3,Corvo cmdGetOtherIDTisStatu, UserType:1,dstID:7",
         {}},
        // A host's true is -1.
        {"cmdSetNoDisturb",
         {L, I2(-1), "8001"},
         "CLT_MT_SETNODISTURB",
         {{"lineID", 3}, {"setFlag", 1}, {"ext", "8001"}},
         "ID:3,Corvo cmdSetNoDisturb FALG:1,ext:8001.",
         {}},
        {"cmdCallDivertEx",
         {L, "8002"},
         "CLT_MT_CALLDIVERTEX",
         {{"lineID", 3}, {"phone", "8002"}},
         "ID:3,Corvo cmdCallDivertEx",
         {}},
        {"cmdCompleteDivert",
         {L},
         "CLT_MT_COMPLETEDIVERT",
         {{"lineID", 3}},
         "ID:3,Corvo cmdCompleteDivert",
         {}},
        {"cmdCallUnHold", {L}, "CLT_MT_CALLUNHOLD", {{"lineID", 3}}, "ID:3,Corvo cmdCallUnHold", {}},
        {"cmdCancelDivert", {L}, "CLT_MT_CANCELDIVERT", {{"lineID", 3}}, "ID:3,Corvo cmdCancelDivert", {}},
        {"GetLineVoltage",
         {L},
         "CLT_MT_GETLINEVOLTAGE",
         {{"lineID", 3}},
         "ID:3,Corvo cmdGetLineVoltage",
         I2(0)},
        {"StartRemoteListen",
         {L, "127.0.0.9", I2(5060)},
         "CLT_MT_STARTREMOTELISTEN",
         {{"lineID", 3}, {"remoteIP", "127.0.0.9"}, {"remotePort", 5060}},
         "ID:3,Corvo cmdStartRemoteListen",
         I2(0)},
        {"StopRemoteListen",
         {L, "127.0.0.9", I2(5060)},
         "CLT_MT_STOPREMOTELISTEN",
         {{"lineID", 3}, {"remoteIP", "127.0.0.9"}, {"remotePort", 5060}},
         "ID:3,Corvo cmdStopRemoteListen",
         I2(0)},
        {"StartSendSms",
         {I4(77), "139", "8001", "hello"},
         "CLT_MT_STARTSENDSMS",
         {{"sid", 77}, {"caller", "139"}, {"called", "8001"}, {"content", "hello"}},
         "sid:77,Corvo cmdStartSendSms",
         I2(0)},
        {"RecPlayFile",
         {"a.wav", I2(2)},
         "CLT_MT_PLAYFILE",
         {{"fileName", "a.wav"}, {"format", 2}},
         "Corvo PlayFile:[a.wav]",
         {}},
        {"RecPlayPause", {}, "CLT_MT_PLAYPAUSE", {}, "Corvo PlayPause", {}},
        {"RecPlayRestart", {}, "CLT_MT_PLAYRESTART", {}, "Corvo PlayRestart", {}},
        {"RecPlayStop", {}, "CLT_MT_PLAYSTOP", {}, "Corvo PlayStop", {}},
        {"StartLocListen",
         {L},
         "CLT_MT_STARTLISTEN",
         {{"lineID", 3}, {"src", ""}, {"dst", ""}},
         "ID:3,Corvo StartListen,src:[],dst:[]",
         I2(0)},
        {"StopLocListen",
         {L},
         "CLT_MT_STOPLISTEN",
         {{"lineID", 3}, {"src", ""}, {"dst", ""}},
         "ID:3,Corvo StopListen,src:[],dst:[]",
         I2(0)},
        {"StartAgtListen",
         {L, "8001", "8002"},
         "CLT_MT_STARTLISTEN",
         {{"lineID", 3}, {"src", "8001"}, {"dst", "8002"}},
         "ID:3,Corvo StartListen,src:[8001],dst:[8002]",
         I2(0)},
        {"StopAgtListen",
         {L, "8001", "8002"},
         "CLT_MT_STOPLISTEN",
         {{"lineID", 3}, {"src", "8001"}, {"dst", "8002"}},
         "ID:3,Corvo StopListen,src:[8001],dst:[8002]",
         I2(0)},
        {"GetBoardCount", {}, "CLT_MT_GETBOARDCOUNT", {}, "Corvo GetBoardCount", {}},
        {"GetBoardSN", {I2(2)}, "CLT_MT_GETBOARDSN", {{"boardId", 2}}, "Corvo GetBoardSN", {}},
        {"GetBoardAccreditID", {I2(2)}, "CLT_MT_GETACCREDITID", {{"boardId", 2}}, "Corvo GetAccreditId", {}},
        {"StartRecord",
         {L, "139", "8001", I2(1), "f.wav"},
         "CLT_MT_STARTRECORD",
         {{"sid", 0}, {"lineID", 3}, {"file", "f.wav"}, {"caller", "139"}, {"called", "8001"}, {"dir", 1}},
         "sid:0,ID:3,Corvo cmdStartRecord,file:f.wav,caller:139,called:8001,dir:1",
         I4(0)},
        // Only the sid and the line reach the server; the decoder checks the rest is zero.
        {"StopRecord",
         {L, "139", "8001", I2(1), "buf", I2(1), "t1", "t2", "t3", "t4", "pub", "d1", "d2"},
         "CLT_MT_STOPRECORD",
         {{"sid", 0}, {"lineID", 3}},
         "sid:0,ID:3,Corvo cmdStopRecord",
         I4(0)},
        {"pmsSetCos",
         {L, I2(4), "8001"},
         "CLT_MT_DEV_SETCOS",
         {{"lineID", 3}, {"cos", 4}, {"ext", "8001"}},
         "Corvo ID:3,SetCos:4,Ext:8001",
         I4(0)},
        {"pmsGetCos", {L, "8001"}, "CLT_MT_DEV_GETCOS", {{"lineID", 3}, {"ext", "8001"}}, "", I4(0)},
        {"pmsSetPbxClock",
         {"2026-12-21 09:00:00"},
         "CLT_MT_DEV_SETPBXCLOCK",
         {{"dateTime", "2026-12-21 09:00:00"}},
         "Corvo SetPbxClock:2026-12-21 09:00:00",
         I4(0)},
        {"pmsGetPbxClock", {}, "CLT_MT_DEV_GETPBXCLOCK", {}, "Corvo GetPbxClock", I4(0)},
        {"pmsSetReminder",
         {L, "0700", I2(1), "8001"},
         "CLT_MT_DEV_SETREMINDER",
         {{"lineID", 3}, {"ext", "8001"}, {"dateTime", "0700"}, {"mode", 1}},
         "Corvo ID:3,SetReminder:0700,Ext:8001",
         I4(0)},
        {"pmsGetReminder",
         {L, "8001"},
         "CLT_MT_DEV_GETREMINDER",
         {{"lineID", 3}, {"ext", "8001"}},
         "Corvo ID:3,GetReminder,Ext:8001",
         I4(0)},
        {"pmsResetReminder",
         {L, "8001"},
         "CLT_MT_DEV_RESETREMINDER",
         {{"lineID", 3}, {"ext", "8001"}},
         "Corvo ID:3,ResetReminder,Ext:8001",
         I4(0)},
        {"pmsSetSmdrOn", {}, "CLT_MT_DEV_SETSMDRON", {}, "Corvo SetSmdrOn", I4(0)},
        {"pmsSetSmdrOff", {}, "CLT_MT_DEV_SETSMDROFF", {}, "Corvo SetSmdrOff", I4(0)},
        {"pmsGetSmdr", {I4(12)}, "CLT_MT_DEV_GETSMDR", {{"accountId", 12}}, "Corvo GetSmdr,ACCID:12", I4(0)},
        {"pmsRoomCheckIn",
         {L, "8001"},
         "CLT_MT_DEV_ROOMCHECKIN",
         {{"lineID", 3}, {"ext", "8001"}},
         "Corvo RoomCheckIn,ID:3,Ext:8001",
         I4(0)},
        {"pmsRoomCheckOut",
         {L, "8001"},
         "CLT_MT_DEV_ROOMCHECKOUT",
         {{"lineID", 3}, {"ext", "8001"}},
         "Corvo RoomCheckOut,ID:3,Ext:8001",
         I4(0)},
        {"pmsRoomCleanUp",
         {L, "8001"},
         "CLT_MT_DEV_ROOMCLEANUP",
         {{"lineID", 3}, {"ext", "8001"}},
         "Corvo RoomCleanUp,ID:3,Ext:8001",
         I4(0)},
        {"pmsSetExtNumber",
         {L, "600", "8001"},
         "CLT_MT_DEV_SETEXTNUMBER",
         {{"lineID", 3}, {"number", "600"}, {"ext", "8001"}},
         "Corvo SetExtNumber,ID:3,Number:600,Ext:8001",
         I4(0)},
        {"pmsSetExtName",
         {L, "Li", "8001"},
         "CLT_MT_DEV_SETEXTNAME",
         {{"lineID", 3}, {"name", "Li"}, {"ext", "8001"}},
         "Corvo SetExtName,ID:3,Name:Li,Ext:8001",
         I4(0)},
        {"pmsGetPbxInfo", {}, "CLT_MT_DEV_GETPBXINFO", {}, "Corvo GetPbxInfo", I4(0)},
        {"pmsGetExtPmsInfo",
         {L, "8001"},
         "CLT_MT_DEV_GETEXTPMSINFO",
         {{"lineID", 3}, {"ext", "8001"}},
         "Corvo GetExtPmsInfo,ID:3,Ext:8001",
         I4(0)},
        {"GetAcdQueueCalls", {}, "CLT_MT_ACDQUEUECALLS", {}, "Corvo GetAcdQueueCalls", I2(0)},
        {"GetAcdLoginAgents", {}, "CLT_MT_ACDLOGINAGENTS", {}, "Corvo GetAcdLoginAgents", I2(0)},
        {"AgentBarge",
         {L, I2(9)},
         "CLT_MT_AGENTBARGE",
         {{"lineID", 3}, {"dstID", 9}},
         "Corvo AgentBarge,ID:3,dstID:9",
         I2(0)},
        {"AgentDisConn",
         {L, I2(9)},
         "CLT_MT_AGENTDISCONN",
         {{"lineID", 3}, {"dstID", 9}},
         "Corvo AgentDisConn,ID:3,dstID:9",
         I2(0)},
        {"AgentConn",
         {L, I2(9)},
         "CLT_MT_AGENTCONN",
         {{"lineID", 3}, {"dstID", 9}},
         "Corvo AgentConn,ID:3,dstID:9",
         I2(0)},
        {"AgentObserve",
         {L, I2(9)},
         "CLT_MT_AGENTOBSERVE",
         {{"lineID", 3}, {"dstID", 9}},
         "Corvo AgentObserve,ID:3,dstID:9",
         I2(0)},
        {"AgentEmergencyCall",
         {L, I2(9)},
         "CLT_MT_AGENTEMERGENCYCALL",
         {{"lineID", 3}, {"dstID", 9}},
         "Corvo AgentEmergencyCall,ID:3,dstID:9",
         I2(0)},
        {"AgentToIvrScore",
         {L, I2(9)},
         "CLT_MT_AGENTTOIVRSCORE",
         {{"lineID", 3}, {"dstID", 9}},
         "Corvo AgentToIvrScore,ID:3,dstID:9",
         I2(0)},
        {"AgentToIvrPwdValid",
         {L, I2(9)},
         "CLT_MT_AGENTTOIVRPWDVALID",
         {{"lineID", 3}, {"dstID", 9}},
         "Corvo AgentToIvrPwdValid,ID:3,dstID:9",
         I2(0)},
        {"IvrCallInPreset",
         {L, "139", "8001", I2(5)},
         "CLT_MT_IVRCALLINPRESET",
         {{"lineID", 3}, {"caller", "139"}, {"called", "8001"}, {"flowId", 5}},
         "Corvo IvrCallInPreset,ID:3,caller:139,called:8001,flowid:5",
         I4(0)},
        {"IvrCallInCancel",
         {L, I2(5)},
         "CLT_MT_IVRCALLINCANCEL",
         {{"lineID", 3}, {"flowId", 5}},
         "Corvo IvrCallInCancel,ID:3,flowid:5",
         I4(0)},
        {"SetPbxIdleAgent",
         {I2(1), I2(2), "8001", "139"},
         "CLT_MT_SETPBXIDLEAGENT",
         {{"callerId", "139"}, {"groupId", 1}, {"agentId", 2}, {"agentNumber", "8001"}},
         "Corvo SetPbxIdleAgent,AgentID:2,AgentNumb:8001,CallerID:139",
         I4(0)},
        {"LoadConfigTab",
         {I2(4)},
         "CLT_MT_LOADCONFIGTAB",
         {{"tableKind", 4}},
         "Corvo LoadConfigTab,nKindTab:4",
         I4(0)},
        {"LineDialEx",
         {L, "100", "200", "300"},
         "CLT_MT_LINEDIALEX",
         {{"lineID", 3}, {"called", "100"}, {"caller", "200"}, {"orgcaller", "300"}},
         "Corvo LineDialEx,ID:3,called:[100],caller:[200],orgcaller:[300]",
         I4(0)},
        {"LineCallPickup",
         {L, "8001", I2(9), "8009"},
         "CLT_MT_LINECALLPICKUP",
         {{"lineID", 3}, {"ext", "8001"}, {"dstID", 9}, {"dstExt", "8009"}},
         "Corvo LineCallPickup,ID:3,Ext:[8001],DstID:[9],DstExt:[8009]",
         I4(0)},
        {"AgentToIvr",
         {L, I2(9), I2(1), I2(5), "hi"},
         "CLT_MT_AGENTTOIVR",
         {{"lineID", 3}, {"dstID", 9}, {"transferMode", 1}, {"flowId", 5}, {"message", "hi"}},
         "Corvo AgentToIVR,ID:3,dstID:[9],TransMode:[1],FlowID:[5],msg:[hi]",
         I2(0)},
        {"cmdSetPark",
         {L, ""},
         "CLT_MT_LINEPARK",
         {{"lineID", 3}, {"parkFlag", 1}, {"ext", ""}},
         "Corvo LinePark,ID:3,ext:[]",
         I4(0)},
        {"cmdSetUnPark",
         {L, ""},
         "CLT_MT_LINEPARK",
         {{"lineID", 3}, {"parkFlag", 0}, {"ext", ""}},
         "Corvo LineUnPark,ID:3,ext:[]",
         I4(0)},
    };
}

// The rows share one logged-in session and run in table order. The test relies on a strict
// pairing: the nth command produces the nth recorded request. For that reason a lookup, a call or
// a wait that fails ends the whole test instead of moving on to the next row.
TEST(ControlCommands, EachCommandSendsItsOneRequest) {
    ControlHost host;
    host.LoginOk();
    // Clearing has to follow the login, since anything recorded before this point would shift the
    // index used in the loop.
    host.server().ClearRecords();
    // Counts the commands issued so far and doubles as the expected length of the server's list.
    // After the third row it is 3, and that row's request sits at index 2.
    std::size_t sent = 0;
    for (const CommandRow& row : CommandRows()) {
        SCOPED_TRACE(row.method);
        com::DISPID id = 0;
        // The name is resolved as a late-bound host would do it, so a row also fails if its method
        // is absent from the dispatch interface or spelt differently there.
        ASSERT_EQ(host.control()->GetIDsOfNames(row.method, &id), com::S_OK);
        com::Variant result;
        ASSERT_EQ(host.control()->Invoke(id, com::DISPATCH_METHOD, row.args, &result), com::S_OK);
        // Without an expected value the result must still be empty, so a method that starts to
        // return something is noticed.
        if (row.result) {
            EXPECT_EQ(result, *row.result);
        } else {
            EXPECT_TRUE(result.IsEmpty());
        }
        ++sent;
        // The request reaches the server some time after Invoke has returned, so the host is
        // pumped until the count catches up. The test is for at least sent, which lets a surplus
        // request through here; it would then misalign the next row or fail the final count.
        ASSERT_TRUE(host.PumpUntil([&] { return host.server().Requests().size() >= sent; }, 5s));
        // The request is copied out of the list, so the checks below work on a value that later
        // traffic cannot change.
        const q5::sim::DecodedRequest request = host.server().Requests()[sent - 1].request;
        EXPECT_EQ(request.name, row.request);
        // The name alone does not prove a well-formed request; Ok() carries the decoder's own
        // verdict, and the decoded form is printed when it fails.
        EXPECT_TRUE(request.Ok()) << request.ToString();
        for (const Expect& e : row.fields) {
            // get_if gives null when the value holds a text, which sends the check to the other
            // branch.
            if (const auto* number = std::get_if<std::int64_t>(&e.value)) {
                EXPECT_EQ(request.Number(e.field), *number) << e.field;
            } else {
                EXPECT_EQ(request.Text(e.field), std::get<std::string>(e.value)) << e.field;
            }
        }
        if (!row.logLine.empty()) {
            // The "] " in front and the newline behind pin the message at both ends. Without the
            // newline, the line for cmdCallDivert would also be found inside the one for
            // cmdCallDivertEx. The search covers the whole log, not just what this row added.
            EXPECT_NE(host.folder().ControlLog().find("] " + row.logLine + "\n"), std::string::npos)
                << row.logLine;
        }
    }
    // The loop waits for requests to arrive, never for silence, so a surplus one from the last row
    // could still be on its way. Settling first gives it time to be counted.
    host.Settle();
    EXPECT_EQ(host.server().Requests().size(), sent) << "a command sent more than one request";
    // pmsGetCos is the one row with an empty log line, and the loop merely skips the search for
    // it. This check proves that nothing was written for it; no other row's line contains GetCos.
    EXPECT_EQ(host.folder().ControlLog().find("GetCos"), std::string::npos);
}

// These methods still resolve by name, accept their arguments and return S_OK with an empty
// result, so a host that calls them sees no error. The log is where the difference shows.
TEST(ControlCommands, UnimplementedCommandsOnlyWriteTheirNotice) {
    const struct {
        const char* method;
        std::vector<com::Variant> args;
        // The wording is matched exactly, and it is not uniform: some notices end in a full stop
        // and some do not, and the line number may stand before or after Corvo. UDPSendData
        // reports the length of its text, so "abcd" gives [4].
        const char* line;  // nullptr: none
    } rows[] = {
        {"cmdIntoConference", {I2(3)}, "Corvo ID:3,cmdIntoConference not implement"},
        {"cmdIVRPlayReq", {I2(3), "v1"}, nullptr},
        {"cmdIVRRemoveLine", {I2(3)}, "Corvo ID:3,cmdIVRRemoveLine not implement"},
        {"cmdIVRStopPlay", {I2(3)}, "Corvo ID:3,cmdIVRStopPlay not implement"},
        {"cmdIVRCallDivert", {I2(3), "8002"}, "Corvo ID:3,cmdIVRCallDivert not implement"},
        {"cmdSetSrvCls", {I2(3), I2(1), I2(2)}, "Corvo cmdSetSrvCls not implement"},
        {"cmdSMSRequest", {I2(3), I2(1), I2(2)}, "Corvo cmdSMSRequest not implement"},
        {"cmdSMSSendData", {I2(3), I2(1), I2(2), "x"}, "Corvo cmdSMSSendData not implement"},
        {"cmdSetMorningCall", {I2(3), I2(1), I2(2), "0700"}, "Corvo cmdSetMorningCall not implement"},
        {"cmdGetMorningCall", {I2(3), I2(1), I2(2)}, "Corvo cmdGetMorningCall not implement"},
        {"cmdCancelMorningCall", {I2(3), I2(1), I2(2)}, nullptr},
        {"UDPStart", {}, "Corvo UDPStart not implement."},
        {"UDPStop", {}, "Corvo UDPStop not implement."},
        {"UDPSendData", {I2(3), "abcd"}, "Corvo ID:3,UDPSendData:[4],SetUDPLocalPort not implement."},
        {"cmdResetLSTrunk", {I2(3), I2(4)}, "ID:3,Corvo cmdResetLSTrunk not implement."},
        {"cmdGetSrvClsInfo", {I2(3), I2(4)}, "ID:3,Corvo cmdGetSrvClsInfo not implement."},
        {"cmdGetVersionInfo", {I2(3)}, "ID:3,Corvo cmdGetVersionInfo not implement."},
        {"cmdSetSeatOffRing", {I2(3), I2(4), I2(-1)}, "ID:3,Corvo cmdSetSeatOffRing not implement."},
        {"cmdConnectControlPBX",
         {I2(1), I2(2), I2(3), "addr", I2(4)},
         "Corvo cmdConnectControlPBX not implement."},
        {"cmdDisconnectControlPBX", {I2(1), I2(2)}, "Corvo cmdDisconnectControlPBX not implement."},
        {"cmdGetControlHostLink", {I2(1), I2(2)}, "Corvo cmdGetControlHostLink not implement."},
    };
    ControlHost host;
    host.LoginOk();
    // Output left over from the login must be finished before the loop starts. The rows without a
    // notice demand that the log does not grow at all, and a late login line would fail them.
    host.Settle();
    host.server().ClearRecords();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        // The log's size before the call serves as the offset for substr below, so what is
        // examined is the text this row added. This works as long as the log is only appended to.
        const std::size_t logBefore = host.folder().ControlLog().size();
        com::DISPID id = 0;
        ASSERT_EQ(host.control()->GetIDsOfNames(row.method, &id), com::S_OK);
        com::Variant result;
        ASSERT_EQ(host.control()->Invoke(id, com::DISPATCH_METHOD, row.args, &result), com::S_OK);
        EXPECT_TRUE(result.IsEmpty());
        const std::string added = host.folder().ControlLog().substr(logBefore);
        // A row with a notice accepts further text around it, while a row without one requires
        // that nothing was added.
        if (row.line) {
            EXPECT_NE(added.find(std::string("] ") + row.line + "\n"), std::string::npos) << added;
        } else {
            EXPECT_EQ(added, "");
        }
    }
    // An empty list straight after the last Invoke would prove little, because requests arrive
    // with a delay.
    host.Settle();
    EXPECT_TRUE(host.server().Requests().empty());
}

TEST(ControlCommands, ChineseTextsReachTheServerInGbk) {
    ControlHost host;
    host.LoginOk();
    host.Call("pmsSetExtName", {I2(kLineId), "张三", "8001"});
    ASSERT_TRUE(host.WaitRequests("CLT_MT_DEV_SETEXTNAME", 1));
    const auto requests = host.server().Requests();
    // The control takes UTF-8, in which these two characters are six bytes, and the wire carries
    // GBK, in which they are the four bytes expected here.
    EXPECT_EQ(requests.back().request.Text("name"), "\xD5\xC5\xC8\xFD");
    // The field holds 29 bytes: the cut never leaves half a character.
    std::string name = "a", wire = "a";
    // In GBK the name comes to 1 + 15 × 2 = 31 bytes, two more than fit. The expected text has 1 +
    // 14 × 2 = 29 and fills the field exactly, so the fifteenth character is dropped as a whole.
    for (int i = 0; i < 15; ++i)
        name += "张";
    for (int i = 0; i < 14; ++i)
        wire += "\xD5\xC5";
    host.Call("pmsSetExtName", {I2(kLineId), name, "8001"});
    // The count includes the first call's request, so waiting for 2 makes sure that back() below
    // is the long name and not the earlier one.
    ASSERT_TRUE(host.WaitRequests("CLT_MT_DEV_SETEXTNAME", 2));
    EXPECT_EQ(host.server().Requests().back().request.Text("name"), wire);
}

}  // namespace
}  // namespace telvane::test
