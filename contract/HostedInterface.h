// The hosted back-end control (PBX type 0) as the Telvane control's bridge drives it: the five
// properties it puts at login, the methods it calls and the events it re-raises, each by its fixed
// DISPID. The one list every back-end module declares its interface from and takes the ids it
// answers and raises by name, and the bridge calls and re-raises by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "component/TypeInfo.h"
#include "contract/Rows.h"
#include "contract/TelvaneInterface.h"

namespace hostedapi {

// Put at login in this order, each with the value of the control's property of the same name.
struct HostedPropertyRow {
    com::DISPID id;
    const char* name;
    const char* type;  // "I2", "I4" or "BSTR"
    bool secret;       // never shown in a log line
};

// Called for the control's gated method of the same name (and for `alsoFor`), with as many of its
// arguments, from the first, as the hosted method takes.
struct HostedMethodRow {
    com::DISPID id;
    const char* name;
    const char* params;             // as the Telvane rows write them
    const char* alsoFor = nullptr;  // a second control method that calls it
};

// Re-raised as the control's event of the same name with the same arguments (then as `then`).
struct HostedEventRow {
    com::DISPID id;
    const char* name;
    const char* then = nullptr;  // a second control event raised with the same arguments
    // The back-end leaves out the trailing text (szExt) that the control's event carries.
    bool addsEmptyText = false;
};

inline constexpr HostedPropertyRow kHostedPropertyRows[] = {
    {0x6803000B, "remoteHostIP", "BSTR", false}, {0x68030004, "RemotePort", "I4", false},
    {0x6803000D, "userName", "BSTR", false},     {0x6803000C, "password", "BSTR", true},
    {0x68030006, "loginType", "I2", false},
};

inline constexpr HostedMethodRow kHostedMethodRows[] = {
    {0x6003002A, "login", "userName BSTR, password BSTR"},
    {0x6003002C, "logout", ""},
    {0x6003001C, "cmdQueryUserInfo", "ID I2"},
    {0x6003001D, "cmdIntoConference", "ID I2"},
    {0x6003001E, "cmdCallDivert", "ID I2"},
    // The back-end cancels a divert with cmdCallCancel.
    {0x6003001F, "cmdCallCancel", "ID I2", "cmdCancelDivert"},
    {0x60030020, "cmdGetTisStatus", "ID I2"},
    // The back-end toggles hold with one method.
    {0x60030021, "cmdCallHold", "ID I2", "cmdCallUnHold"},
    {0x60030022, "cmdDial", "ID I2, phone BSTR"},
    {0x60030023, "cmdOffHook", "ID I2"},
    {0x60030024, "cmdOnHook", "ID I2"},
    {0x60030025, "cmdIVRPlayReq", "ID I2, voiceID BSTR"},
    {0x60030026, "cmdIVRRemoveLine", "ID I2"},
    {0x60030027, "cmdIVRStopPlay", "ID I2"},
    {0x60030028, "cmdIVRCallDivert", "ID I2, phone BSTR"},
    {0x6003002F, "cmdSetSrvCls", "ID I2, setID I2, setSrvCls I2"},
    {0x60030030, "cmdSMSRequest", "ID I2, UserType I2, GSMID I2"},
    {0x60030031, "cmdSMSSendData", "ID I2, UserType I2, GSMID I2, data BSTR"},
    {0x60030032, "cmdGetOtherIDTisStatu", "ID I2, UserType I2, dstID I2"},
    {0x60030033, "cmdSetMorningCall", "ID I2, UserType I2, dstID I2, morningCallTime BSTR"},
    {0x60030034, "cmdGetMorningCall", "ID I2, UserType I2, dstID I2"},
    {0x60030035, "cmdCancelMorningCall", "ID I2, UserType I2, dstID I2"},
    {0x6003003A, "UDPStart", ""},
    {0x6003003B, "UDPStop", ""},
    {0x6003003C, "UDPSendData", "ID I2, strData BSTR"},
    // The back-end takes no extension.
    {0x6003003D, "cmdSetNoDisturb", "ID I2, setFlag BOOL"},
    {0x6003003E, "cmdResetLSTrunk", "ID I2, dstID I2"},
    {0x60030050, "cmdGetSrvClsInfo", "ID I2, srvCls I2"},
    {0x60030051, "cmdGetVersionInfo", "ID I2"},
    {0x60030063, "cmdSetSeatOffRing", "ID I2, dstID I2, isClosed BOOL"},
    {0x60030075, "cmdConnectControlPBX",
     "linkNumber I2, channelB I2, addressType I2, connectAddress BSTR, connectSubAddress I2"},
    {0x60030076, "cmdDisconnectControlPBX", "linkNumber I2, channelB I2"},
    {0x60030078, "cmdGetControlHostLink", "linkNumber I2, channelB I2"},
};

inline constexpr HostedEventRow kHostedEventRows[] = {
    {0x01, "loginOK"},
    {0x02, "loginErr"},
    {0x03, "baseInfoArrival"},
    {0x04, "idle"},
    {0x05, "outOfService"},
    {0x06, "calledRing"},
    {0x07, "backRing"},
    {0x08, "dial"},
    {0x09, "onCall"},
    {0x0A, "hurryHangUp"},
    {0x0B, "connected"},
    {0x0C, "busyPrompt"},
    {0x0D, "phoneDisplay"},
    {0x0E, "dialedDisplay"},
    {0x0F, "freeing"},
    {0x10, "lineError"},
    {0x11, "inTrunkAllocated"},
    {0x12, "outTrunkAllocated"},
    {0x13, "outTrunkCall"},
    {0x14, "trunkDialPrepare"},
    {0x15, "trunkDTMFReceive"},
    {0x16, "channelStatusChange"},
    {0x17, "errorOccur"},
    {0x18, "sockError"},
    {0x19, "rcommandOK"},
    {0x1A, "rcommandErr"},
    {0x1F, "IVRCallIn"},
    {0x20, "IVRUserDial"},
    {0x21, "IVRRemoveLine"},
    {0x22, "IVRPlayEnd"},
    {0x23, "IVRCallBack"},
    {0x24, "IVRCallDivOK"},
    {0x25, "IVRCallDivErr"},
    {0x27, "SMSRequestSuccess"},
    {0x28, "SMSRequestFailure"},
    {0x29, "SMSSendSuccess"},
    {0x2A, "SMSSendFailure"},
    {0x2B, "SMSMonitor"},
    {0x2E, "tisStatu2Arrival"},
    {0x32, "morningCallSetArrival"},
    {0x33, "morningCallGetArrival"},
    {0x34, "morningCallCancelArrival"},
    {0x35, "noDisturbanceArrival"},
    {0x36, "UDPDataArrival"},
    {0x37, "CallDivertUpdate"},
    {0x38, "CallDivertPrompt"},
    {0x39, "HoldDataUpdate"},
    {0x3A, "MixDataUdpate"},
    {0x3B, "NoDisturbCtrl", nullptr, true},
    // The adapter raises these two the other way round.
    {0x3C, "otherIDTisInfoArrival", "otherIDTisInfoArrival2"},
    {0x3D, "inTrunkAllocated2"},
    {0x3E, "outTrunkAllocated2"},
    {0x3F, "srvClsInfoArrival"},
    {0x40, "versionInfoArrival"},
    {0x41, "netManageConnectStatus"},
};

// DISPID of a hosted property, method or event by its name, at compile time.
consteval com::DISPID HostedPropertyId(std::string_view name) {
    return contract::RowNamed(kHostedPropertyRows, name).id;
}
consteval com::DISPID HostedMethodId(std::string_view name) {
    return contract::RowNamed(kHostedMethodRows, name).id;
}
consteval com::DISPID HostedEventId(std::string_view name) {
    return contract::RowNamed(kHostedEventRows, name).id;
}

// Where the hosted method the control's method `name` calls stands in kHostedMethodRows; past its
// end when it calls none.
constexpr std::size_t HostedMethodIndex(std::string_view name) {
    std::size_t index = 0;
    for (const HostedMethodRow& row : kHostedMethodRows) {
        if (name == row.name || (row.alsoFor && name == row.alsoFor))
            return index;
        ++index;
    }
    return index;
}
constexpr bool CallsHostedMethod(std::string_view name) {
    return HostedMethodIndex(name) < std::size(kHostedMethodRows);
}
// The hosted method the control's method `name` calls, or nullptr when it calls none.
constexpr const HostedMethodRow* HostedMethodFor(std::string_view name) {
    return CallsHostedMethod(name) ? &kHostedMethodRows[HostedMethodIndex(name)] : nullptr;
}

// The row of a hosted event, or nullptr: such events are not re-raised.
constexpr const HostedEventRow* FindHostedEvent(com::DISPID id) {
    for (const HostedEventRow& row : kHostedEventRows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// How many parameters a row's list has.
constexpr std::size_t ParamCount(std::string_view params) {
    if (params.empty())
        return 0;
    std::size_t count = 1;
    for (char c : params)
        count += c == ',' ? 1 : 0;
    return count;
}

// The five login properties and every method the bridge calls, as type information.
std::vector<com::MemberInfo> DispatchMembers();
// The events the bridge re-raises; their parameters are not declared (the bridge passes them on).
std::vector<com::MemberInfo> EventMembers();

}  // namespace hostedapi
