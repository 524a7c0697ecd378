/*
 * Builds a compile-time table that says, for each control method, what to log, which request to
 * send, where each value comes from and what kind of result to give. Small helpers write the rows:
 * some name the source of a value, two others shape a whole row as either a sending command or a
 * mere notice. Nothing is logged or sent here; callers look a row up by method name or walk the
 * whole table, and interpret it themselves. The table is constant, so lookups need no lock, and a
 * build-time check keeps the method names distinct.
 */
#include "link/CtiCommands.h"

#include <algorithm>
#include <iterator>

namespace q5::link {

namespace {

using K = ResultKind;
using R = Request;
using F = ValueRef::From;

// Refers to a method argument by its zero-based position, not by its value, which is known only
// when the command runs. The same reference can stand in both the log list and the field list of a
// row, and the two lists may use different orders. The index must match the control method's own
// parameter order, because nothing in this table checks it.
constexpr ValueRef A(uint8_t index) {
    return {F::Argument, index, 0};
}
// Puts a constant into a value list where the method has no argument for it. StartRecord and
// StopRecord use Number(0) as their first value, so the method's argument 0 lands in the second
// request field. Without that placeholder, all later values would move up by one field.
constexpr ValueRef Number(int32_t value) {
    return {F::Number, 0, value};
}
// Stands for a text that is present but empty, which differs from leaving the value out. A
// left-out value becomes From::End and closes the list, while this one keeps its place, so that a
// "%s" or a text field still has a value to take.
constexpr ValueRef Empty() {
    return {F::EmptyText, 0, 0};
}
// Gives the length of a text argument instead of the text, so it belongs with a "%d". The index
// must point at a text argument: UDPSendData uses Length(1) to log the size of its second argument
// without printing the contents.
constexpr ValueRef Length(uint8_t index) {
    return {F::TextLength, index, 0};
}

// A command that sends its request; `refusesNull` for the three whose text must be given.
constexpr CommandSpec Send(const char* method, const char* logLine, CommandValues log, R request, K result,
                           CommandValues fields, bool refusesNull = false, int level = 8) {
    // The values are positional and must follow the member order of CommandSpec, where the level
    // comes before the log line although it is the last parameter here. Because it is last, a row
    // that changes the level must also spell out `refusesNull`, as cmdSetNoDisturb does with
    // `false, 5`. Value lists shorter than the array are filled up with From::End, which marks
    // where they stop.
    return {method, level, logLine, log, request, result, fields, refusesNull};
}

// A command the back-end does not implement: a notice at level 5 (or no line), nothing sent.
constexpr CommandSpec Note(const char* method, const char* logLine, CommandValues log = {}) {
    // The empty optional is what marks the command as not implemented, so code reading a row must
    // test `request` before using it. With K::None, UnsentResult gives 0 rather than -1, so such a
    // command does not look like a failed send. Passing nullptr as the log line drops the notice
    // as well, as cmdIVRPlayReq does.
    return {method, 5, logLine, log, std::nullopt, K::None, {}, false};
}

// Gives the bare `true` at the end of a row a readable name.
constexpr bool kRefusesNull = true;

// Each "%d" or "%s" takes the next log value, so the format and its list must agree in number and
// type. The field list follows the request's layout, not the method's parameters: SetPbxIdleAgent
// logs arguments 1, 2, 3 but sends 3, 0, 1, 2, and pmsSetReminder sends argument 3 second. Fixed
// fields of the layout are left out, since the encoder fills them without taking a value. A
// missing or swapped entry still compiles and puts values into the wrong fields. FindCommand does
// not depend on the order of the rows.
constexpr CommandSpec kCommands[] = {
    Send("cmdQueryUserInfo", "ID:%d,Corvo cmdQueryUserInfo", {A(0)}, R::QueryUserInfo, K::None, {A(0)}),
    Note("cmdIntoConference", "Corvo ID:%d,cmdIntoConference not implement", {A(0)}),
    Send("cmdCallDivert", "ID:%d,Corvo cmdCallDivert", {A(0)}, R::CallDivert, K::Handed, {A(0)}),
    Send("cmdCallCancel", "ID:%d,Corvo cmdCallCancel", {A(0)}, R::CallCancel, K::Handed, {A(0)}),
    Send("cmdGetTisStatus", "ID:%d,Corvo cmdGetTisStatus", {A(0)}, R::GetTisStatus, K::None, {A(0)}),
    Send("cmdCallHold", "ID:%d,Corvo cmdCallHold", {A(0)}, R::CallHold, K::Handed, {A(0)}),
    Send("cmdDial", "ID:%d,Corvo cmdDial, phone:%s", {A(0), A(1)}, R::Dial, K::Handed, {A(0), A(1)},
         kRefusesNull),
    Send("cmdOffHook", "ID:%d,Corvo cmdOffHook", {A(0)}, R::OffHook, K::Handed, {A(0)}),
    Send("cmdOnHook", "ID:%d,Corvo cmdOnHook", {A(0)}, R::OnHook, K::Handed, {A(0)}),
    Note("cmdIVRPlayReq", nullptr),
    Note("cmdIVRRemoveLine", "Corvo ID:%d,cmdIVRRemoveLine not implement", {A(0)}),
    Note("cmdIVRStopPlay", "Corvo ID:%d,cmdIVRStopPlay not implement", {A(0)}),
    Note("cmdIVRCallDivert", "Corvo ID:%d,cmdIVRCallDivert not implement", {A(0)}),
    Note("cmdSetSrvCls", "Corvo cmdSetSrvCls not implement"),
    Note("cmdSMSRequest", "Corvo cmdSMSRequest not implement"),
    Note("cmdSMSSendData", "Corvo cmdSMSSendData not implement"),
    Send("cmdGetOtherIDTisStatu", "ID:%d,Corvo cmdGetOtherIDTisStatu, UserType:%d,dstID:%d",
         {A(0), A(1), A(2)}, R::GetOtherIdTisStatu, K::None, {A(0), A(1), A(2)}),
    Note("cmdSetMorningCall", "Corvo cmdSetMorningCall not implement"),
    Note("cmdGetMorningCall", "Corvo cmdGetMorningCall not implement"),
    Note("cmdCancelMorningCall", nullptr),
    Note("UDPStart", "Corvo UDPStart not implement."),
    Note("UDPStop", "Corvo UDPStop not implement."),
    // The second number is the length of the data that would have gone out.
    Note("UDPSendData", "Corvo ID:%d,UDPSendData:[%d],SetUDPLocalPort not implement.", {A(0), Length(1)}),
    Send("cmdSetNoDisturb", "ID:%d,Corvo cmdSetNoDisturb FALG:%d,ext:%s.", {A(0), A(1), A(2)},
         R::SetNoDisturb, K::Handed, {A(0), A(1), A(2)}, false, 5),
    Note("cmdResetLSTrunk", "ID:%d,Corvo cmdResetLSTrunk not implement.", {A(0)}),
    Note("cmdGetSrvClsInfo", "ID:%d,Corvo cmdGetSrvClsInfo not implement.", {A(0)}),
    Note("cmdGetVersionInfo", "ID:%d,Corvo cmdGetVersionInfo not implement.", {A(0)}),
    Note("cmdSetSeatOffRing", "ID:%d,Corvo cmdSetSeatOffRing not implement.", {A(0)}),
    Note("cmdConnectControlPBX", "Corvo cmdConnectControlPBX not implement."),
    Note("cmdDisconnectControlPBX", "Corvo cmdDisconnectControlPBX not implement."),
    Note("cmdGetControlHostLink", "Corvo cmdGetControlHostLink not implement."),
    Send("cmdCallDivertEx", "ID:%d,Corvo cmdCallDivertEx", {A(0)}, R::CallDivertEx, K::Handed, {A(0), A(1)},
         kRefusesNull),
    Send("cmdCompleteDivert", "ID:%d,Corvo cmdCompleteDivert", {A(0)}, R::CompleteDivert, K::Handed, {A(0)}),
    Send("cmdCallUnHold", "ID:%d,Corvo cmdCallUnHold", {A(0)}, R::CallUnHold, K::Handed, {A(0)}),
    Send("cmdCancelDivert", "ID:%d,Corvo cmdCancelDivert", {A(0)}, R::CancelDivert, K::Handed, {A(0)}),
    Send("GetLineVoltage", "ID:%d,Corvo cmdGetLineVoltage", {A(0)}, R::GetLineVoltage, K::AlwaysZero, {A(0)}),
    Send("StartRemoteListen", "ID:%d,Corvo cmdStartRemoteListen", {A(0)}, R::StartRemoteListen, K::AlwaysZero,
         {A(0), A(1), A(2)}),
    Send("StopRemoteListen", "ID:%d,Corvo cmdStopRemoteListen", {A(0)}, R::StopRemoteListen, K::AlwaysZero,
         {A(0), A(1), A(2)}),
    Send("StartSendSms", "sid:%d,Corvo cmdStartSendSms", {A(0)}, R::StartSendSms, K::AlwaysZero,
         {A(0), A(1), A(2), A(3)}),
    Send("RecPlayFile", "Corvo PlayFile:[%s]", {A(0)}, R::PlayFile, K::Handed, {A(0), A(1)}),
    Send("RecPlayPause", "Corvo PlayPause", {}, R::PlayPause, K::Handed, {}),
    Send("RecPlayRestart", "Corvo PlayRestart", {}, R::PlayRestart, K::Handed, {}),
    Send("RecPlayStop", "Corvo PlayStop", {}, R::PlayStop, K::Handed, {}),
    // The local listen sends empty numbers; the agent listen below passes its two.
    Send("StartLocListen", "ID:%d,Corvo StartListen,src:[%s],dst:[%s]", {A(0), Empty(), Empty()},
         R::StartListen, K::Handed, {A(0), Empty(), Empty()}),
    Send("StopLocListen", "ID:%d,Corvo StopListen,src:[%s],dst:[%s]", {A(0), Empty(), Empty()}, R::StopListen,
         K::Handed, {A(0), Empty(), Empty()}),
    Send("GetBoardCount", "Corvo GetBoardCount", {}, R::GetBoardCount, K::Handed, {}),
    Send("GetBoardSN", "Corvo GetBoardSN", {}, R::GetBoardSn, K::Handed, {A(0)}),
    Send("GetBoardAccreditID", "Corvo GetAccreditId", {}, R::GetAccreditId, K::Handed, {A(0)}),
    Send("StartRecord", "sid:%d,ID:%d,Corvo cmdStartRecord,file:%s,caller:%s,called:%s,dir:%d",
         {Number(0), A(0), A(4), A(1), A(2), A(3)}, R::StartRecord, K::AlwaysZero,
         {Number(0), A(0), A(4), A(1), A(2), A(3)}),
    // The request carries only the sid and the line; the other twelve are the caller's bookkeeping.
    Send("StopRecord", "sid:%d,ID:%d,Corvo cmdStopRecord", {Number(0), A(0)}, R::StopRecord, K::AlwaysZero,
         {Number(0), A(0)}),
    Send("pmsSetCos", "Corvo ID:%d,SetCos:%d,Ext:%s", {A(0), A(1), A(2)}, R::DevSetCos, K::Handed,
         {A(0), A(1), A(2)}),
    Send("pmsGetCos", nullptr, {}, R::DevGetCos, K::Handed, {A(0), A(1)}),
    Send("pmsSetPbxClock", "Corvo SetPbxClock:%s", {A(0)}, R::DevSetPbxClock, K::Handed, {A(0)},
         kRefusesNull),
    Send("pmsGetPbxClock", "Corvo GetPbxClock", {}, R::DevGetPbxClock, K::Handed, {}),
    Send("pmsSetReminder", "Corvo ID:%d,SetReminder:%s,Ext:%s", {A(0), A(1), A(3)}, R::DevSetReminder,
         K::Handed, {A(0), A(3), A(1), A(2)}),
    Send("pmsGetReminder", "Corvo ID:%d,GetReminder,Ext:%s", {A(0), A(1)}, R::DevGetReminder, K::Handed,
         {A(0), A(1)}),
    Send("pmsResetReminder", "Corvo ID:%d,ResetReminder,Ext:%s", {A(0), A(1)}, R::DevResetReminder, K::Handed,
         {A(0), A(1)}),
    Send("pmsSetSmdrOn", "Corvo SetSmdrOn", {}, R::DevSetSmdrOn, K::Handed, {}),
    Send("pmsSetSmdrOff", "Corvo SetSmdrOff", {}, R::DevSetSmdrOff, K::Handed, {}),
    Send("pmsGetSmdr", "Corvo GetSmdr,ACCID:%d", {A(0)}, R::DevGetSmdr, K::Handed, {A(0)}),
    Send("pmsRoomCheckIn", "Corvo RoomCheckIn,ID:%d,Ext:%s", {A(0), A(1)}, R::DevRoomCheckIn, K::Handed,
         {A(0), A(1)}),
    Send("pmsRoomCheckOut", "Corvo RoomCheckOut,ID:%d,Ext:%s", {A(0), A(1)}, R::DevRoomCheckOut, K::Handed,
         {A(0), A(1)}),
    Send("pmsRoomCleanUp", "Corvo RoomCleanUp,ID:%d,Ext:%s", {A(0), A(1)}, R::DevRoomCleanUp, K::Handed,
         {A(0), A(1)}),
    Send("pmsSetExtNumber", "Corvo SetExtNumber,ID:%d,Number:%s,Ext:%s", {A(0), A(1), A(2)},
         R::DevSetExtNumber, K::Handed, {A(0), A(1), A(2)}),
    Send("pmsSetExtName", "Corvo SetExtName,ID:%d,Name:%s,Ext:%s", {A(0), A(1), A(2)}, R::DevSetExtName,
         K::Handed, {A(0), A(1), A(2)}),
    Send("pmsGetPbxInfo", "Corvo GetPbxInfo", {}, R::DevGetPbxInfo, K::Handed, {}),
    Send("pmsGetExtPmsInfo", "Corvo GetExtPmsInfo,ID:%d,Ext:%s", {A(0), A(1)}, R::DevGetExtPmsInfo, K::Handed,
         {A(0), A(1)}),
    Send("GetAcdQueueCalls", "Corvo GetAcdQueueCalls", {}, R::AcdQueueCalls, K::SendResult, {}),
    Send("GetAcdLoginAgents", "Corvo GetAcdLoginAgents", {}, R::AcdLoginAgents, K::SendResult, {}),
    Send("AgentBarge", "Corvo AgentBarge,ID:%d,dstID:%d", {A(0), A(1)}, R::AgentBarge, K::SendResult,
         {A(0), A(1)}),
    Send("AgentDisConn", "Corvo AgentDisConn,ID:%d,dstID:%d", {A(0), A(1)}, R::AgentDisConn, K::SendResult,
         {A(0), A(1)}),
    Send("AgentConn", "Corvo AgentConn,ID:%d,dstID:%d", {A(0), A(1)}, R::AgentConn, K::SendResult,
         {A(0), A(1)}),
    Send("AgentObserve", "Corvo AgentObserve,ID:%d,dstID:%d", {A(0), A(1)}, R::AgentObserve, K::SendResult,
         {A(0), A(1)}),
    Send("AgentEmergencyCall", "Corvo AgentEmergencyCall,ID:%d,dstID:%d", {A(0), A(1)}, R::AgentEmergencyCall,
         K::SendResult, {A(0), A(1)}),
    Send("AgentToIvrScore", "Corvo AgentToIvrScore,ID:%d,dstID:%d", {A(0), A(1)}, R::AgentToIvrScore,
         K::SendResult, {A(0), A(1)}),
    Send("AgentToIvrPwdValid", "Corvo AgentToIvrPwdValid,ID:%d,dstID:%d", {A(0), A(1)}, R::AgentToIvrPwdValid,
         K::SendResult, {A(0), A(1)}),
    Send("IvrCallInPreset", "Corvo IvrCallInPreset,ID:%d,caller:%s,called:%s,flowid:%d",
         {A(0), A(1), A(2), A(3)}, R::IvrCallInPreset, K::SendResult, {A(0), A(1), A(2), A(3)}),
    Send("IvrCallInCancel", "Corvo IvrCallInCancel,ID:%d,flowid:%d", {A(0), A(1)}, R::IvrCallInCancel,
         K::SendResult, {A(0), A(1)}),
    Send("SetPbxIdleAgent", "Corvo SetPbxIdleAgent,AgentID:%d,AgentNumb:%s,CallerID:%s", {A(1), A(2), A(3)},
         R::SetPbxIdleAgent, K::SendResult, {A(3), A(0), A(1), A(2)}),
    Send("LoadConfigTab", "Corvo LoadConfigTab,nKindTab:%d", {A(0)}, R::LoadConfigTab, K::SendResult, {A(0)}),
    Send("LineDialEx", "Corvo LineDialEx,ID:%d,called:[%s],caller:[%s],orgcaller:[%s]",
         {A(0), A(1), A(2), A(3)}, R::LineDialEx, K::SendResult, {A(0), A(1), A(2), A(3)}),
    Send("LineCallPickup", "Corvo LineCallPickup,ID:%d,Ext:[%s],DstID:[%d],DstExt:[%s]",
         {A(0), A(1), A(2), A(3)}, R::LineCallPickup, K::SendResult, {A(0), A(1), A(2), A(3)}),
    Send("StartAgtListen", "ID:%d,Corvo StartListen,src:[%s],dst:[%s]", {A(0), A(1), A(2)}, R::StartListen,
         K::Handed, {A(0), A(1), A(2)}),
    Send("StopAgtListen", "ID:%d,Corvo StopListen,src:[%s],dst:[%s]", {A(0), A(1), A(2)}, R::StopListen,
         K::Handed, {A(0), A(1), A(2)}),
    Send("AgentToIvr", "Corvo AgentToIVR,ID:%d,dstID:[%d],TransMode:[%d],FlowID:[%d],msg:[%s]",
         {A(0), A(1), A(2), A(3), A(4)}, R::AgentToIvr, K::SendResult, {A(0), A(1), A(2), A(3), A(4)}),
    // Park and unpark share one request and differ in the park flag.
    Send("cmdSetPark", "Corvo LinePark,ID:%d,ext:[%s]", {A(0), A(1)}, R::LinePark, K::Handed,
         {A(0), Number(1), A(1)}),
    Send("cmdSetUnPark", "Corvo LineUnPark,ID:%d,ext:[%s]", {A(0), A(1)}, R::LinePark, K::Handed,
         {A(0), Number(0), A(1)}),
};

// Runs in the compiler, so the quadratic comparison costs nothing at run time. Starting `j` at `i
// + 1` compares each pair once and never a row with itself: three rows give the pairs 0-1, 0-2 and
// 1-2.
constexpr bool NamesAreUnique() {
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        for (size_t j = i + 1; j < std::size(kCommands); ++j) {
            // One side has to be a string_view to compare the characters; with two plain `const
            // char*` the test would compare addresses.
            if (std::string_view(kCommands[i].method) == kCommands[j].method)
                return false;
        }
    }
    return true;
}
// FindCommand stops at the first match, so a second row with the same name could never be reached
// by name. A copied row whose name was not changed therefore stops the build here.
static_assert(NamesAreUnique(), "two command rows name one method");

}  // namespace

// The span refers to the static table itself, so it stays valid for the whole run and the caller
// owns nothing.
std::span<const CommandSpec> CommandTable() {
    return kCommands;
}

// The match is exact and case-sensitive, and it uses the row's method name, not the name in its
// log line: "GetLineVoltage" is found, while "cmdGetLineVoltage", which appears only in the log
// text, is not. The search goes through the rows one by one.
const CommandSpec* FindCommand(std::string_view method) {
    const auto row =
        std::ranges::find(kCommands, method, [](const CommandSpec& c) { return std::string_view(c.method); });
    // The end position is not a row and must not be dereferenced, so it is turned into nullptr
    // first. Otherwise the result points into the static table: it stays valid and must not be
    // freed.
    return row == std::end(kCommands) ? nullptr : &*row;
}

}  // namespace q5::link
