// The interface and record tables hang together: ids and names are unique, every record row
// fires events that exist with as many values as the event has parameters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "control/EventRecord.h"
#include "control/RecordTable.h"
#include "control/TypeLibrary.h"

namespace telvane {
namespace {

// The sets are made anew for each interface, so a method and an event may share an id or a name,
// but two members of the same interface may not.
TEST(ControlTables, DispatchIdsAndNamesAreUniquePerInterface) {
    for (const com::InterfaceInfo* info : {&DispatchInterface(), &EventInterface()}) {
        std::set<com::DISPID> ids;
        std::set<std::string> names;
        for (const com::MemberInfo& m : info->members) {
            EXPECT_TRUE(ids.insert(m.id).second) << info->name << " repeats DISPID " << m.id;
            EXPECT_TRUE(names.insert(m.name).second) << info->name << " repeats " << m.name;
        }
    }
    // These counts are fixed on purpose: adding or removing a member or a row fails here until the
    // number is changed too. For the methods, 13 to 101 makes 89, and the about box makes 90.
    EXPECT_EQ(EventInterface().members.size(), 85u);
    EXPECT_EQ(PropertyRows().size(), 12u);
    // Methods 13 to 101 and the about box.
    EXPECT_EQ(MethodRows().size(), 90u);
    EXPECT_NE(DispatchInterface().FindMember(com::DISPID_ABOUTBOX), nullptr);
}

// Ties the record table to the event interface, since an emit row names its event by DISPID and by
// text and both must lead to the same member.
TEST(ControlTables, EveryRecordRowFiresKnownEventsWithAllTheirParameters) {
    for (const RecordRow& row : RecordRows()) {
        // Holds in both directions: a row without a message fires nothing, and a row with one
        // fires at least one event. Only a nonzero message has to lie in the event message range.
        EXPECT_EQ(row.message == 0, row.emits.empty()) << "type " << int(row.type);
        if (row.message != 0) {
            EXPECT_GE(row.message, kFirstEventMessage);
            EXPECT_LE(row.message, kLastEventMessage);
        }
        for (const EmitRow& emit : row.emits) {
            const com::MemberInfo* event = EventInterface().FindMember(emit.dispid);
            // Fatal, because the checks below read through the pointer.
            ASSERT_NE(event, nullptr) << emit.event;
            EXPECT_EQ(event->name, emit.event);
            // A row with too few or too many values would hand the sink an argument list that does
            // not fit the event's declared parameters.
            EXPECT_EQ(emit.args.size(), event->params.size())
                << "type " << int(row.type) << " " << emit.event;
        }
    }
}

// The methods of _DTelvane as the interface lists them: each kind's names in order, their DISPIDs
// counting up from the first.
TEST(ControlTables, EveryMethodHasItsDispatchIdAndRouting) {
    // The position in a list is part of the expectation: cmdDial is the seventh name of the group
    // starting at 15, so its id must be 15 + 6 = 21. The groups join without gaps as 13 to 14, 15
    // to 49, 50 to 53 and 54 to 101. A name inserted in the middle shifts the expected id of all
    // names after it in that group. AboutBox has its own group because its id lies outside that
    // run.
    const struct {
        Routing routing;
        com::DISPID first;
        std::vector<const char*> names;
    } kinds[] = {
        {Routing::Own, 13, {"login", "logout"}},
        {Routing::Gated,
         15,
         {"cmdQueryUserInfo",
          "cmdIntoConference",
          "cmdCallDivert",
          "cmdCallCancel",
          "cmdGetTisStatus",
          "cmdCallHold",
          "cmdDial",
          "cmdOffHook",
          "cmdOnHook",
          "cmdIVRPlayReq",
          "cmdIVRRemoveLine",
          "cmdIVRStopPlay",
          "cmdIVRCallDivert",
          "cmdSetSrvCls",
          "cmdSMSRequest",
          "cmdSMSSendData",
          "cmdGetOtherIDTisStatu",
          "cmdSetMorningCall",
          "cmdGetMorningCall",
          "cmdCancelMorningCall",
          "UDPStart",
          "UDPStop",
          "UDPSendData",
          "cmdSetNoDisturb",
          "cmdResetLSTrunk",
          "cmdGetSrvClsInfo",
          "cmdGetVersionInfo",
          "cmdSetSeatOffRing",
          "cmdConnectControlPBX",
          "cmdDisconnectControlPBX",
          "cmdGetControlHostLink",
          "cmdCallDivertEx",
          "cmdCompleteDivert",
          "cmdCallUnHold",
          "cmdCancelDivert"}},
        {Routing::GatedValue,
         50,
         {"GetLineVoltage", "StartRemoteListen", "StopRemoteListen", "StartSendSms"}},
        {Routing::Direct,
         54,
         {"RecPlayFile",        "RecPlayPause",      "RecPlayRestart",     "RecPlayStop",
          "StartLocListen",     "StopLocListen",     "GetBoardCount",      "GetBoardSN",
          "GetBoardAccreditID", "StartRecord",       "StopRecord",         "pmsSetCos",
          "pmsGetCos",          "pmsSetPbxClock",    "pmsGetPbxClock",     "pmsSetReminder",
          "pmsGetReminder",     "pmsResetReminder",  "pmsSetSmdrOn",       "pmsSetSmdrOff",
          "pmsGetSmdr",         "pmsRoomCheckIn",    "pmsRoomCheckOut",    "pmsRoomCleanUp",
          "pmsSetExtNumber",    "pmsSetExtName",     "pmsGetPbxInfo",      "pmsGetExtPmsInfo",
          "GetAcdQueueCalls",   "GetAcdLoginAgents", "AgentBarge",         "AgentDisConn",
          "AgentConn",          "AgentObserve",      "AgentEmergencyCall", "AgentToIvrScore",
          "AgentToIvrPwdValid", "IvrCallInPreset",   "IvrCallInCancel",    "SetPbxIdleAgent",
          "LoadConfigTab",      "LineDialEx",        "LineCallPickup",     "StartAgtListen",
          "StopAgtListen",      "AgentToIvr",        "cmdSetPark",         "cmdSetUnPark"}},
        {Routing::Own, -552, {"AboutBox"}},
    };
    // Counts the names that were found in both tables, for the comparison after the loops.
    std::size_t listed = 0;
    for (const auto& kind : kinds) {
        for (std::size_t i = 0; i < kind.names.size(); ++i) {
            // Looks the method up by name in the interface and then by the id found there in the
            // method table, so a method missing from either one is caught.
            const com::MemberInfo* member = DispatchInterface().FindMember(kind.names[i]);
            ASSERT_NE(member, nullptr) << kind.names[i];
            EXPECT_EQ(member->id, kind.first + static_cast<com::DISPID>(i)) << kind.names[i];
            const MethodRow* row = FindMethodRow(member->id);
            ASSERT_NE(row, nullptr) << kind.names[i];
            EXPECT_EQ(row->routing, kind.routing) << kind.names[i];
            ++listed;
        }
    }
    // The loops only prove that the listed names have rows. Equal totals show the reverse, that no
    // row is left over: 2 + 35 + 4 + 48 + 1 = 90.
    EXPECT_EQ(listed, MethodRows().size()) << "a method the interface does not list";
}

}  // namespace
}  // namespace telvane
