#include "control/CCorvodll.h"

#include "control/RecordDispatch.h"
#include "control/RecordTable.h"
#include "link/CtiClient.h"
#include "link/LinkLog.h"

namespace telvane {

using q5::link::CCtiClient;
using q5::link::WriteControlLog;

namespace {

// Shown wherever a line would carry the password.
constexpr const char* kPasswordMask = "******";

}  // namespace

CCorvodll::CCorvodll(AdapterOwner& owner, const SystemSettings& settings)
    : owner_(owner), settings_(settings), codePage_(settings.codepage) {
    if (!codePage_.ok()) {
        WriteControlLog(this, 5, "Corvo codepage:[%s] is unknown, GBK is used.", settings.codepage.c_str());
    }
}

CCorvodll::~CCorvodll() {
    // An open session ends as logout ends it, before the adapter goes.
    if (loginActive_)
        logout();
}

void CCorvodll::set_remoteHostIP(const std::string& host) {
    WriteControlLog(this, 8, "Corvo set_remoteHostIP: %s", host.c_str());
    remoteHost_ = host;
}

void CCorvodll::set_remotePort(std::int32_t port) {
    WriteControlLog(this, 8, "Corvo set_remotePort: %d", port);
    remotePort_ = static_cast<std::int16_t>(port);
}

void CCorvodll::set_loginType(std::int16_t type) {
    WriteControlLog(this, 8, "Corvo set_loginType: %d", type);
    loginType_ = type;
}

void CCorvodll::set_username(const std::string& user) {
    WriteControlLog(this, 8, "Corvo set_username: %s", user.c_str());
    userName_ = user;
}

void CCorvodll::set_password(const std::string& password) {
    WriteControlLog(this, 8, "Corvo set_password: %s", kPasswordMask);
    password_ = password;
}

void CCorvodll::login(const std::string& user, const std::string& password) {
    WriteControlLog(this, 8, "CCorvodll::login username:%s,password:%s,entry", user.c_str(), kPasswordMask);
    if (loginActive_) {
        WriteControlLog(this, 7, "CCorvodll::login username:%s,password:%s, have be logined.", user.c_str(),
                        kPasswordMask);
        return;
    }
    open();
    if (!client_)
        client_ = std::make_unique<CCtiClient>();
    client_->SetAutoReconnect(1);
    client_->SetServerAddress(remoteHost_.c_str());
    client_->SetServerPort(static_cast<std::uint16_t>(remotePort_));
    client_->SetLoginType(static_cast<std::uint8_t>(loginType_));
    client_->SetUserName(Wire(user).c_str());
    client_->SetPassword(Wire(password).c_str());
    client_->SetCodePage(codePage_.name().c_str());
    if (settings_.heartbeatMs || settings_.reconnectMs || settings_.connectTimeoutMs) {
        q5::link::LinkTimings timings;
        if (settings_.heartbeatMs)
            timings.heartbeatMs = static_cast<std::uint32_t>(*settings_.heartbeatMs);
        if (settings_.reconnectMs)
            timings.reconnectMs = static_cast<std::uint32_t>(*settings_.reconnectMs);
        if (settings_.connectTimeoutMs)
            timings.connectTimeoutMs = static_cast<std::uint32_t>(*settings_.connectTimeoutMs);
        client_->SetTimings(timings);
    }
    client_->Start(&CCorvodll::Deliver, this);
    // Marked active even when the start failed: the host recovers with logout and login.
    loginActive_ = true;
    WriteControlLog(this, 8, "CCorvodll::login username:%s,password:%s,leave", user.c_str(), kPasswordMask);
}

void CCorvodll::logout() {
    WriteControlLog(this, 8, "CCorvodll::logout,entry");
    if (!loginActive_) {
        WriteControlLog(this, 7, "CCorvodll::login username:%s,password:%s, have be logouted.",
                        userName_.c_str(), kPasswordMask);
        return;
    }
    close();
    client_.reset();
    loginState_ = 0;
    loginActive_ = false;
    WriteControlLog(this, 8, "CCorvodll::logout,leave");
}

int CCorvodll::open() {
    dndState_ = 0;
    holdPermissibility_ = 2;
    return 0;
}

void CCorvodll::close() {
    if (client_)
        client_->Stop();
    WriteControlLog(this, 8, "CCorvodll::close() leave.");
}

void CCorvodll::Deliver(const std::uint8_t* record, void* user) {
    static_cast<CCorvodll*>(user)->HandleDLLMsg(record);
}

int CCorvodll::HandleDLLMsg(const std::uint8_t* record) {
    const std::uint8_t type = record[0];
    try {
        // One look at the log folder per record: with the log off no line is even built.
        const bool logging = q5::link::ControlLogEnabled();
        if (logging)
            WriteControlLog(this, 8, "--HandleDLLMsg type:%d", type);
        const RecordRow* row = FindRecordRow(type);
        if (!row) {
            WriteControlLog(this, 5, "HandleDLLMsg,msgType:[%d] is unknown.", type);
            return 0;
        }
        const RecordContext ctx{codePage_, loginId_.load(), &CCtiClient::LoginFailReasonName};
        if (logging && !row->logLine.empty())
            WriteControlLog(this, 8, "%s", RecordLogLine(record, *row, ctx).c_str());
        ApplyEffect(*row, record);
        if (std::unique_ptr<EventRecord> event = BuildEventRecord(record, *row, ctx)) {
            // A refused post leaves the record with us; it is freed here and the event is lost.
            owner_.PostEventRecord(event);
        }
        if (logging && row->afterLine)
            WriteControlLog(this, 8, "%s", row->afterLine);
    } catch (...) {
        WriteControlLog(this, 5, "Exception occur in thread HandleDLLMsg,msgType:[%d]", type);
    }
    return 0;
}

void CCorvodll::ApplyEffect(const RecordRow& row, const std::uint8_t* record) {
    const RecordContext ctx{codePage_, 0, nullptr};
    const auto number = [&](Source source, std::uint16_t offset) {
        return static_cast<int>(ReadLogValue(record, Field{source, offset}, ctx).number);
    };
    switch (row.effect) {
        case AdapterEffect::None:
            break;
        case AdapterEffect::LoginSucc:
            loginId_ = number(Source::I32, 1);
            userType_ = static_cast<std::uint8_t>(number(Source::U8, 5));
            loginState_ = 1;
            break;
        case AdapterEffect::LoginFail:
            loginState_ = 0;
            break;
        case AdapterEffect::LineStatusValid:
            dndValid_ = number(Source::U8, 5);
            holdPermissionValid_ = number(Source::U8, 6);
            break;
        case AdapterEffect::DndUpdate:
            dndState_ = number(Source::U8, 5);
            break;
        case AdapterEffect::HoldPermission:
            holdPermissibility_ = number(Source::U8, 5);
            break;
    }
}

// ---- Commands the CTI client sends ----

void CCorvodll::cmdQueryUserInfo(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdQueryUserInfo", ID);
    if (client_)
        client_->cmdQueryUserInfo(ID);
}

int CCorvodll::cmdCallDivert(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdCallDivert", ID);
    return client_ ? client_->cmdCallDivert(ID) : -1;
}

int CCorvodll::cmdCallCancel(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdCallCancel", ID);
    return client_ ? client_->cmdCallCancel(ID) : -1;
}

void CCorvodll::cmdGetTisStatus(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdGetTisStatus", ID);
    if (client_)
        client_->cmdGetTisStatus(ID);
}

int CCorvodll::cmdCallHold(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdCallHold", ID);
    return client_ ? client_->cmdCallHold(ID) : -1;
}

int CCorvodll::cmdDial(std::int16_t ID, const std::string& phone) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdDial, phone:%s", ID, phone.c_str());
    return client_ ? client_->cmdDial(ID, Wire(phone).c_str()) : -1;
}

