#pragma once
// Identities of the CTI control as q5 creates and calls it (through the component layer only).

namespace q5::telvane {

inline constexpr const char* kClassId = "{3D261195-B778-428E-93AF-BF724D32F53B}";
inline constexpr const char* kProgId = "TELVANE.TelvaneCtrl.1";

// Properties
inline constexpr int kLineID = 1;
inline constexpr int kLoginType = 2;
inline constexpr int kRemoteHostIP = 3;
inline constexpr int kRemotePort = 4;
inline constexpr int kUserName = 5;
inline constexpr int kPassword = 6;
inline constexpr int kTagEx = 7;
inline constexpr int kUDPLocalPort = 8;
inline constexpr int kUDPRemoteHost = 9;
inline constexpr int kUDPRemotePort = 10;
inline constexpr int kPbxType = 11;
inline constexpr int kSockStatu = 12;

// Methods
inline constexpr int kLogin = 13;
inline constexpr int kLogout = 14;
inline constexpr int kCmdCallDivert = 17;
inline constexpr int kCmdCallHold = 20;
inline constexpr int kCmdCompleteDivert = 47;
inline constexpr int kCmdCallUnHold = 48;
inline constexpr int kCmdCancelDivert = 49;

// Events
inline constexpr int kHoldDataUpdate = 50;

}  // namespace q5::telvane

namespace q5::telvane::event {

// Events of the control that the window follows, by dispatch id.
inline constexpr int kLoginOK = 1;
inline constexpr int kIdle = 4;
inline constexpr int kCalledRing = 6;
inline constexpr int kSockError = 11;
inline constexpr int kHurryHangUp = 12;
inline constexpr int kConnected = 13;

}  // namespace q5::telvane::event
