// The events the bridge re-raises, by their fixed DISPIDs: the one list a back-end takes the ids
// it raises from, by name, and the bridge's interface declares.
#pragma once

#include <string_view>

#include "component/TypeInfo.h"

namespace hostedapi {

struct HostedEventRow {
    com::DISPID id;
    const char* name;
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
    {0x3B, "NoDisturbCtrl"},
    {0x3C, "otherIDTisInfoArrival"},
    {0x3D, "inTrunkAllocated2"},
    {0x3E, "outTrunkAllocated2"},
    {0x3F, "srvClsInfoArrival"},
    {0x40, "versionInfoArrival"},
    {0x41, "netManageConnectStatus"},
};

// DISPID of an event by its name, at compile time; a misspelt name fails the build.
consteval com::DISPID HostedEventId(std::string_view name) {
    for (const HostedEventRow& row : kHostedEventRows) {
        if (name == row.name)
            return row.id;
    }
    throw "no hosted event of that name";
}

}  // namespace hostedapi
