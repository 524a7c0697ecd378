/*
 * Maps the event numbers of the hosted back-end to the names of the control's own events.
 * RelayHostedEvent looks up a row for each event that comes in, adds an empty text when the row
 * asks for it, and raises the first name and then the second, if there is one. The rows hold names
 * and not DISPIDs, so each name is resolved through EventInterface() when the event is relayed.
 * The table is constant, and the returned pointers stay valid for the whole run.
 */
#include "control/hosted/HostedEventTable.h"

#include <algorithm>

namespace telvane {

namespace {

// The names must be ones that EventInterface().FindMember finds, in the spelling used here; a name
// it does not find ends the relay of that event without a log line. The hosted numbers have gaps,
// such as 0x1B to 0x1E and 0x26, and an event with such a number is logged and dropped.
constexpr HostedEventRow kEvents[] = {
    {0x01, "loginOK", nullptr, false},
    {0x02, "loginErr", nullptr, false},
    {0x03, "baseInfoArrival", nullptr, false},
    {0x04, "idle", nullptr, false},
    {0x05, "outOfService", nullptr, false},
    {0x06, "calledRing", nullptr, false},
    {0x07, "backRing", nullptr, false},
    {0x08, "dial", nullptr, false},
    {0x09, "onCall", nullptr, false},
    {0x0A, "hurryHangUp", nullptr, false},
    {0x0B, "connected", nullptr, false},
    {0x0C, "busyPrompt", nullptr, false},
    {0x0D, "phoneDisplay", nullptr, false},
    {0x0E, "dialedDisplay", nullptr, false},
    {0x0F, "freeing", nullptr, false},
    {0x10, "lineError", nullptr, false},
    {0x11, "inTrunkAllocated", nullptr, false},
    {0x12, "outTrunkAllocated", nullptr, false},
    {0x13, "outTrunkCall", nullptr, false},
    {0x14, "trunkDialPrepare", nullptr, false},
    {0x15, "trunkDTMFReceive", nullptr, false},
    {0x16, "channelStatusChange", nullptr, false},
    {0x17, "errorOccur", nullptr, false},
    {0x18, "sockError", nullptr, false},
    {0x19, "rcommandOK", nullptr, false},
    {0x1A, "rcommandErr", nullptr, false},
    {0x1F, "IVRCallIn", nullptr, false},
    {0x20, "IVRUserDial", nullptr, false},
    {0x21, "IVRRemoveLine", nullptr, false},
    {0x22, "IVRPlayEnd", nullptr, false},
    {0x23, "IVRCallBack", nullptr, false},
    {0x24, "IVRCallDivOK", nullptr, false},
    {0x25, "IVRCallDivErr", nullptr, false},
    {0x27, "SMSRequestSuccess", nullptr, false},
    {0x28, "SMSRequestFailure", nullptr, false},
    {0x29, "SMSSendSuccess", nullptr, false},
    {0x2A, "SMSSendFailure", nullptr, false},
    {0x2B, "SMSMonitor", nullptr, false},
    {0x2E, "tisStatu2Arrival", nullptr, false},
    {0x32, "morningCallSetArrival", nullptr, false},
    {0x33, "morningCallGetArrival", nullptr, false},
    {0x34, "morningCallCancelArrival", nullptr, false},
    {0x35, "noDisturbanceArrival", nullptr, false},
    {0x36, "UDPDataArrival", nullptr, false},
    {0x37, "CallDivertUpdate", nullptr, false},
    {0x38, "CallDivertPrompt", nullptr, false},
    {0x39, "HoldDataUpdate", nullptr, false},
    {0x3A, "MixDataUdpate", nullptr, false},
    {0x3B, "NoDisturbCtrl", nullptr, true},
    // The adapter raises these two the other way round.
    {0x3C, "otherIDTisInfoArrival", "otherIDTisInfoArrival2", false},
    {0x3D, "inTrunkAllocated2", nullptr, false},
    {0x3E, "outTrunkAllocated2", nullptr, false},
    {0x3F, "srvClsInfoArrival", nullptr, false},
    {0x40, "versionInfoArrival", nullptr, false},
    {0x41, "netManageConnectStatus", nullptr, false},
};

}  // namespace

// Hosted numbers are unique in the table, so the first match is the only one: 0x3C gives the row
// with two names, 0x26 gives nullptr.
const HostedEventRow* FindHostedEvent(com::DISPID hosted) {
    auto it = std::find_if(std::begin(kEvents), std::end(kEvents),
                           [hosted](const HostedEventRow& row) { return row.hosted == hosted; });
    return it == std::end(kEvents) ? nullptr : &*it;
}

}  // namespace telvane
