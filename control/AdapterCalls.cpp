#include "control/AdapterCalls.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace telvane {

namespace {

using AdapterCall = std::int32_t (*)(CCorvodll&, const com::Invocation&);

// Operations without a result count as 0.
template <typename F>
std::int32_t Result(F call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return 0;
    } else {
        return static_cast<std::int32_t>(call());
    }
}

struct CallRow {
    com::DISPID dispid;
    AdapterCall call;
};

// One row per method that reaches the adapter, with its checked arguments in order.
constexpr CallRow kCalls[] = {
        {15, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdQueryUserInfo(v.I2(0)); }); }},
        {16, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdIntoConference(v.I2(0)); }); }},
        {17, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdCallDivert(v.I2(0)); }); }},
        {18, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdCallCancel(v.I2(0)); }); }},
        {19, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdGetTisStatus(v.I2(0)); }); }},
        {20, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdCallHold(v.I2(0)); }); }},
        {21, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdDial(v.I2(0), v.Bstr(1)); }); }},
        {22, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdOffHook(v.I2(0)); }); }},
        {23, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdOnHook(v.I2(0)); }); }},
        {24, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdIVRPlayReq(v.I2(0), v.Bstr(1)); }); }},
        {25, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdIVRRemoveLine(v.I2(0)); }); }},
        {26, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdIVRStopPlay(v.I2(0)); }); }},
        {27, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdIVRCallDivert(v.I2(0), v.Bstr(1)); }); }},
        {28, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdSetSrvCls(v.I2(0), v.I2(1), v.I2(2)); }); }},
        {29, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdSMSRequest(v.I2(0), v.I2(1), v.I2(2)); }); }},
        {30, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdSMSSendData(v.I2(0), v.I2(1), v.I2(2), v.Bstr(3)); }); }},
        {31, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdGetOtherIDTisStatu(v.I2(0), v.I2(1), v.I2(2)); }); }},
        {32, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdSetMorningCall(v.I2(0), v.I2(1), v.I2(2), v.Bstr(3)); }); }},
        {33, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdGetMorningCall(v.I2(0), v.I2(1), v.I2(2)); }); }},
        {34, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdCancelMorningCall(v.I2(0), v.I2(1), v.I2(2)); }); }},
        {35, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.UDPStart(); }); }},
        {36, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.UDPStop(); }); }},
        {37, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.UDPSendData(v.I2(0), v.Bstr(1)); }); }},
        {38, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdSetNoDisturb(v.I2(0), v.Bool(1), v.Bstr(2)); }); }},
        {39, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdResetLSTrunk(v.I2(0), v.I2(1)); }); }},
        {40, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdGetSrvClsInfo(v.I2(0), v.I2(1)); }); }},
        {41, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdGetVersionInfo(v.I2(0)); }); }},
        {42, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdSetSeatOffRing(v.I2(0), v.I2(1), v.Bool(2)); }); }},
        {43, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdConnectControlPBX(v.I2(0), v.I2(1), v.I2(2), v.Bstr(3), v.I2(4)); }); }},
        {44, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdDisconnectControlPBX(v.I2(0), v.I2(1)); }); }},
        {45, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdGetControlHostLink(v.I2(0), v.I2(1)); }); }},
        {46, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdCallDivertEx(v.I2(0), v.Bstr(1)); }); }},
        {47, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdCompleteDivert(v.I2(0)); }); }},
        {48, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdCallUnHold(v.I2(0)); }); }},
        {49, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdCancelDivert(v.I2(0)); }); }},
        {50, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.GetLineVoltage(v.I2(0)); }); }},
        {51, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StartRemoteListen(v.I2(0), v.Bstr(1), v.I2(2)); }); }},
        {52, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StopRemoteListen(v.I2(0), v.Bstr(1), v.I2(2)); }); }},
        {53, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StartSendSms(v.I4(0), v.Bstr(1), v.Bstr(2), v.Bstr(3)); }); }},
        {54, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.RecPlayFile(v.Bstr(0), v.I2(1)); }); }},
        {55, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.RecPlayPause(); }); }},
        {56, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.RecPlayRestart(); }); }},
        {57, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.RecPlayStop(); }); }},
        {58, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StartLocListen(v.I2(0)); }); }},
        {59, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StopLocListen(v.I2(0)); }); }},
        {60, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.GetBoardCount(); }); }},
        {61, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.GetBoardSN(v.I2(0)); }); }},
        {62, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.GetBoardAccreditID(v.I2(0)); }); }},
        {63, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StartRecord(v.I2(0), v.Bstr(1), v.Bstr(2), v.I2(3), v.Bstr(4)); }); }},
        {64, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StopRecord(v.I2(0), v.Bstr(1), v.Bstr(2), v.I2(3), v.Bstr(4), v.I2(5), v.Bstr(6), v.Bstr(7), v.Bstr(8), v.Bstr(9), v.Bstr(10), v.Bstr(11), v.Bstr(12)); }); }},
        {65, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsSetCos(v.I2(0), v.I2(1), v.Bstr(2)); }); }},
        {66, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsGetCos(v.I2(0), v.Bstr(1)); }); }},
        {67, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsSetPbxClock(v.Bstr(0)); }); }},
        {68, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.pmsGetPbxClock(); }); }},
        {69, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsSetReminder(v.I2(0), v.Bstr(1), v.I2(2), v.Bstr(3)); }); }},
        {70, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsGetReminder(v.I2(0), v.Bstr(1)); }); }},
        {71, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsResetReminder(v.I2(0), v.Bstr(1)); }); }},
        {72, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.pmsSetSmdrOn(); }); }},
        {73, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.pmsSetSmdrOff(); }); }},
        {74, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsGetSmdr(v.I4(0)); }); }},
        {75, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsRoomCheckIn(v.I2(0), v.Bstr(1)); }); }},
        {76, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsRoomCheckOut(v.I2(0), v.Bstr(1)); }); }},
        {77, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsRoomCleanUp(v.I2(0), v.Bstr(1)); }); }},
        {78, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsSetExtNumber(v.I2(0), v.Bstr(1), v.Bstr(2)); }); }},
        {79, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsSetExtName(v.I2(0), v.Bstr(1), v.Bstr(2)); }); }},
        {80, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.pmsGetPbxInfo(); }); }},
        {81, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.pmsGetExtPmsInfo(v.I2(0), v.Bstr(1)); }); }},
        {82, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.GetAcdQueueCalls(); }); }},
        {83, [](CCorvodll& a, const com::Invocation&) { return Result([&] { return a.GetAcdLoginAgents(); }); }},
        {84, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.AgentBarge(v.I2(0), v.I2(1)); }); }},
        {85, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.AgentDisConn(v.I2(0), v.I2(1)); }); }},
        {86, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.AgentConn(v.I2(0), v.I2(1)); }); }},
        {87, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.AgentObserve(v.I2(0), v.I2(1)); }); }},
        {88, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.AgentEmergencyCall(v.I2(0), v.I2(1)); }); }},
        {89, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.AgentToIvrScore(v.I2(0), v.I2(1)); }); }},
        {90, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.AgentToIvrPwdValid(v.I2(0), v.I2(1)); }); }},
        {91, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.IvrCallInPreset(v.I2(0), v.Bstr(1), v.Bstr(2), v.I2(3)); }); }},
        {92, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.IvrCallInCancel(v.I2(0), v.I2(1)); }); }},
        {93, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.SetPbxIdleAgent(v.I2(0), v.I2(1), v.Bstr(2), v.Bstr(3)); }); }},
        {94, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.LoadConfigTab(v.I2(0)); }); }},
        {95, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.LineDialEx(v.I2(0), v.Bstr(1), v.Bstr(2), v.Bstr(3)); }); }},
        {96, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.LineCallPickup(v.I2(0), v.Bstr(1), v.I2(2), v.Bstr(3)); }); }},
        {97, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StartAgtListen(v.I2(0), v.Bstr(1), v.Bstr(2)); }); }},
        {98, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.StopAgtListen(v.I2(0), v.Bstr(1), v.Bstr(2)); }); }},
        {99, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.AgentToIvr(v.I2(0), v.I2(1), v.I2(2), v.I2(3), v.Bstr(4)); }); }},
        {100, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdSetPark(v.I2(0), v.Bstr(1)); }); }},
        {101, [](CCorvodll& a, const com::Invocation& v) { return Result([&] { return a.cmdSetUnPark(v.I2(0), v.Bstr(1)); }); }},};

// Slots of the dispatch-id index; every row must fit, or the index would be written past its end.
constexpr std::size_t kDispidSlots = 128;
static_assert(std::ranges::all_of(kCalls,
                                  [](const CallRow& row) {
                                      return row.dispid >= 0 &&
                                             static_cast<std::size_t>(row.dispid) < kDispidSlots;
                                  }),
              "a dispatch id does not fit the index");

}  // namespace

bool CallAdapter(CCorvodll& adapter, const com::Invocation& call, std::int32_t* result) {
    static const auto byId = [] {
        std::array<AdapterCall, kDispidSlots> table{};
        for (const CallRow& row : kCalls)
            table[static_cast<std::size_t>(row.dispid)] = row.call;
        return table;
    }();
    const com::DISPID id = call.member.id;
    if (id < 0 || id >= static_cast<com::DISPID>(byId.size()) || !byId[static_cast<std::size_t>(id)])
        return false;
    const std::int32_t value = byId[static_cast<std::size_t>(id)](adapter, call);
    if (result)
        *result = value;
    return true;
}

}  // namespace telvane
