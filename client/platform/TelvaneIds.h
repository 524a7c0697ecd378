#pragma once
// Identities of the CTI control as q5 creates and calls it (through the component layer only). The
// class id, the ProgID and the dispatch ids (by name) come from the interface rows the control is
// built from, so the two cannot drift apart; q5 does not link the control.

#include "contract/TelvaneInterface.h"

namespace q5::telvane {

// The leading :: is required. Inside q5::telvane a plain telvane:: would find this namespace
// first, not the control's, and the name would not resolve.
inline constexpr const char* kClassId = ::telvane::kControlClsidText;
inline constexpr const char* kProgId = ::telvane::kControlProgId;

// Properties
inline constexpr int kLineID = ::telvane::PropertyDispid("lineID");
inline constexpr int kLoginType = ::telvane::PropertyDispid("loginType");
// The string is the lookup key, not the constant's name. Its capitals follow no single pattern
// (remoteHostIP, but RemotePort below), so copy it from the control's table instead of deriving it
// from the constant.
inline constexpr int kRemoteHostIP = ::telvane::PropertyDispid("remoteHostIP");
inline constexpr int kRemotePort = ::telvane::PropertyDispid("RemotePort");
inline constexpr int kUserName = ::telvane::PropertyDispid("userName");
inline constexpr int kPassword = ::telvane::PropertyDispid("password");
inline constexpr int kTagEx = ::telvane::PropertyDispid("TagEx");
inline constexpr int kUDPLocalPort = ::telvane::PropertyDispid("UDPLocalPort");
inline constexpr int kUDPRemoteHost = ::telvane::PropertyDispid("UDPRemoteHost");
inline constexpr int kUDPRemotePort = ::telvane::PropertyDispid("UDPRemotePort");
inline constexpr int kPbxType = ::telvane::PropertyDispid("pbxType");
// The key is spelled without a final s; keep it in step with the control's table, not with the
// dictionary.
inline constexpr int kSockStatu = ::telvane::PropertyDispid("sockStatu");

// Methods
inline constexpr int kLogin = ::telvane::MethodDispid("login");
inline constexpr int kLogout = ::telvane::MethodDispid("logout");
inline constexpr int kCmdCallDivert = ::telvane::MethodDispid("cmdCallDivert");
inline constexpr int kCmdCallHold = ::telvane::MethodDispid("cmdCallHold");
inline constexpr int kCmdOffHook = ::telvane::MethodDispid("cmdOffHook");
inline constexpr int kCmdDial = ::telvane::MethodDispid("cmdDial");
inline constexpr int kCmdOnHook = ::telvane::MethodDispid("cmdOnHook");
inline constexpr int kCmdSetNoDisturb = ::telvane::MethodDispid("cmdSetNoDisturb");
inline constexpr int kCmdCompleteDivert = ::telvane::MethodDispid("cmdCompleteDivert");
inline constexpr int kCmdCallUnHold = ::telvane::MethodDispid("cmdCallUnHold");
inline constexpr int kCmdCancelDivert = ::telvane::MethodDispid("cmdCancelDivert");
inline constexpr int kStartAgtListen = ::telvane::MethodDispid("StartAgtListen");
inline constexpr int kStopAgtListen = ::telvane::MethodDispid("StopAgtListen");
inline constexpr int kCmdSetPark = ::telvane::MethodDispid("cmdSetPark");
inline constexpr int kCmdSetUnPark = ::telvane::MethodDispid("cmdSetUnPark");
// With the SIP back-end: a keypad key played onto the line during a call.
inline constexpr int kCmdIVRPlayReq = ::telvane::MethodDispid("cmdIVRPlayReq");

}  // namespace q5::telvane

namespace q5::telvane::event {

// Events of the control that the window follows.
inline constexpr int kLoginOK = ::telvane::EventDispid("loginOK");
inline constexpr int kLoginErr = ::telvane::EventDispid("loginErr");
inline constexpr int kIdle = ::telvane::EventDispid("idle");
inline constexpr int kCalledRing = ::telvane::EventDispid("calledRing");
inline constexpr int kDial = ::telvane::EventDispid("dial");
inline constexpr int kOnCall = ::telvane::EventDispid("onCall");
inline constexpr int kSockError = ::telvane::EventDispid("sockError");
inline constexpr int kHurryHangUp = ::telvane::EventDispid("hurryHangUp");
inline constexpr int kConnected = ::telvane::EventDispid("connected");
inline constexpr int kBusyPrompt = ::telvane::EventDispid("busyPrompt");
inline constexpr int kPhoneDisplay = ::telvane::EventDispid("phoneDisplay");
inline constexpr int kDialedDisplay = ::telvane::EventDispid("dialedDisplay");
inline constexpr int kHoldDataUpdate = ::telvane::EventDispid("HoldDataUpdate");
// Raised only by a hosted back-end (the CTI link never does): its line lost the call.
inline constexpr int kLineError = ::telvane::EventDispid("lineError");
inline constexpr int kCallDivertUpdate = ::telvane::EventDispid("CallDivertUpdate");
inline constexpr int kErrorOccur = ::telvane::EventDispid("errorOccur");
inline constexpr int kRcommandErr = ::telvane::EventDispid("rcommandErr");

}  // namespace q5::telvane::event
