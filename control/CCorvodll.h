#pragma once
// CCorvodll: the session adapter for PBX types 1 to 5. It keeps the connection settings, owns the
// CTI client of one agent line, turns each supported command into one request and hands every
// incoming record to HandleDLLMsg, which posts event records to the control's window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "control/CodePage.h"
#include "control/EventRecord.h"
#include "control/PbxTypeFile.h"

namespace q5::link {
class CCtiClient;
}

namespace telvane {

struct RecordRow;

// The adapter's view of the control that owns it.
class AdapterOwner {
  public:
    // Posts the event record to the control's window; called on the link's threads. On true the
    // window owns the record; on false the caller still owns it.
    virtual bool PostEventRecord(std::unique_ptr<EventRecord>& record) = 0;

  protected:
    ~AdapterOwner() = default;
};

class CCorvodll {
  public:
    // settings: code page and link timings, read from pbxtype.ini by the control.
    CCorvodll(AdapterOwner& owner, const SystemSettings& settings);
    virtual ~CCorvodll();
    CCorvodll(const CCorvodll&) = delete;
    CCorvodll& operator=(const CCorvodll&) = delete;

    void set_remoteHostIP(const std::string& host);
    void set_remotePort(std::int32_t port);
    void set_loginType(std::int16_t type);
    void set_username(const std::string& user);
    void set_password(const std::string& password);

    void login(const std::string& user, const std::string& password);
    void logout();
    int open();
    void close();

    // One incoming record of kRecordSize bytes, on the link's threads.
    int HandleDLLMsg(const std::uint8_t* record);

