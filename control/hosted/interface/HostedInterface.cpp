/*
 * Builds two member tables for a type description, one of callable methods and properties and one
 * of events. Small helpers turn a row into a MemberInfo, so that it reads as id, name and
 * signature. The dispatch table is written out here, while the event table is derived from
 * kHostedEventRows. Each call returns a fresh vector, so a caller can append its own members
 * without changing another's.
 */
#include "control/hosted/interface/HostedInterface.h"

#include "control/hosted/interface/HostedEvents.h"

namespace hostedapi {

namespace {

using com::MemberInfo;
using com::MemberKind;
using com::ParamInfo;

ParamInfo I2(const char* name) {
    return {name, com::VT_I2};
}
ParamInfo Text(const char* name) {
    return {name, com::VT_BSTR};
}
ParamInfo Flag(const char* name) {
    return {name, com::VT_BOOL};
}

// The parameter list is taken by value and moved into the result. The type is VT_EMPTY for methods
// and events alike, so none declares a return value.
MemberInfo Method(com::DISPID id, const char* name, std::vector<ParamInfo> params = {}) {
    return {id, name, MemberKind::Method, std::move(params), com::VT_EMPTY};
}
// The type matters beyond description: HostedControl::StoreProperty converts an empty value to the
// member's type when a property is read before it was put.
MemberInfo Property(com::DISPID id, const char* name, com::VarType type) {
    return {id, name, MemberKind::Property, {}, type};
}

}  // namespace

// Callers bind by these ids, so a row may move but must keep its number. The order does not follow
// the ids, which also have gaps: login (0x6003002A) stands before cmdQueryUserInfo (0x6003001C),
// and 0x6003002B is not declared.
std::vector<com::MemberInfo> DispatchMembers() {
    return {
        Property(0x6803000B, "remoteHostIP", com::VT_BSTR),
        Property(0x68030004, "RemotePort", com::VT_I4),
        Property(0x6803000D, "userName", com::VT_BSTR),
        Property(0x6803000C, "password", com::VT_BSTR),
        Property(0x68030006, "loginType", com::VT_I2),
        Method(0x6003002A, "login", {Text("userName"), Text("password")}),
        Method(0x6003002C, "logout"),
        Method(0x6003001C, "cmdQueryUserInfo", {I2("ID")}),
        Method(0x6003001D, "cmdIntoConference", {I2("ID")}),
        Method(0x6003001E, "cmdCallDivert", {I2("ID")}),
        Method(0x6003001F, "cmdCallCancel", {I2("ID")}),
        Method(0x60030020, "cmdGetTisStatus", {I2("ID")}),
        Method(0x60030021, "cmdCallHold", {I2("ID")}),
        Method(0x60030022, "cmdDial", {I2("ID"), Text("phone")}),
        Method(0x60030023, "cmdOffHook", {I2("ID")}),
        Method(0x60030024, "cmdOnHook", {I2("ID")}),
        Method(0x60030025, "cmdIVRPlayReq", {I2("ID"), Text("voiceID")}),
        Method(0x60030026, "cmdIVRRemoveLine", {I2("ID")}),
        Method(0x60030027, "cmdIVRStopPlay", {I2("ID")}),
        Method(0x60030028, "cmdIVRCallDivert", {I2("ID"), Text("phone")}),
        Method(0x6003002F, "cmdSetSrvCls", {I2("ID"), I2("setID"), I2("setSrvCls")}),
        Method(0x60030030, "cmdSMSRequest", {I2("ID"), I2("UserType"), I2("GSMID")}),
        Method(0x60030031, "cmdSMSSendData", {I2("ID"), I2("UserType"), I2("GSMID"), Text("data")}),
        Method(0x60030032, "cmdGetOtherIDTisStatu", {I2("ID"), I2("UserType"), I2("dstID")}),
        Method(0x60030033, "cmdSetMorningCall",
               {I2("ID"), I2("UserType"), I2("dstID"), Text("morningCallTime")}),
        Method(0x60030034, "cmdGetMorningCall", {I2("ID"), I2("UserType"), I2("dstID")}),
        Method(0x60030035, "cmdCancelMorningCall", {I2("ID"), I2("UserType"), I2("dstID")}),
        Method(0x6003003A, "UDPStart"),
        Method(0x6003003B, "UDPStop"),
        Method(0x6003003C, "UDPSendData", {I2("ID"), Text("strData")}),
        Method(0x6003003D, "cmdSetNoDisturb", {I2("ID"), Flag("setFlag")}),
        Method(0x6003003E, "cmdResetLSTrunk", {I2("ID"), I2("dstID")}),
        Method(0x60030050, "cmdGetSrvClsInfo", {I2("ID"), I2("srvCls")}),
        Method(0x60030051, "cmdGetVersionInfo", {I2("ID")}),
        Method(0x60030063, "cmdSetSeatOffRing", {I2("ID"), I2("dstID"), Flag("isClosed")}),
        Method(0x60030075, "cmdConnectControlPBX",
               {I2("linkNumber"), I2("channelB"), I2("addressType"), Text("connectAddress"),
                I2("connectSubAddress")}),
        Method(0x60030076, "cmdDisconnectControlPBX", {I2("linkNumber"), I2("channelB")}),
        Method(0x60030078, "cmdGetControlHostLink", {I2("linkNumber"), I2("channelB")}),
    };
}

std::vector<com::MemberInfo> EventMembers() {
    std::vector<com::MemberInfo> members;
    // A row added to kHostedEventRows becomes a member here by itself, with the same id that
    // HostedEventId gives for its name.
    for (const HostedEventRow& row : kHostedEventRows)
        members.push_back(Method(row.id, row.name));
    return members;
}

}  // namespace hostedapi