int CCorvodll::cmdOffHook(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdOffHook", ID);
    return client_ ? client_->cmdOffHook(ID) : -1;
}

int CCorvodll::cmdOnHook(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdOnHook", ID);
    return client_ ? client_->cmdOnHook(ID) : -1;
}

void CCorvodll::cmdGetOtherIDTisStatu(std::int16_t ID, std::int16_t UserType, std::int16_t dstID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdGetOtherIDTisStatu, UserType:%d,dstID:%d", ID, UserType, dstID);
    if (client_)
        client_->cmdGetOtherIDTisStatu(ID, UserType, dstID);
}

int CCorvodll::cmdSetNoDisturb(std::int16_t ID, bool setFlag, const std::string& szExt) {
    WriteControlLog(this, 5, "ID:%d,Corvo cmdSetNoDisturb FALG:%d,ext:%s.", ID, setFlag ? 1 : 0,
                    szExt.c_str());
    return client_ ? client_->cmdSetNoDisturb(ID, setFlag, Wire(szExt).c_str()) : -1;
}

int CCorvodll::cmdCallDivertEx(std::int16_t ID, const std::string& phone) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdCallDivertEx", ID);
    return client_ ? client_->cmdCallDivertEx(ID, Wire(phone).c_str()) : -1;
}

