/*
 * Holds three constant tables, for properties, methods and events, and the lookups over them;
 * nothing here changes at run time. A name leads to a row and the row to its dispatch id, so
 * callers need not write the numbers themselves. Names known while compiling go through the
 * consteval lookups, where a misspelling fails the build; property names and ids met at run time
 * go through FindPropertyRow and PropertyIndex, which report a miss to the caller. The hosted
 * tables refer to these rows by name, so a rename has to be made on both sides.
 */
#pragma once
// The automation interface of the Telvane control as data (TELVANELib: _DTelvane and
// _DTelvaneEvents): its identities and every property, method and event with its dispatch id,
// parameter list and routing. Parameter lists are written "name TYPE, ..."; the control's type
// library, persistence and invocation checks and the console host are built from these rows, and a
// host takes the ids it calls by name at compile time. Header-only.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "component/Guid.h"
#include "contract/Rows.h"

namespace telvane {

// A GUID is the contract with hosts already built against it: they ask for the library, the
// interfaces and the class by these values, so a changed digit makes a different component to
// them, not a newer one.
inline constexpr com::GUID kLibId = com::MakeGuid("{C410BBFB-CC7C-443D-8D03-5A43908E964A}");
inline constexpr com::IID kDispatchIid = com::MakeGuid("{0C9056D0-2D92-42F7-B90F-4F0DA8C725C2}");
// Events have an interface of their own, apart from kDispatchIid, which is why their ids may start
// again at 1: 13 is login on the dispatch interface and connected on this one.
inline constexpr com::IID kEventsIid = com::MakeGuid("{B3D13F5F-0808-4CCF-9F6C-61260C05D620}");
inline constexpr const char* kControlClsidText =
    "{3D261195-B778-428E-93AF-BF724D32F53B}";  // as hosts name it
// Made from the text above while compiling, so the two forms of the class id cannot drift apart.
inline constexpr com::CLSID kControlClsid = com::MakeGuid(kControlClsidText);
inline constexpr com::CLSID kPropPageClsid = com::MakeGuid("{97D062E8-912D-4EDD-B7A8-D83B09859638}");
// ProgIDs follow COM's Program.Component.Version form, the 1 at the end being the version.
inline constexpr const char* kControlProgId = "TELVANE.TelvaneCtrl.1";
inline constexpr const char* kPropPageProgId = "TELVANE.TelvanePropPage.1";

// How a method reaches a back-end.
enum class Routing : std::uint8_t {
    // login cannot be Gated: gated calls do nothing until loginOK, so no login would ever get
    // through.
    Own,         // handled by the control itself (login, logout, AboutBox)
    // Ids 15 to 49, none of which declares a result, so a call dropped before loginOK returns
    // nothing that says so. For PBX type 0 HostedMethodFor picks the hosted method by name:
    // cmdCallUnHold ends at the hosted cmdCallHold, while cmdCallDivertEx and cmdCompleteDivert
    // have no hosted method and give nullptr.
    Gated,       // nothing until loginOK; then adapter, or the hosted back-end for PBX type 0
    // Ids 50 to 53, each with an I2 result. Both fixed numbers are given without asking the
    // adapter, so a -1 or 0 from GetLineVoltage need not be a measured voltage.
    GatedValue,  // -1 until loginOK; then the adapter's result, or 0 for PBX type 0
    // Ids 54 to 101. These calls skip both tests, so the adapter has to be able to take them
    // before any login. With PBX type 0 they still do not go to the hosted back-end, which has no
    // row for any of them.
    Direct,      // always the adapter, whatever the PBX type and login state
};

// Whether a property goes into the container's stored state.
enum class Stored : std::uint8_t {
    // What a row gets when it names no policy, so a new property that holds a secret must say
    // LoadOnly itself or it is written out with the rest.
    Always,
    // Used by password alone. A state the control has written therefore lacks that key, and
    // loading it gives the row's default.
    LoadOnly,  // read when the stored state has it, never written (secrets)
};

// One row serves several readers: the declared interface goes by type, the control's own storage
// by held, and a reset or an absent key by defaultValue. type and held differ for lineID alone,
// which hosts see as a VARIANT and the control keeps as an I4.
struct PropertyRow {
    std::int32_t dispid;
    // Compared exactly, case included: RemotePort begins with a capital and remoteHostIP does not.
    const char* name;
    const char* type;          // as declared: "I2", "I4", "BSTR" or "VARIANT"
    // HostedInterface.cpp compares this field with the hosted row's type, so changing it for a
    // login property such as loginType means changing kHostedPropertyRows too, or the build fails.
    const char* held;          // as the control holds and stores it: "I2", "I4" or "BSTR"
    // Has to read as the held type: a number from -32768 to 32767 for an I2, while an I4 also has
    // room for every port up to 65535. The 2 of pbxType means that after a reset gated calls are
    // routed to the adapter, since the hosted back-end belongs to type 0.
    const char* defaultValue;  // in the held type, written as text: after a reset, for a missing key
    // Has to stay last: rows are filled by position, and most of them leave this one out.
    Stored stored = Stored::Always;
};

struct MethodRow {
    // Shares one number space with PropertyRow::dispid, because both tables describe the same
    // dispatch interface: properties hold 1 to 12 and methods start at 13. A number used twice
    // would leave two members answering to one id.
    std::int32_t dispid;
    const char* name;
    // Commas separate the pairs, so "ID I2, phone BSTR" has one comma and two parameters.
    // Arguments are matched by position, and a hosted method gets only as many from the front as
    // its own row lists: cmdSetNoDisturb passes on ID and setFlag, and its szExt is dropped.
    const char* params;  // "name TYPE, name TYPE", empty for none
    const char* result;  // "I2", "I4" or empty for none
    // Must be written in every row. It has no default of its own, and an aggregate fills a member
    // left out with zero, which is Own, so the omission would compile and change who handles the
    // call.
    Routing routing;
};

// Has no routing, since events run the other way, from a back-end to the host's sinks. The ids are
// the control's, not the back-end's: a hosted back-end raises connected as 0x0B, and hosts receive
// it as 13, the two being matched by name.
struct EventRow {
    std::int32_t dispid;
    const char* name;
    // The by-reference form occurs once, for phone of IVRCallBack, where a sink may write into the
    // text it is handed.
    const char* params;  // as MethodRow::params; "name BSTR by reference" passes a text by reference
};

// In the order of their DISPIDs, which is the order of the stored state.
inline constexpr PropertyRow kPropertyRows[] = {
    {1, "lineID", "VARIANT", "I4", "0"},
    {2, "loginType", "I2", "I2", "6"},
    {3, "remoteHostIP", "BSTR", "BSTR", "192.168.0.200"},
    {4, "RemotePort", "I4", "I4", "5001"},
    {5, "userName", "BSTR", "BSTR", "admin"},
    // Stored state carries no password.
    {6, "password", "BSTR", "BSTR", "", Stored::LoadOnly},
    {7, "TagEx", "I2", "I2", "0"},
    {8, "UDPLocalPort", "I4", "I4", "5009"},
    {9, "UDPRemoteHost", "BSTR", "BSTR", "192.168.0.200"},
    {10, "UDPRemotePort", "I4", "I4", "5009"},
    {11, "pbxType", "I2", "I2", "2"},
    {12, "sockStatu", "I2", "I2", "0"},
};

// Long lists are split into adjacent literals, which the compiler joins without adding anything,
// so a space before a closing quote is part of the format: without the one after szStopTime,
// StopRecord would read szStopTimeBSTR. That row has 12 commas and so 13 parameters. AboutBox
// stands last with -552, the id OLE reserves for it, outside the run from 13 to 101.
inline constexpr MethodRow kMethodRows[] = {
    {13, "login", "sUserName BSTR, sPassword BSTR", "", Routing::Own},
    {14, "logout", "", "", Routing::Own},
    {15, "cmdQueryUserInfo", "ID I2", "", Routing::Gated},
    {16, "cmdIntoConference", "ID I2", "", Routing::Gated},
    {17, "cmdCallDivert", "ID I2", "", Routing::Gated},
    {18, "cmdCallCancel", "ID I2", "", Routing::Gated},
    {19, "cmdGetTisStatus", "ID I2", "", Routing::Gated},
    {20, "cmdCallHold", "ID I2", "", Routing::Gated},
    {21, "cmdDial", "ID I2, phone BSTR", "", Routing::Gated},
    {22, "cmdOffHook", "ID I2", "", Routing::Gated},
    {23, "cmdOnHook", "ID I2", "", Routing::Gated},
    {24, "cmdIVRPlayReq", "ID I2, voiceID BSTR", "", Routing::Gated},
    {25, "cmdIVRRemoveLine", "ID I2", "", Routing::Gated},
    {26, "cmdIVRStopPlay", "ID I2", "", Routing::Gated},
    {27, "cmdIVRCallDivert", "ID I2, phone BSTR", "", Routing::Gated},
    {28, "cmdSetSrvCls", "ID I2, setID I2, setSrvCls I2", "", Routing::Gated},
    {29, "cmdSMSRequest", "ID I2, UserType I2, GSMID I2", "", Routing::Gated},
    {30, "cmdSMSSendData", "ID I2, UserType I2, GSMID I2, data BSTR", "", Routing::Gated},
    {31, "cmdGetOtherIDTisStatu", "ID I2, UserType I2, dstID I2", "", Routing::Gated},
    {32, "cmdSetMorningCall", "ID I2, UserType I2, dstID I2, morningCallTime BSTR", "", Routing::Gated},
    {33, "cmdGetMorningCall", "ID I2, UserType I2, dstID I2", "", Routing::Gated},
    {34, "cmdCancelMorningCall", "ID I2, UserType I2, dstID I2", "", Routing::Gated},
    {35, "UDPStart", "", "", Routing::Gated},
    {36, "UDPStop", "", "", Routing::Gated},
    {37, "UDPSendData", "ID I2, strData BSTR", "", Routing::Gated},
    {38, "cmdSetNoDisturb", "ID I2, setFlag BOOL, szExt BSTR", "", Routing::Gated},
    {39, "cmdResetLSTrunk", "ID I2, dstID I2", "", Routing::Gated},
    {40, "cmdGetSrvClsInfo", "ID I2, srvCls I2", "", Routing::Gated},
    {41, "cmdGetVersionInfo", "ID I2", "", Routing::Gated},
    {42, "cmdSetSeatOffRing", "ID I2, dstID I2, isClosed BOOL", "", Routing::Gated},
    {43, "cmdConnectControlPBX",
     "linkNumber I2, channelB I2, addressType I2, connectAddress BSTR, connectSubAddress I2", "",
     Routing::Gated},
    {44, "cmdDisconnectControlPBX", "linkNumber I2, channelB I2", "", Routing::Gated},
    {45, "cmdGetControlHostLink", "linkNumber I2, channelB I2", "", Routing::Gated},
    {46, "cmdCallDivertEx", "ID I2, phone BSTR", "", Routing::Gated},
    {47, "cmdCompleteDivert", "ID I2", "", Routing::Gated},
    {48, "cmdCallUnHold", "ID I2", "", Routing::Gated},
    {49, "cmdCancelDivert", "ID I2", "", Routing::Gated},
    {50, "GetLineVoltage", "ID I2", "I2", Routing::GatedValue},
    {51, "StartRemoteListen", "ID I2, szRemoteIP BSTR, uRemotePort I2", "I2", Routing::GatedValue},
    {52, "StopRemoteListen", "ID I2, szRemoteIP BSTR, uRemotePort I2", "I2", Routing::GatedValue},
    {53, "StartSendSms", "sid I4, szCaller BSTR, szCalled BSTR, szSmsContent BSTR", "I2",
     Routing::GatedValue},
    {54, "RecPlayFile", "pszFileName BSTR, nFmt I2", "", Routing::Direct},
    {55, "RecPlayPause", "", "", Routing::Direct},
    {56, "RecPlayRestart", "", "", Routing::Direct},
    {57, "RecPlayStop", "", "", Routing::Direct},
    {58, "StartLocListen", "ID I2", "I2", Routing::Direct},
    {59, "StopLocListen", "ID I2", "I2", Routing::Direct},
    {60, "GetBoardCount", "", "", Routing::Direct},
    {61, "GetBoardSN", "nBrdID I2", "", Routing::Direct},
    {62, "GetBoardAccreditID", "nBrdID I2", "", Routing::Direct},
    {63, "StartRecord", "ID I2, szCaller BSTR, szCalled BSTR, nDir I2, szFileName BSTR", "I4",
     Routing::Direct},
    {64, "StopRecord",
     "ID I2, szCaller BSTR, szCalled BSTR, nDir I2, szBufID BSTR, nTalkFlag I2, szStartTime BSTR, szStopTime "
     "BSTR, szOnCallTime BSTR, szCalledRingTime BSTR, szPubTel BSTR, szDiverter BSTR, szDiverted BSTR",
     "I4", Routing::Direct},
    {65, "pmsSetCos", "ID I2, nCos I2, szExt BSTR", "I4", Routing::Direct},
    {66, "pmsGetCos", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {67, "pmsSetPbxClock", "pszDateTime BSTR", "I4", Routing::Direct},
    {68, "pmsGetPbxClock", "", "I4", Routing::Direct},
    {69, "pmsSetReminder", "ID I2, pszDateTime BSTR, nMode I2, szExt BSTR", "I4", Routing::Direct},
    {70, "pmsGetReminder", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {71, "pmsResetReminder", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {72, "pmsSetSmdrOn", "", "I4", Routing::Direct},
    {73, "pmsSetSmdrOff", "", "I4", Routing::Direct},
    {74, "pmsGetSmdr", "dwAccountID I4", "I4", Routing::Direct},
    {75, "pmsRoomCheckIn", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {76, "pmsRoomCheckOut", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {77, "pmsRoomCleanUp", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {78, "pmsSetExtNumber", "ID I2, pszExtNumber BSTR, szExt BSTR", "I4", Routing::Direct},
    {79, "pmsSetExtName", "ID I2, pszExtName BSTR, szExt BSTR", "I4", Routing::Direct},
    {80, "pmsGetPbxInfo", "", "I4", Routing::Direct},
    {81, "pmsGetExtPmsInfo", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {82, "GetAcdQueueCalls", "", "I2", Routing::Direct},
    {83, "GetAcdLoginAgents", "", "I2", Routing::Direct},
    {84, "AgentBarge", "ID I2, dstID I2", "I2", Routing::Direct},
    {85, "AgentDisConn", "ID I2, dstID I2", "I2", Routing::Direct},
    {86, "AgentConn", "ID I2, dstID I2", "I2", Routing::Direct},
    {87, "AgentObserve", "ID I2, dstID I2", "I2", Routing::Direct},
    {88, "AgentEmergencyCall", "ID I2, dstID I2", "I2", Routing::Direct},
    {89, "AgentToIvrScore", "ID I2, dstID I2", "I2", Routing::Direct},
    {90, "AgentToIvrPwdValid", "ID I2, dstID I2", "I2", Routing::Direct},
    {91, "IvrCallInPreset", "ID I2, pszCaller BSTR, pszCalled BSTR, nFlowID I2", "I4", Routing::Direct},
    {92, "IvrCallInCancel", "ID I2, nFlowID I2", "I4", Routing::Direct},
    {93, "SetPbxIdleAgent", "nGroupID I2, nAgentID I2, szAgentNumb BSTR, szCallerID BSTR", "I4",
     Routing::Direct},
    {94, "LoadConfigTab", "nKindTab I2", "I4", Routing::Direct},
    {95, "LineDialEx", "ID I2, pszCalled BSTR, pszCaller BSTR, pszOrgCaller BSTR", "I4", Routing::Direct},
    {96, "LineCallPickup", "ID I2, szExt BSTR, dstID I2, szDstExt BSTR", "I4", Routing::Direct},
    {97, "StartAgtListen", "ID I2, szSrcNumb BSTR, szDstNumb BSTR", "I2", Routing::Direct},
    {98, "StopAgtListen", "ID I2, szSrcNumb BSTR, szDstNumb BSTR", "I2", Routing::Direct},
    {99, "AgentToIvr", "ID I2, dstID I2, nTransMode I2, nFlowID I2, pszMsg BSTR", "I2", Routing::Direct},
    {100, "cmdSetPark", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {101, "cmdSetUnPark", "ID I2, szExt BSTR", "I4", Routing::Direct},
    {-552, "AboutBox", "", "", Routing::Own},
};

// Sinks take values by position, so similar lists need care: idle has assID third, but connected
// has IOFlag there and assID fourth. Ids 1 to 56 have a hosted counterpart. 42 is reached only as
// the second event of the hosted otherIDTisInfoArrival, with the same arguments as 56, so the
// lists of 42 and 56 must stay alike. Spellings such as MixDataUdpate are keys shared with the
// hosted table; changing one side alone fails the build.
inline constexpr EventRow kEventRows[] = {
    {1, "loginOK", "ID I2"},
    {2, "loginErr", "ID I2, errCode BSTR, errDesc BSTR"},
    {3, "baseInfoArrival",
     "ID I2, UserType I2, phone BSTR, userName BSTR, srvCls I2, srvClsName BSTR, maxConnectTime I2, "
     "funCodeDescription BSTR"},
    {4, "idle",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2, holdUserID "
     "I2, holdUserType I2, holdUserPhone BSTR"},
    {5, "outOfService",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2, holdUserID "
     "I2, holdUserType I2, holdUserPhone BSTR"},
    {6, "calledRing",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2, holdUserID "
     "I2, holdUserType I2, holdUserPhone BSTR"},
    {7, "backRing",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2, holdUserID "
     "I2, holdUserType I2, holdUserPhone BSTR"},
    {8, "dial",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2, holdUserID "
     "I2, holdUserType I2, holdUserPhone BSTR"},
    {9, "onCall",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2, holdUserID "
     "I2, holdUserType I2, holdUserPhone BSTR"},
    {10, "errorOccur", "ID I2, number I4, description BSTR"},
    {11, "sockError", "ID I2, number I4, description BSTR"},
    {12, "hurryHangUp",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2, holdUserID "
     "I2, holdUserType I2, holdUserPhone BSTR"},
    {13, "connected",
     "ID I2, UserType I2, IOFlag I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2, "
     "holdUserID I2, holdUserType I2, holdUserPhone BSTR"},
    {14, "busyPrompt", "ID I2, UserType I2, assID I2, assPhone BSTR, assUserName BSTR"},
    {15, "phoneDisplay",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2"},
    {16, "dialedDisplay",
     "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR, mixData I2"},
    {17, "freeing", "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {18, "lineError", "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {19, "inTrunkAllocated",
     "ID I2, UserType VARIANT, IOFlag I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {20, "inTrunkAllocated2",
     "ID I2, UserType I2, IOFlag I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {21, "outTrunkAllocated",
     "ID I2, UserType VARIANT, IOFlag I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {22, "outTrunkAllocated2",
     "ID I2, UserType I2, IOFlag I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {23, "outTrunkCall",
     "ID I2, UserType I2, IOFlag I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {24, "trunkDialPrepare", "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {25, "trunkDTMFReceive", "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {26, "channelStatusChange",
     "ID I2, UserType I2, status I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {27, "rcommandOK", "ID I2, UserType I2, opId I2"},
    {28, "rcommandErr", "ID I2, UserType I2, opId I2, errCode BSTR, errDescription BSTR"},
    {29, "IVRCallIn", "ID I2, UserType I2, phone BSTR"},
    {30, "IVRUserDial", "ID I2, UserType I2, phone BSTR"},
    {31, "IVRRemoveLine", "ID I2, UserType I2"},
    {32, "IVRPlayEnd", "ID I2, UserType I2"},
    {33, "IVRCallBack", "ID I2, UserType I2, phone BSTR by reference"},
    {34, "IVRCallDivOK", "ID I2, UserType I2"},
    {35, "IVRCallDivErr", "ID I2, UserType I2, ErrType I2"},
    {36, "SMSRequestSuccess", "ID I2, UserType I2, GSMID I2"},
    {37, "SMSRequestFailure", "ID I2, UserType I2, GSMID I2, errCode I2, errDesc BSTR"},
    {38, "SMSSendSuccess", "ID I2, UserType I2, GSMID I2"},
    {39, "SMSSendFailure", "ID I2, UserType I2, GSMID I2, errCode I2, errDesc BSTR"},
    {40, "SMSMonitor", "ID I2, UserType I2, GSMID I2, data BSTR"},
    {41, "tisStatu2Arrival", "ID I2, UserType I2, statu I2, assID I2, IOFlag I2"},
    {42, "otherIDTisInfoArrival2",
     "ID I2, UserType I2, dstID I2, dstUserType I2, dstStatu I2, srvCls I2, dstPhone BSTR, dstUserName BSTR, "
     "mixData I2"},
    {43, "morningCallSetArrival", "ID I2, UserType I2, dstID I2, morningCallTime BSTR"},
    {44, "morningCallGetArrival", "ID I2, UserType I2, dstID I2, morningCallTime BSTR"},
    {45, "morningCallCancelArrival", "ID I2, UserType I2, dstID I2"},
    {46, "noDisturbanceArrival", "ID I2, UserType I2, assID I2, assUserType I2, assPhone BSTR"},
    {47, "UDPDataArrival",
     "ID I2, UserType I2, status I2, IOFlag I2, mixData I2, assID I2, assUserType I2, assPhone BSTR, "
     "assUserName BSTR"},
    {48, "CallDivertUpdate",
     "ID I2, UserType I2, status I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {49, "CallDivertPrompt",
     "ID I2, UserType I2, status I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {50, "HoldDataUpdate",
     "ID I2, UserType I2, status I2, assID I2, assUserType I2, assPhone BSTR, assUserName BSTR"},
    {51, "MixDataUdpate", "ID I2, UserType I2, states I2, mixData I2"},
    {52, "NoDisturbCtrl", "ID I2, UserType I2, result I2, szExt BSTR"},
    {53, "srvClsInfoArrival", "ID I2, srvCls I2, srvClsName BSTR"},
    {54, "versionInfoArrival", "ID I2, versionInfo BSTR"},
    {55, "netManageConnectStatus", "linkNumber I2, channelB I2, eventCode I2"},
    {56, "otherIDTisInfoArrival",
     "ID I2, UserType I2, dstID I2, dstUserType I2, dstStatu I2, srvCls I2, dstPhone BSTR, dstUserName BSTR, "
     "mixData I2"},
    {57, "LineCallNumber", "ID I2, szExtNumb BSTR, IOFlag I2, szCallerNum BSTR, szCalledNum BSTR"},
    {58, "LineVoltage", "ID I2, nVoltage I2"},
    {59, "LineState", "ID I2, nState I2, szExtraInfo BSTR"},
    {60, "BoardCount", "nBoardCount I2"},
    {61, "BoardSN", "nBrdID I2, szSerialNo BSTR"},
    {62, "BoardAccreditID", "nBrdID I2, szAccreditID BSTR"},
    {63, "RecCdrData",
     "ID I2, szCaller BSTR, szCalled BSTR, nDir I2, szStartTime BSTR, szStopTime BSTR, szOnCallTime BSTR, "
     "szCalledRingTime BSTR, szPubTel BSTR, szVoiceFile BSTR, szVoicePath BSTR, szNetPath BSTR, nFmt I2, "
     "szDiverter BSTR, szDiverted BSTR"},
    {64, "OnPmsSetCos", "ID I2, nCos I2, szExt BSTR"},
    {65, "OnPmsGetCos", "ID I2, nCos I2, szExt BSTR"},
    {66, "OnPmsSetPbxClock", "szDateTime BSTR"},
    {67, "OnPmsGetPbxClock", "szDateTime BSTR"},
    {68, "OnPmsSetReminder", "ID I2, szDateTime BSTR, nMode I2, szExt BSTR"},
    {69, "OnPmsGetReminder", "ID I2, szDateTime BSTR, nMode I2, szExt BSTR"},
    {70, "OnPmsResetReminder", "ID I2, ret I2, szExt BSTR"},
    {71, "OnPmsSetSmdrOn", "ret I2"},
    {72, "OnPmsSetSmdrOff", "ret I2"},
    {73, "OnPmsGetSmdr",
     "nAccID I4, nCallKind I2, nCallCond I2, nDuration I4, szStartTime BSTR, szOrigNumber BSTR, szDestNumber "
     "BSTR, szDialed BSTR, szCallerID BSTR, szCallerIDName BSTR, szAccountCode BSTR"},
    {74, "OnPmsGetPbxInfo",
     "PBXVersion BSTR, PBXName BSTR, pbxType BSTR, CTIVersion BSTR, TSPVersion BSTR, ConnectionType BSTR, "
     "IPAddress BSTR, IPPort BSTR, TSPVersionMode BSTR, PBXID BSTR"},
    {75, "OnPmsSetExtNumber", "ID I2, ret I2, szExt BSTR"},
    {76, "OnPmsSetExtName", "ID I2, ret I2, szExt BSTR"},
    {77, "OnPmsRoomCheckIn", "ID I2, ret I2, szExt BSTR"},
    {78, "OnPmsRoomCheckOut", "ID I2, ret I2, szExt BSTR"},
    {79, "OnPmsRoomCleanUp", "ID I2, ret I2, szExt BSTR"},
    {80, "OnPmsGetExtPmsInfo",
     "ID I2, pszExtNumber BSTR, pszExtName BSTR, nCos I2, pszReminderTime BSTR, nReminderMode I2, "
     "pszReminderExecTime BSTR, dwReminderExecTimes I4, nCheckStatus I2, nCleaningStatus I2, szExt BSTR"},
    {81, "pmsExecReminder",
     "ID I2, szReminderTime BSTR, nMode I2, szExecTime BSTR, nExecLeftTimes I2, szExt BSTR"},
    {82, "AcdQueueCalls", "nQueueCalls I2"},
    {83, "AcdLoginAgents", "nLoginAgents I2"},
    {84, "CapCdrData",
     "ID I2, szExt BSTR, szCaller BSTR, szCalled BSTR, nDir I2, szCallInTime BSTR, szCallEndTime BSTR, "
     "szCallRingTime BSTR, szCallAnswerTime BSTR, szVoiceFile BSTR, szVoicePath BSTR, szNetPath BSTR, "
     "szCallType BSTR, szCallID BSTR"},
    {85, "GetPbxIdleAgent", "nGroupID I2, szCallerID BSTR"},
};

// The array has static storage, so the span stays valid for the whole run and no row is copied.
inline std::span<const PropertyRow> PropertyRows() {
    // This accessor is not constexpr; code that must also work while compiling, such as
    // PropertyIndex, reads kPropertyRows directly.
    return kPropertyRows;
}
inline std::span<const MethodRow> MethodRows() {
    // An id is no offset into this span: cmdDial has id 21 but stands at index 8, and AboutBox has
    // a negative id. Search by dispid instead.
    return kMethodRows;
}
inline std::span<const EventRow> EventRows() {
    // An id raised by a hosted back-end must go through FindHostedEvent and its row's name before
    // it is looked for here: 0x3B is NoDisturbCtrl there, while the same number, 59, is LineState
    // in this table.
    return kEventRows;
}

// Dispatch id of a property, method or event by its name, at compile time.
consteval std::int32_t PropertyDispid(std::string_view name) {
    // RemotePort, for example, stands at index 3 and becomes the constant 4. RowNamed throws when
    // the name is absent, which no constant evaluation may do, so there is no failure left to
    // handle at run time.
    return contract::RowNamed(kPropertyRows, name).dispid;
}
consteval std::int32_t MethodDispid(std::string_view name) {
    // Gives the id on the control itself: 21 for cmdDial, where HostedMethodId gives 0x60030022
    // for the back-end's method of that name. The two are not interchangeable.
    return contract::RowNamed(kMethodRows, name).dispid;
}
consteval std::int32_t EventDispid(std::string_view name) {
    // Looks among the events alone, so the name of a property or method is refused even though its
    // number may also occur as an event's id.
    return contract::RowNamed(kEventRows, name).dispid;
}

// The row of a property by its name, or nullptr.
constexpr const PropertyRow* FindPropertyRow(std::string_view name) {
    // For names that are known only at run time, so a miss is a result to test for and not a build
    // error. The match is exact: remotePort gives nullptr, because the row is RemotePort. The row
    // belongs to the table and must not be freed.
    return contract::FindRow(kPropertyRows, name);
}

// Where a property's row (and so its value in the stored state) stands; PropertyRows().size() for
// no such property.
constexpr std::size_t PropertyIndex(std::int32_t dispid) {
    // The position is searched for, not worked out as dispid less one, so it stays right if an id
    // is ever left out of the run.
    std::size_t index = 0;
    // The bound is tested before the row is read; the other way round, an unknown id would read
    // past the table's end.
    while (index < std::size(kPropertyRows) && kPropertyRows[index].dispid != dispid) {
        ++index;
    }
    // Id 4 passes three rows and gives 3. Id 13, which is a method's, passes all twelve and gives
    // 12, so a caller has to compare the result with the size before using it as an index.
    return index;
}

}  // namespace telvane