    // Commands, named after the control's methods.
    void cmdQueryUserInfo(std::int16_t ID);
    void cmdIntoConference(std::int16_t ID);
    int cmdCallDivert(std::int16_t ID);
    int cmdCallCancel(std::int16_t ID);
    void cmdGetTisStatus(std::int16_t ID);
    int cmdCallHold(std::int16_t ID);
    int cmdDial(std::int16_t ID, const std::string& phone);
    int cmdOffHook(std::int16_t ID);
    int cmdOnHook(std::int16_t ID);
    void cmdIVRPlayReq(std::int16_t ID, const std::string& voiceID);
    void cmdIVRRemoveLine(std::int16_t ID);
    void cmdIVRStopPlay(std::int16_t ID);
    void cmdIVRCallDivert(std::int16_t ID, const std::string& phone);
    void cmdSetSrvCls(std::int16_t ID, std::int16_t setID, std::int16_t setSrvCls);
    void cmdSMSRequest(std::int16_t ID, std::int16_t UserType, std::int16_t GSMID);
    void cmdSMSSendData(std::int16_t ID, std::int16_t UserType, std::int16_t GSMID, const std::string& data);
    void cmdGetOtherIDTisStatu(std::int16_t ID, std::int16_t UserType, std::int16_t dstID);
    void cmdSetMorningCall(std::int16_t ID, std::int16_t UserType, std::int16_t dstID,
                           const std::string& morningCallTime);
    void cmdGetMorningCall(std::int16_t ID, std::int16_t UserType, std::int16_t dstID);
    void cmdCancelMorningCall(std::int16_t ID, std::int16_t UserType, std::int16_t dstID);
    void UDPStart();
    void UDPStop();
    void UDPSendData(std::int16_t ID, const std::string& strData);
    int cmdSetNoDisturb(std::int16_t ID, bool setFlag, const std::string& szExt);
    void cmdResetLSTrunk(std::int16_t ID, std::int16_t dstID);
    void cmdGetSrvClsInfo(std::int16_t ID, std::int16_t srvCls);
    void cmdGetVersionInfo(std::int16_t ID);
    void cmdSetSeatOffRing(std::int16_t ID, std::int16_t dstID, bool isClosed);
    void cmdConnectControlPBX(std::int16_t linkNumber, std::int16_t channelB, std::int16_t addressType,
                              const std::string& connectAddress, std::int16_t connectSubAddress);
    void cmdDisconnectControlPBX(std::int16_t linkNumber, std::int16_t channelB);
    void cmdGetControlHostLink(std::int16_t linkNumber, std::int16_t channelB);
    int cmdCallDivertEx(std::int16_t ID, const std::string& phone);
    int cmdCompleteDivert(std::int16_t ID);
    int cmdCallUnHold(std::int16_t ID);
    int cmdCancelDivert(std::int16_t ID);
    int GetLineVoltage(std::int16_t ID);
    int StartRemoteListen(std::int16_t ID, const std::string& szRemoteIP, std::int16_t uRemotePort);
    int StopRemoteListen(std::int16_t ID, const std::string& szRemoteIP, std::int16_t uRemotePort);
    int StartSendSms(std::int32_t sid, const std::string& szCaller, const std::string& szCalled,
                     const std::string& szSmsContent);
    int RecPlayFile(const std::string& pszFileName, std::int16_t nFmt);
    int RecPlayPause();
    int RecPlayRestart();
    int RecPlayStop();
    int StartLocListen(std::int16_t ID);
    int StopLocListen(std::int16_t ID);
    int GetBoardCount();
    int GetBoardSN(std::int16_t nBrdID);
    int GetBoardAccreditID(std::int16_t nBrdID);
    int StartRecord(std::int16_t ID, const std::string& szCaller, const std::string& szCalled,
                    std::int16_t nDir, const std::string& szFileName);
    int StopRecord(std::int16_t ID, const std::string& szCaller, const std::string& szCalled,
                   std::int16_t nDir, const std::string& szBufID, std::int16_t nTalkFlag,
                   const std::string& szStartTime, const std::string& szStopTime,
                   const std::string& szOnCallTime, const std::string& szCalledRingTime,
                   const std::string& szPubTel, const std::string& szDiverter, const std::string& szDiverted);
    int pmsSetCos(std::int16_t ID, std::int16_t nCos, const std::string& szExt);
    int pmsGetCos(std::int16_t ID, const std::string& szExt);
    int pmsSetPbxClock(const std::string& pszDateTime);
    int pmsGetPbxClock();
    int pmsSetReminder(std::int16_t ID, const std::string& pszDateTime, std::int16_t nMode,
                       const std::string& szExt);
    int pmsGetReminder(std::int16_t ID, const std::string& szExt);
    int pmsResetReminder(std::int16_t ID, const std::string& szExt);
    int pmsSetSmdrOn();
    int pmsSetSmdrOff();
    int pmsGetSmdr(std::int32_t dwAccountID);
    int pmsRoomCheckIn(std::int16_t ID, const std::string& szExt);
    int pmsRoomCheckOut(std::int16_t ID, const std::string& szExt);
    int pmsRoomCleanUp(std::int16_t ID, const std::string& szExt);
    int pmsSetExtNumber(std::int16_t ID, const std::string& pszExtNumber, const std::string& szExt);
    int pmsSetExtName(std::int16_t ID, const std::string& pszExtName, const std::string& szExt);
    int pmsGetPbxInfo();
    int pmsGetExtPmsInfo(std::int16_t ID, const std::string& szExt);
    int GetAcdQueueCalls();
    int GetAcdLoginAgents();
    int AgentBarge(std::int16_t ID, std::int16_t dstID);
    int AgentDisConn(std::int16_t ID, std::int16_t dstID);
    int AgentConn(std::int16_t ID, std::int16_t dstID);
    int AgentObserve(std::int16_t ID, std::int16_t dstID);
    int AgentEmergencyCall(std::int16_t ID, std::int16_t dstID);
    int AgentToIvrScore(std::int16_t ID, std::int16_t dstID);
    int AgentToIvrPwdValid(std::int16_t ID, std::int16_t dstID);
    int IvrCallInPreset(std::int16_t ID, const std::string& pszCaller, const std::string& pszCalled,
                        std::int16_t nFlowID);
    int IvrCallInCancel(std::int16_t ID, std::int16_t nFlowID);
    int SetPbxIdleAgent(std::int16_t nGroupID, std::int16_t nAgentID, const std::string& szAgentNumb,
                        const std::string& szCallerID);
    int LoadConfigTab(std::int16_t nKindTab);
    int LineDialEx(std::int16_t ID, const std::string& pszCalled, const std::string& pszCaller,
                   const std::string& pszOrgCaller);
    int LineCallPickup(std::int16_t ID, const std::string& szExt, std::int16_t dstID,
                       const std::string& szDstExt);
    int StartAgtListen(std::int16_t ID, const std::string& szSrcNumb, const std::string& szDstNumb);
    int StopAgtListen(std::int16_t ID, const std::string& szSrcNumb, const std::string& szDstNumb);
    int AgentToIvr(std::int16_t ID, std::int16_t dstID, std::int16_t nTransMode, std::int16_t nFlowID,
                   const std::string& pszMsg);
    int cmdSetPark(std::int16_t ID, const std::string& szExt);
    int cmdSetUnPark(std::int16_t ID, const std::string& szExt);

    // Read-only views for the control's tests and diagnostics.
    bool loginActive() const { return loginActive_; }
    std::int16_t remotePort() const { return remotePort_; }
    const std::string& remoteHost() const { return remoteHost_; }
    int loginState() const { return loginState_; }
    std::int32_t loginId() const { return loginId_; }

  private:
    static void Deliver(const std::uint8_t* record, void* user);
    void ApplyEffect(const RecordRow& row, const std::uint8_t* record);
    std::string Wire(const std::string& utf8) const { return codePage_.ToWire(utf8); }

    AdapterOwner& owner_;
    SystemSettings settings_;
    CodePage codePage_;

    std::string remoteHost_;
    std::int16_t remotePort_ = 0;
    std::int16_t loginType_ = 0;
    std::string userName_;
    std::string password_;

    std::unique_ptr<q5::link::CCtiClient> client_;
    bool loginActive_ = false;

    // Written by HandleDLLMsg on the link's threads, read nowhere else but there.
    std::atomic<std::int32_t> loginId_{0};
    std::atomic<std::uint8_t> userType_{0};
    std::atomic<int> loginState_{0};
    int dndState_ = 0;
    int holdPermissibility_ = 2;
    int dndValid_ = 0;
    int holdPermissionValid_ = 0;
};

}  // namespace telvane