int CCorvodll::cmdCompleteDivert(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdCompleteDivert", ID);
    return client_ ? client_->cmdCompleteDivert(ID) : -1;
}

int CCorvodll::cmdCallUnHold(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdCallUnHold", ID);
    return client_ ? client_->cmdCallUnHold(ID) : -1;
}

int CCorvodll::cmdCancelDivert(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdCancelDivert", ID);
    return client_ ? client_->cmdCancelDivert(ID) : -1;
}

int CCorvodll::GetLineVoltage(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdGetLineVoltage", ID);
    if (client_)
        client_->GetLineVoltage(ID);
    return 0;
}

int CCorvodll::StartRemoteListen(std::int16_t ID, const std::string& szRemoteIP, std::int16_t uRemotePort) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdStartRemoteListen", ID);
    if (client_)
        client_->StartRemoteListen(ID, Wire(szRemoteIP).c_str(), uRemotePort);
    return 0;
}

int CCorvodll::StopRemoteListen(std::int16_t ID, const std::string& szRemoteIP, std::int16_t uRemotePort) {
    WriteControlLog(this, 8, "ID:%d,Corvo cmdStopRemoteListen", ID);
    if (client_)
        client_->StopRemoteListen(ID, Wire(szRemoteIP).c_str(), uRemotePort);
    return 0;
}

int CCorvodll::StartSendSms(std::int32_t sid, const std::string& szCaller, const std::string& szCalled,
                            const std::string& szSmsContent) {
    WriteControlLog(this, 8, "sid:%d,Corvo cmdStartSendSms", sid);
    if (client_) {
        client_->StartSendSms(sid, Wire(szCaller).c_str(), Wire(szCalled).c_str(),
                              Wire(szSmsContent).c_str());
    }
    return 0;
}

int CCorvodll::RecPlayFile(const std::string& pszFileName, std::int16_t nFmt) {
    WriteControlLog(this, 8, "Corvo PlayFile:[%s]", pszFileName.c_str());
    return client_ ? client_->RecPlayFile(Wire(pszFileName).c_str(), nFmt) : -1;
}

int CCorvodll::RecPlayPause() {
    WriteControlLog(this, 8, "Corvo PlayPause");
    return client_ ? client_->RecPlayPause() : -1;
}

int CCorvodll::RecPlayRestart() {
    WriteControlLog(this, 8, "Corvo PlayRestart");
    return client_ ? client_->RecPlayRestart() : -1;
}

int CCorvodll::RecPlayStop() {
    WriteControlLog(this, 8, "Corvo PlayStop");
    return client_ ? client_->RecPlayStop() : -1;
}

int CCorvodll::StartLocListen(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo StartListen,src:[%s],dst:[%s]", ID, "", "");
    return client_ ? client_->StartLocListen(ID) : -1;
}

int CCorvodll::StopLocListen(std::int16_t ID) {
    WriteControlLog(this, 8, "ID:%d,Corvo StopListen,src:[%s],dst:[%s]", ID, "", "");
    return client_ ? client_->StopLocListen(ID) : -1;
}

int CCorvodll::StartAgtListen(std::int16_t ID, const std::string& szSrcNumb, const std::string& szDstNumb) {
    WriteControlLog(this, 8, "ID:%d,Corvo StartListen,src:[%s],dst:[%s]", ID, szSrcNumb.c_str(),
                    szDstNumb.c_str());
    return client_ ? client_->StartLocListen(ID, Wire(szSrcNumb).c_str(), Wire(szDstNumb).c_str()) : -1;
}

