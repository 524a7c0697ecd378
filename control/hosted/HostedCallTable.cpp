/*
 * Translates what the control is asked to do into what the hosted back-end is asked to do, using
 * two constant tables. HostingDialog::Call looks up one row by the control's method number and
 * then either shows the row's text or sends the first argCount arguments to the hosted DISPID.
 * HostingDialog::Login walks the login puts in table order before it makes the login call. The
 * tables are never written, so the pointer and the span handed out stay valid for the whole run
 * and the caller frees nothing.
 */
#include "control/hosted/HostedCallTable.h"

#include <algorithm>

namespace telvane {

namespace {

// The method column is the unique key, while hosted values repeat: 20 and 48 both land on
// 0x60030021, 18 and 49 on 0x6003001F. Call tests only notImplemented before it sends, so a row
// with hosted 0 must carry a text.
constexpr HostedCallRow kCalls[] = {
    {15, 0x6003001C, 1, nullptr},  // cmdQueryUserInfo
    {16, 0x6003001D, 1, nullptr},  // cmdIntoConference
    {17, 0x6003001E, 1, nullptr},  // cmdCallDivert
    {18, 0x6003001F, 1, nullptr},  // cmdCallCancel
    {19, 0x60030020, 1, nullptr},  // cmdGetTisStatus
    {20, 0x60030021, 1, nullptr},  // cmdCallHold
    {21, 0x60030022, 2, nullptr},  // cmdDial
    {22, 0x60030023, 1, nullptr},  // cmdOffHook
    {23, 0x60030024, 1, nullptr},  // cmdOnHook
    {24, 0x60030025, 2, nullptr},  // cmdIVRPlayReq
    {25, 0x60030026, 1, nullptr},  // cmdIVRRemoveLine
    {26, 0x60030027, 1, nullptr},  // cmdIVRStopPlay
    {27, 0x60030028, 2, nullptr},  // cmdIVRCallDivert
    {28, 0x6003002F, 3, nullptr},  // cmdSetSrvCls
    {29, 0x60030030, 3, nullptr},  // cmdSMSRequest
    {30, 0x60030031, 4, nullptr},  // cmdSMSSendData
    {31, 0x60030032, 3, nullptr},  // cmdGetOtherIDTisStatu
    {32, 0x60030033, 4, nullptr},  // cmdSetMorningCall
    {33, 0x60030034, 3, nullptr},  // cmdGetMorningCall
    {34, 0x60030035, 3, nullptr},  // cmdCancelMorningCall
    {35, 0x6003003A, 0, nullptr},  // UDPStart
    {36, 0x6003003B, 0, nullptr},  // UDPStop
    {37, 0x6003003C, 2, nullptr},  // UDPSendData
    {38, 0x6003003D, 2, nullptr},  // cmdSetNoDisturb: the back-end takes no extension
    {39, 0x6003003E, 2, nullptr},  // cmdResetLSTrunk
    {40, 0x60030050, 2, nullptr},  // cmdGetSrvClsInfo
    {41, 0x60030051, 1, nullptr},  // cmdGetVersionInfo
    {42, 0x60030063, 3, nullptr},  // cmdSetSeatOffRing
    {43, 0x60030075, 5, nullptr},  // cmdConnectControlPBX
    {44, 0x60030076, 2, nullptr},  // cmdDisconnectControlPBX
    {45, 0x60030078, 2, nullptr},  // cmdGetControlHostLink
    {46, 0, 0, "cmdCallDivertEx I/F not implement"},
    {47, 0, 0, "cmdCompleteDivert I/F not implement"},
    {48, 0x60030021, 1, nullptr},  // cmdCallUnHold: the back-end toggles hold with one method
    {49, 0x6003001F, 1, nullptr},  // cmdCancelDivert: the back-end cancels with cmdCallCancel
};

// The lambdas capture nothing, so they convert to the plain function pointers that a constant
// table can hold. The order of the rows is the order of sending.
constexpr HostedLoginPut kLoginPuts[] = {
    {0x6803000B, "remoteHostIP", [](const HostedLogin& l) { return com::Variant(l.remoteHostIP); }, false},
    {0x68030004, "RemotePort", [](const HostedLogin& l) { return com::Variant(l.remotePort); }, false},
    {0x6803000D, "userName", [](const HostedLogin& l) { return com::Variant(l.userName); }, false},
    {0x6803000C, "password", [](const HostedLogin& l) { return com::Variant(l.password); }, true},
    {0x68030006, "loginType", [](const HostedLogin& l) { return com::Variant(l.loginType); }, false},
};

}  // namespace

// A linear search over the method column: 48 gives the row with hosted 0x60030021, 14 gives
// nullptr.
const HostedCallRow* FindHostedCall(std::int32_t method) {
    auto it = std::find_if(std::begin(kCalls), std::end(kCalls),
                           [method](const HostedCallRow& row) { return row.method == method; });
    return it == std::end(kCalls) ? nullptr : &*it;
}

std::span<const HostedLoginPut> HostedLoginPuts() {
    return kLoginPuts;
}

}  // namespace telvane
