// The client object of the CTI link, as the control's session adapter holds it.
//
//   CCtiClient ──owns──▶ CCtiSession ──owns──▶ CTCPClientHdl (network thread, timer thread)
//                                      └─owns─▶ CCtiCodec (numbers, sends and delivers messages)
//
// Setters, Start, Stop and every command run on the caller's thread. Records arrive at the delivery
// callback on the link's network thread (or its timer thread for a keep-alive time-out), with no lock
// held; the record lives only for the call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "link/CtiCatalogue.h"
#include "link/CtiRecords.h"
#include "link/LinkTimings.h"

namespace q5::link {

class CCtiSession;
class CCtiCodec;

// record: kRecordSize bytes, host byte order.
using DeliveryCallback = void (*)(const uint8_t* record, void* user);

class CCtiClient {
  public:
    CCtiClient();
    ~CCtiClient();
    CCtiClient(const CCtiClient&) = delete;
    CCtiClient& operator=(const CCtiClient&) = delete;

    // Settings, kept for Start and for every reconnect.
    void SetAutoReconnect(uint8_t on);
    void SetServerAddress(const char* address);  // dotted IPv4
    void SetServerPort(uint16_t port);
    void SetLoginType(uint8_t loginType);
    void SetUserName(const char* userName);
    void SetPassword(const char* password);
    // Code page of the texts the caller passes (already converted); decides where a cut may fall.
    // false for an unknown name (the setting is then left as it was; the default is GBK).
    bool SetCodePage(const char* name);
    // Takes effect at the next Start.
    void SetTimings(const LinkTimings& timings);

    // Where records go; Start sets it too. Lets a host (or a test) feed a handler without a server.
    void SetDeliveryCallback(DeliveryCallback callback, void* user) {
        callback_ = callback;
        user_ = user;
    }

    // 0 started now, 1 already started, -1 the link could not be started.
    int Start(DeliveryCallback callback, void* user);
    // Queues the logout frame, gives it a bounded chance to leave and stops the link.
    void Stop();
    bool IsStarted() const { return started_; }

    // -1 not started or no buffer, else -2: records are never queued, they all go to the callback.
    int Pull(uint8_t* record);

    // Name of a SVR_MT_LOGIN_FAIL reason code.
    static const char* LoginFailReasonName(int reason);

    // Commands, one per control method. Results: "handed" 0 / -1 when not started; "send result" the
    // link's result; "always 0"; void where the method has no result.
    void cmdQueryUserInfo(int16_t id);
    int cmdCallDivert(int16_t id);
    int cmdCallCancel(int16_t id);
    void cmdGetTisStatus(int16_t id);
    int cmdCallHold(int16_t id);
    int cmdDial(int16_t id, const char* phone);  // -1 without sending for a null phone
    int cmdOffHook(int16_t id);
    int cmdOnHook(int16_t id);
    void cmdGetOtherIDTisStatu(int16_t id, int16_t userType, int16_t dstId);
    int cmdSetNoDisturb(int16_t id, bool setFlag, const char* ext);
    int cmdCallDivertEx(int16_t id, const char* phone);  // -1 without sending for a null phone
    int cmdCompleteDivert(int16_t id);
    int cmdCallUnHold(int16_t id);
    int cmdCancelDivert(int16_t id);
    int GetLineVoltage(int16_t id);                                                              // always 0
    int StartRemoteListen(int16_t id, const char* remoteIp, int16_t remotePort);                 // always 0
    int StopRemoteListen(int16_t id, const char* remoteIp, int16_t remotePort);                  // always 0
    int StartSendSms(int32_t sid, const char* caller, const char* called, const char* content);  // always 0
    int RecPlayFile(const char* fileName, int16_t format);
    int RecPlayPause();
    int RecPlayRestart();
    int RecPlayStop();
    // The local listen sends empty numbers; the agent listen passes its two numbers.
    int StartLocListen(int16_t id, const char* src = nullptr, const char* dst = nullptr);
    int StopLocListen(int16_t id, const char* src = nullptr, const char* dst = nullptr);
    int GetBoardCount();
    int GetBoardSN(int16_t boardId);
    int GetBoardAccreditID(int16_t boardId);
    int StartRecord(int16_t id, const char* caller, const char* called, int16_t dir, const char* fileName,
                    int32_t sid = 0);             // always 0
    int StopRecord(int16_t id, int32_t sid = 0);  // always 0
    int pmsSetCos(int16_t id, int16_t cos, const char* ext);
    int pmsGetCos(int16_t id, const char* ext);
    int pmsSetPbxClock(const char* dateTime);  // -1 without sending for a null text
    int pmsGetPbxClock();
    int pmsSetReminder(int16_t id, const char* dateTime, int16_t mode, const char* ext);
    int pmsGetReminder(int16_t id, const char* ext);
    int pmsResetReminder(int16_t id, const char* ext);
    int pmsSetSmdrOn();
    int pmsSetSmdrOff();
    int pmsGetSmdr(int32_t accountId);
    int pmsRoomCheckIn(int16_t id, const char* ext);
    int pmsRoomCheckOut(int16_t id, const char* ext);
    int pmsRoomCleanUp(int16_t id, const char* ext);
    int pmsSetExtNumber(int16_t id, const char* extNumber, const char* ext);
    int pmsSetExtName(int16_t id, const char* extName, const char* ext);
    int pmsGetPbxInfo();
    int pmsGetExtPmsInfo(int16_t id, const char* ext);
    int GetAcdQueueCalls();                     // send result
    int GetAcdLoginAgents();                    // send result
    int AgentBarge(int16_t id, int16_t dstId);  // this and the rest: send result
    int AgentDisConn(int16_t id, int16_t dstId);
    int AgentConn(int16_t id, int16_t dstId);
    int AgentObserve(int16_t id, int16_t dstId);
    int AgentEmergencyCall(int16_t id, int16_t dstId);
    int AgentToIvrScore(int16_t id, int16_t dstId);
    int AgentToIvrPwdValid(int16_t id, int16_t dstId);
    int IvrCallInPreset(int16_t id, const char* caller, const char* called, int16_t flowId);
    int IvrCallInCancel(int16_t id, int16_t flowId);
    int SetPbxIdleAgent(int16_t groupId, int16_t agentId, const char* agentNumb, const char* callerId);
    int LoadConfigTab(int16_t kindTab);
    int LineDialEx(int16_t id, const char* called, const char* caller, const char* orgCaller);
    int LineCallPickup(int16_t id, const char* ext, int16_t dstId, const char* dstExt);
    int AgentToIvr(int16_t id, int16_t dstId, int16_t transMode, int16_t flowId, const char* message);
    int cmdSetPark(int16_t id, const char* ext);
    int cmdSetUnPark(int16_t id, const char* ext);

    // Used by the codec on the delivering thread.
    void Deliver(const uint8_t* record);

  private:
    enum class ResultKind { Handed, SendResult, AlwaysZero };
    int Command(ResultKind kind, Request request, std::initializer_list<FieldArg> args);

    std::unique_ptr<CCtiSession> session_;
    CCtiCodec* codec_ = nullptr;  // owned by the session; known once started
    bool started_ = false;
    DeliveryCallback callback_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace q5::link