int CCorvodll::StopAgtListen(std::int16_t ID, const std::string& szSrcNumb, const std::string& szDstNumb) {
    WriteControlLog(this, 8, "ID:%d,Corvo StopListen,src:[%s],dst:[%s]", ID, szSrcNumb.c_str(),
                    szDstNumb.c_str());
    return client_ ? client_->StopLocListen(ID, Wire(szSrcNumb).c_str(), Wire(szDstNumb).c_str()) : -1;
}

int CCorvodll::GetBoardCount() {
    WriteControlLog(this, 8, "Corvo GetBoardCount");
    return client_ ? client_->GetBoardCount() : -1;
}

int CCorvodll::GetBoardSN(std::int16_t nBrdID) {
    WriteControlLog(this, 8, "Corvo GetBoardSN");
    return client_ ? client_->GetBoardSN(nBrdID) : -1;
}

int CCorvodll::GetBoardAccreditID(std::int16_t nBrdID) {
    WriteControlLog(this, 8, "Corvo GetAccreditId");
    return client_ ? client_->GetBoardAccreditID(nBrdID) : -1;
}

int CCorvodll::StartRecord(std::int16_t ID, const std::string& szCaller, const std::string& szCalled,
                           std::int16_t nDir, const std::string& szFileName) {
    WriteControlLog(this, 8, "sid:%d,ID:%d,Corvo cmdStartRecord,file:%s,caller:%s,called:%s,dir:%d", 0, ID,
                    szFileName.c_str(), szCaller.c_str(), szCalled.c_str(), nDir);
    if (client_)
        client_->StartRecord(ID, Wire(szCaller).c_str(), Wire(szCalled).c_str(), nDir,
                             Wire(szFileName).c_str());
    return 0;
}

int CCorvodll::StopRecord(std::int16_t ID, const std::string&, const std::string&, std::int16_t,
                          const std::string&, std::int16_t, const std::string&, const std::string&,
                          const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string&) {
    WriteControlLog(this, 8, "sid:%d,ID:%d,Corvo cmdStopRecord", 0, ID);
    // The request carries only the sid and the line; the rest is the caller's bookkeeping.
    if (client_)
        client_->StopRecord(ID);
    return 0;
}

int CCorvodll::pmsSetCos(std::int16_t ID, std::int16_t nCos, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo ID:%d,SetCos:%d,Ext:%s", ID, nCos, szExt.c_str());
    return client_ ? client_->pmsSetCos(ID, nCos, Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsGetCos(std::int16_t ID, const std::string& szExt) {
    return client_ ? client_->pmsGetCos(ID, Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsSetPbxClock(const std::string& pszDateTime) {
    WriteControlLog(this, 8, "Corvo SetPbxClock:%s", pszDateTime.c_str());
    return client_ ? client_->pmsSetPbxClock(Wire(pszDateTime).c_str()) : -1;
}

int CCorvodll::pmsGetPbxClock() {
    WriteControlLog(this, 8, "Corvo GetPbxClock");
    return client_ ? client_->pmsGetPbxClock() : -1;
}

int CCorvodll::pmsSetReminder(std::int16_t ID, const std::string& pszDateTime, std::int16_t nMode,
                              const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo ID:%d,SetReminder:%s,Ext:%s", ID, pszDateTime.c_str(), szExt.c_str());
    return client_ ? client_->pmsSetReminder(ID, Wire(pszDateTime).c_str(), nMode, Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsGetReminder(std::int16_t ID, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo ID:%d,GetReminder,Ext:%s", ID, szExt.c_str());
    return client_ ? client_->pmsGetReminder(ID, Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsResetReminder(std::int16_t ID, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo ID:%d,ResetReminder,Ext:%s", ID, szExt.c_str());
    return client_ ? client_->pmsResetReminder(ID, Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsSetSmdrOn() {
    WriteControlLog(this, 8, "Corvo SetSmdrOn");
    return client_ ? client_->pmsSetSmdrOn() : -1;
}

int CCorvodll::pmsSetSmdrOff() {
    WriteControlLog(this, 8, "Corvo SetSmdrOff");
    return client_ ? client_->pmsSetSmdrOff() : -1;
}

int CCorvodll::pmsGetSmdr(std::int32_t dwAccountID) {
    WriteControlLog(this, 8, "Corvo GetSmdr,ACCID:%d", dwAccountID);
    return client_ ? client_->pmsGetSmdr(dwAccountID) : -1;
}

int CCorvodll::pmsRoomCheckIn(std::int16_t ID, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo RoomCheckIn,ID:%d,Ext:%s", ID, szExt.c_str());
    return client_ ? client_->pmsRoomCheckIn(ID, Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsRoomCheckOut(std::int16_t ID, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo RoomCheckOut,ID:%d,Ext:%s", ID, szExt.c_str());
    return client_ ? client_->pmsRoomCheckOut(ID, Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsRoomCleanUp(std::int16_t ID, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo RoomCleanUp,ID:%d,Ext:%s", ID, szExt.c_str());
    return client_ ? client_->pmsRoomCleanUp(ID, Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsSetExtNumber(std::int16_t ID, const std::string& pszExtNumber, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo SetExtNumber,ID:%d,Number:%s,Ext:%s", ID, pszExtNumber.c_str(),
                    szExt.c_str());
    return client_ ? client_->pmsSetExtNumber(ID, Wire(pszExtNumber).c_str(), Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsSetExtName(std::int16_t ID, const std::string& pszExtName, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo SetExtName,ID:%d,Name:%s,Ext:%s", ID, pszExtName.c_str(), szExt.c_str());
    return client_ ? client_->pmsSetExtName(ID, Wire(pszExtName).c_str(), Wire(szExt).c_str()) : -1;
}

int CCorvodll::pmsGetPbxInfo() {
    WriteControlLog(this, 8, "Corvo GetPbxInfo");
    return client_ ? client_->pmsGetPbxInfo() : -1;
}

int CCorvodll::pmsGetExtPmsInfo(std::int16_t ID, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo GetExtPmsInfo,ID:%d,Ext:%s", ID, szExt.c_str());
    return client_ ? client_->pmsGetExtPmsInfo(ID, Wire(szExt).c_str()) : -1;
}

int CCorvodll::GetAcdQueueCalls() {
    WriteControlLog(this, 8, "Corvo GetAcdQueueCalls");
    return client_ ? client_->GetAcdQueueCalls() : -1;
}

int CCorvodll::GetAcdLoginAgents() {
    WriteControlLog(this, 8, "Corvo GetAcdLoginAgents");
    return client_ ? client_->GetAcdLoginAgents() : -1;
}

int CCorvodll::AgentBarge(std::int16_t ID, std::int16_t dstID) {
    WriteControlLog(this, 8, "Corvo AgentBarge,ID:%d,dstID:%d", ID, dstID);
    return client_ ? client_->AgentBarge(ID, dstID) : -1;
}

int CCorvodll::AgentDisConn(std::int16_t ID, std::int16_t dstID) {
    WriteControlLog(this, 8, "Corvo AgentDisConn,ID:%d,dstID:%d", ID, dstID);
    return client_ ? client_->AgentDisConn(ID, dstID) : -1;
}

int CCorvodll::AgentConn(std::int16_t ID, std::int16_t dstID) {
    WriteControlLog(this, 8, "Corvo AgentConn,ID:%d,dstID:%d", ID, dstID);
    return client_ ? client_->AgentConn(ID, dstID) : -1;
}

int CCorvodll::AgentObserve(std::int16_t ID, std::int16_t dstID) {
    WriteControlLog(this, 8, "Corvo AgentObserve,ID:%d,dstID:%d", ID, dstID);
    return client_ ? client_->AgentObserve(ID, dstID) : -1;
}

int CCorvodll::AgentEmergencyCall(std::int16_t ID, std::int16_t dstID) {
    WriteControlLog(this, 8, "Corvo AgentEmergencyCall,ID:%d,dstID:%d", ID, dstID);
    return client_ ? client_->AgentEmergencyCall(ID, dstID) : -1;
}

int CCorvodll::AgentToIvrScore(std::int16_t ID, std::int16_t dstID) {
    WriteControlLog(this, 8, "Corvo AgentToIvrScore,ID:%d,dstID:%d", ID, dstID);
    return client_ ? client_->AgentToIvrScore(ID, dstID) : -1;
}

int CCorvodll::AgentToIvrPwdValid(std::int16_t ID, std::int16_t dstID) {
    WriteControlLog(this, 8, "Corvo AgentToIvrPwdValid,ID:%d,dstID:%d", ID, dstID);
    return client_ ? client_->AgentToIvrPwdValid(ID, dstID) : -1;
}

int CCorvodll::IvrCallInPreset(std::int16_t ID, const std::string& pszCaller, const std::string& pszCalled,
                               std::int16_t nFlowID) {
    WriteControlLog(this, 8, "Corvo IvrCallInPreset,ID:%d,caller:%s,called:%s,flowid:%d", ID,
                    pszCaller.c_str(), pszCalled.c_str(), nFlowID);
    return client_ ? client_->IvrCallInPreset(ID, Wire(pszCaller).c_str(), Wire(pszCalled).c_str(), nFlowID)
                   : -1;
}

int CCorvodll::IvrCallInCancel(std::int16_t ID, std::int16_t nFlowID) {
    WriteControlLog(this, 8, "Corvo IvrCallInCancel,ID:%d,flowid:%d", ID, nFlowID);
    return client_ ? client_->IvrCallInCancel(ID, nFlowID) : -1;
}

int CCorvodll::SetPbxIdleAgent(std::int16_t nGroupID, std::int16_t nAgentID, const std::string& szAgentNumb,
                               const std::string& szCallerID) {
    WriteControlLog(this, 8, "Corvo SetPbxIdleAgent,AgentID:%d,AgentNumb:%s,CallerID:%s", nAgentID,
                    szAgentNumb.c_str(), szCallerID.c_str());
    return client_ ? client_->SetPbxIdleAgent(nGroupID, nAgentID, Wire(szAgentNumb).c_str(),
                                              Wire(szCallerID).c_str())
                   : -1;
}

int CCorvodll::LoadConfigTab(std::int16_t nKindTab) {
    WriteControlLog(this, 8, "Corvo LoadConfigTab,nKindTab:%d", nKindTab);
    return client_ ? client_->LoadConfigTab(nKindTab) : -1;
}

int CCorvodll::LineDialEx(std::int16_t ID, const std::string& pszCalled, const std::string& pszCaller,
                          const std::string& pszOrgCaller) {
    WriteControlLog(this, 8, "Corvo LineDialEx,ID:%d,called:[%s],caller:[%s],orgcaller:[%s]", ID,
                    pszCalled.c_str(), pszCaller.c_str(), pszOrgCaller.c_str());
    return client_ ? client_->LineDialEx(ID, Wire(pszCalled).c_str(), Wire(pszCaller).c_str(),
                                         Wire(pszOrgCaller).c_str())
                   : -1;
}

int CCorvodll::LineCallPickup(std::int16_t ID, const std::string& szExt, std::int16_t dstID,
                              const std::string& szDstExt) {
    WriteControlLog(this, 8, "Corvo LineCallPickup,ID:%d,Ext:[%s],DstID:[%d],DstExt:[%s]", ID, szExt.c_str(),
                    dstID, szDstExt.c_str());
    return client_ ? client_->LineCallPickup(ID, Wire(szExt).c_str(), dstID, Wire(szDstExt).c_str()) : -1;
}

int CCorvodll::AgentToIvr(std::int16_t ID, std::int16_t dstID, std::int16_t nTransMode, std::int16_t nFlowID,
                          const std::string& pszMsg) {
    WriteControlLog(this, 8, "Corvo AgentToIVR,ID:%d,dstID:[%d],TransMode:[%d],FlowID:[%d],msg:[%s]", ID,
                    dstID, nTransMode, nFlowID, pszMsg.c_str());
    return client_ ? client_->AgentToIvr(ID, dstID, nTransMode, nFlowID, Wire(pszMsg).c_str()) : -1;
}

int CCorvodll::cmdSetPark(std::int16_t ID, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo LinePark,ID:%d,ext:[%s]", ID, szExt.c_str());
    return client_ ? client_->cmdSetPark(ID, Wire(szExt).c_str()) : -1;
}

int CCorvodll::cmdSetUnPark(std::int16_t ID, const std::string& szExt) {
    WriteControlLog(this, 8, "Corvo LineUnPark,ID:%d,ext:[%s]", ID, szExt.c_str());
    return client_ ? client_->cmdSetUnPark(ID, Wire(szExt).c_str()) : -1;
}

// ---- Commands this back-end does not implement: a notice, nothing sent ----

void CCorvodll::cmdIntoConference(std::int16_t ID) {
    WriteControlLog(this, 5, "Corvo ID:%d,cmdIntoConference not implement", ID);
}
void CCorvodll::cmdIVRPlayReq(std::int16_t, const std::string&) {}
void CCorvodll::cmdIVRRemoveLine(std::int16_t ID) {
    WriteControlLog(this, 5, "Corvo ID:%d,cmdIVRRemoveLine not implement", ID);
}
void CCorvodll::cmdIVRStopPlay(std::int16_t ID) {
    WriteControlLog(this, 5, "Corvo ID:%d,cmdIVRStopPlay not implement", ID);
}
void CCorvodll::cmdIVRCallDivert(std::int16_t ID, const std::string&) {
    WriteControlLog(this, 5, "Corvo ID:%d,cmdIVRCallDivert not implement", ID);
}
void CCorvodll::cmdSetSrvCls(std::int16_t, std::int16_t, std::int16_t) {
    WriteControlLog(this, 5, "Corvo cmdSetSrvCls not implement");
}
void CCorvodll::cmdSMSRequest(std::int16_t, std::int16_t, std::int16_t) {
    WriteControlLog(this, 5, "Corvo cmdSMSRequest not implement");
}
void CCorvodll::cmdSMSSendData(std::int16_t, std::int16_t, std::int16_t, const std::string&) {
    WriteControlLog(this, 5, "Corvo cmdSMSSendData not implement");
}
void CCorvodll::cmdSetMorningCall(std::int16_t, std::int16_t, std::int16_t, const std::string&) {
    WriteControlLog(this, 5, "Corvo cmdSetMorningCall not implement");
}
void CCorvodll::cmdGetMorningCall(std::int16_t, std::int16_t, std::int16_t) {
    WriteControlLog(this, 5, "Corvo cmdGetMorningCall not implement");
}
void CCorvodll::cmdCancelMorningCall(std::int16_t, std::int16_t, std::int16_t) {}
void CCorvodll::UDPStart() {
    WriteControlLog(this, 5, "Corvo UDPStart not implement.");
}
void CCorvodll::UDPStop() {
    WriteControlLog(this, 5, "Corvo UDPStop not implement.");
}
void CCorvodll::UDPSendData(std::int16_t ID, const std::string& strData) {
    // The second number is the length of the data that would have gone out.
    WriteControlLog(this, 5, "Corvo ID:%d,UDPSendData:[%d],SetUDPLocalPort not implement.", ID,
                    static_cast<int>(strData.size()));
}
void CCorvodll::cmdResetLSTrunk(std::int16_t ID, std::int16_t) {
    WriteControlLog(this, 5, "ID:%d,Corvo cmdResetLSTrunk not implement.", ID);
}
void CCorvodll::cmdGetSrvClsInfo(std::int16_t ID, std::int16_t) {
    WriteControlLog(this, 5, "ID:%d,Corvo cmdGetSrvClsInfo not implement.", ID);
}
void CCorvodll::cmdGetVersionInfo(std::int16_t ID) {
    WriteControlLog(this, 5, "ID:%d,Corvo cmdGetVersionInfo not implement.", ID);
}
void CCorvodll::cmdSetSeatOffRing(std::int16_t ID, std::int16_t, bool) {
    WriteControlLog(this, 5, "ID:%d,Corvo cmdSetSeatOffRing not implement.", ID);
}
void CCorvodll::cmdConnectControlPBX(std::int16_t, std::int16_t, std::int16_t, const std::string&,
                                     std::int16_t) {
    WriteControlLog(this, 5, "Corvo cmdConnectControlPBX not implement.");
}
void CCorvodll::cmdDisconnectControlPBX(std::int16_t, std::int16_t) {
    WriteControlLog(this, 5, "Corvo cmdDisconnectControlPBX not implement.");
}
void CCorvodll::cmdGetControlHostLink(std::int16_t, std::int16_t) {
    WriteControlLog(this, 5, "Corvo cmdGetControlHostLink not implement.");
}

}  // namespace telvane
