#include "link/CtiClient.h"

#include <cstring>

#include "link/CtiSession.h"

namespace q5::link {

CCtiClient::CCtiClient() : session_(std::make_unique<CCtiSession>(this)) {}

CCtiClient::~CCtiClient() {
    Stop();
    session_.reset();
}

void CCtiClient::SetAutoReconnect(uint8_t on) {
    if (session_)
        session_->SetAutoReconnect(on);
}
void CCtiClient::SetServerAddress(const char* address) {
    if (session_)
        session_->SetServerAddress(address);
}
void CCtiClient::SetServerPort(uint16_t port) {
    if (session_)
        session_->SetServerPort(port);
}
void CCtiClient::SetLoginType(uint8_t loginType) {
    if (session_)
        session_->SetLoginType(loginType);
}
void CCtiClient::SetUserName(const char* userName) {
    if (session_)
        session_->SetUserName(userName);
}
void CCtiClient::SetPassword(const char* password) {
    if (session_)
        session_->SetPassword(password);
}
bool CCtiClient::SetCodePage(const char* name) {
    CodePage page;
    if (name == nullptr || !ParseCodePage(name, &page))
        return false;
    if (session_)
        session_->SetCodePage(page);
    return true;
}
void CCtiClient::SetTimings(const LinkTimings& timings) {
    if (session_)
        session_->SetTimings(timings);
}

int CCtiClient::Start(DeliveryCallback callback, void* user) {
    if (started_)
        return 1;
    callback_ = callback;
    user_ = user;
    if (!session_ || !session_->Start())
        return -1;
    codec_ = session_->Codec();
    started_ = true;
    return 0;
}

void CCtiClient::Stop() {
    if (session_)
        session_->Stop();
    codec_ = nullptr;
    started_ = false;
}

int CCtiClient::Pull(uint8_t* record) {
    if (!started_ || codec_ == nullptr || record == nullptr)
        return -1;
    return -2;  // nothing is ever queued: every record goes to the delivery callback
}

void CCtiClient::Deliver(const uint8_t* record) {
    DeliveryCallback callback = callback_;
    if (callback != nullptr)
        callback(record, user_);
}

const char* CCtiClient::LoginFailReasonName(int reason) {
    static const char* const kNames[] = {"LFR_LOGINED",          "NOUSER",
                                         "INVALID PASSWORD",     "LINE OUT OF SERVICE",
                                         "LFR_UNINIT_LINESINFO", "OTHER REASON"};
    return reason >= 1 && reason <= 6 ? kNames[reason - 1] : "UNKNOWN REASON";
}

int CCtiClient::Command(ResultKind kind, Request request, std::initializer_list<FieldArg> args) {
    if (codec_ == nullptr)
        return kind == ResultKind::AlwaysZero ? 0 : -1;
    const int sent = codec_->SendRequest(RequestRow(request), args);
    return kind == ResultKind::SendResult ? sent : 0;
}

using R = Request;

void CCtiClient::cmdQueryUserInfo(int16_t id) {
    Command(ResultKind::Handed, R::QueryUserInfo, {id});
}
int CCtiClient::cmdCallDivert(int16_t id) {
    return Command(ResultKind::Handed, R::CallDivert, {id});
}
int CCtiClient::cmdCallCancel(int16_t id) {
    return Command(ResultKind::Handed, R::CallCancel, {id});
}
void CCtiClient::cmdGetTisStatus(int16_t id) {
    Command(ResultKind::Handed, R::GetTisStatus, {id});
}
int CCtiClient::cmdCallHold(int16_t id) {
    return Command(ResultKind::Handed, R::CallHold, {id});
}
int CCtiClient::cmdDial(int16_t id, const char* phone) {
    if (phone == nullptr)
        return -1;
    return Command(ResultKind::Handed, R::Dial, {id, phone});
}
int CCtiClient::cmdOffHook(int16_t id) {
    return Command(ResultKind::Handed, R::OffHook, {id});
}
int CCtiClient::cmdOnHook(int16_t id) {
    return Command(ResultKind::Handed, R::OnHook, {id});
}
void CCtiClient::cmdGetOtherIDTisStatu(int16_t id, int16_t userType, int16_t dstId) {
    Command(ResultKind::Handed, R::GetOtherIdTisStatu, {id, userType, dstId});
}
int CCtiClient::cmdSetNoDisturb(int16_t id, bool setFlag, const char* ext) {
    return Command(ResultKind::Handed, R::SetNoDisturb, {id, setFlag ? 1 : 0, ext});
}
int CCtiClient::cmdCallDivertEx(int16_t id, const char* phone) {
    if (phone == nullptr)
        return -1;
    return Command(ResultKind::Handed, R::CallDivertEx, {id, phone});
}
int CCtiClient::cmdCompleteDivert(int16_t id) {
    return Command(ResultKind::Handed, R::CompleteDivert, {id});
}
int CCtiClient::cmdCallUnHold(int16_t id) {
    return Command(ResultKind::Handed, R::CallUnHold, {id});
}
int CCtiClient::cmdCancelDivert(int16_t id) {
    return Command(ResultKind::Handed, R::CancelDivert, {id});
}
int CCtiClient::GetLineVoltage(int16_t id) {
    return Command(ResultKind::AlwaysZero, R::GetLineVoltage, {id});
}
int CCtiClient::StartRemoteListen(int16_t id, const char* remoteIp, int16_t remotePort) {
    return Command(ResultKind::AlwaysZero, R::StartRemoteListen, {id, remoteIp, remotePort});
}
int CCtiClient::StopRemoteListen(int16_t id, const char* remoteIp, int16_t remotePort) {
    return Command(ResultKind::AlwaysZero, R::StopRemoteListen, {id, remoteIp, remotePort});
}
int CCtiClient::StartSendSms(int32_t sid, const char* caller, const char* called, const char* content) {
    return Command(ResultKind::AlwaysZero, R::StartSendSms, {sid, caller, called, content});
}
int CCtiClient::RecPlayFile(const char* fileName, int16_t format) {
    return Command(ResultKind::Handed, R::PlayFile, {fileName, format});
}
int CCtiClient::RecPlayPause() {
    return Command(ResultKind::Handed, R::PlayPause, {});
}
int CCtiClient::RecPlayRestart() {
    return Command(ResultKind::Handed, R::PlayRestart, {});
}
int CCtiClient::RecPlayStop() {
    return Command(ResultKind::Handed, R::PlayStop, {});
}
int CCtiClient::StartLocListen(int16_t id, const char* src, const char* dst) {
    return Command(ResultKind::Handed, R::StartListen, {id, src, dst});
}
int CCtiClient::StopLocListen(int16_t id, const char* src, const char* dst) {
    return Command(ResultKind::Handed, R::StopListen, {id, src, dst});
}
int CCtiClient::GetBoardCount() {
    return Command(ResultKind::Handed, R::GetBoardCount, {});
}
int CCtiClient::GetBoardSN(int16_t boardId) {
    return Command(ResultKind::Handed, R::GetBoardSn, {boardId});
}
int CCtiClient::GetBoardAccreditID(int16_t boardId) {
    return Command(ResultKind::Handed, R::GetAccreditId, {boardId});
}
int CCtiClient::StartRecord(int16_t id, const char* caller, const char* called, int16_t dir,
                            const char* fileName, int32_t sid) {
    return Command(ResultKind::AlwaysZero, R::StartRecord, {sid, id, fileName, caller, called, dir});
}
int CCtiClient::StopRecord(int16_t id, int32_t sid) {
    return Command(ResultKind::AlwaysZero, R::StopRecord, {sid, id});
}
int CCtiClient::pmsSetCos(int16_t id, int16_t cos, const char* ext) {
    return Command(ResultKind::Handed, R::DevSetCos, {id, cos, ext});
}
int CCtiClient::pmsGetCos(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::DevGetCos, {id, ext});
}
int CCtiClient::pmsSetPbxClock(const char* dateTime) {
    if (dateTime == nullptr)
        return -1;
    return Command(ResultKind::Handed, R::DevSetPbxClock, {dateTime});
}
int CCtiClient::pmsGetPbxClock() {
    return Command(ResultKind::Handed, R::DevGetPbxClock, {});
}
int CCtiClient::pmsSetReminder(int16_t id, const char* dateTime, int16_t mode, const char* ext) {
    return Command(ResultKind::Handed, R::DevSetReminder, {id, ext, dateTime, mode});
}
int CCtiClient::pmsGetReminder(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::DevGetReminder, {id, ext});
}
int CCtiClient::pmsResetReminder(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::DevResetReminder, {id, ext});
}
int CCtiClient::pmsSetSmdrOn() {
    return Command(ResultKind::Handed, R::DevSetSmdrOn, {});
}
int CCtiClient::pmsSetSmdrOff() {
    return Command(ResultKind::Handed, R::DevSetSmdrOff, {});
}
int CCtiClient::pmsGetSmdr(int32_t accountId) {
    return Command(ResultKind::Handed, R::DevGetSmdr, {accountId});
}
int CCtiClient::pmsRoomCheckIn(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::DevRoomCheckIn, {id, ext});
}
int CCtiClient::pmsRoomCheckOut(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::DevRoomCheckOut, {id, ext});
}
int CCtiClient::pmsRoomCleanUp(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::DevRoomCleanUp, {id, ext});
}
int CCtiClient::pmsSetExtNumber(int16_t id, const char* extNumber, const char* ext) {
    return Command(ResultKind::Handed, R::DevSetExtNumber, {id, extNumber, ext});
}
int CCtiClient::pmsSetExtName(int16_t id, const char* extName, const char* ext) {
    return Command(ResultKind::Handed, R::DevSetExtName, {id, extName, ext});
}
int CCtiClient::pmsGetPbxInfo() {
    return Command(ResultKind::Handed, R::DevGetPbxInfo, {});
}
int CCtiClient::pmsGetExtPmsInfo(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::DevGetExtPmsInfo, {id, ext});
}
int CCtiClient::GetAcdQueueCalls() {
    return Command(ResultKind::SendResult, R::AcdQueueCalls, {});
}
int CCtiClient::GetAcdLoginAgents() {
    return Command(ResultKind::SendResult, R::AcdLoginAgents, {});
}
int CCtiClient::AgentBarge(int16_t id, int16_t dstId) {
    return Command(ResultKind::SendResult, R::AgentBarge, {id, dstId});
}
int CCtiClient::AgentDisConn(int16_t id, int16_t dstId) {
    return Command(ResultKind::SendResult, R::AgentDisConn, {id, dstId});
}
int CCtiClient::AgentConn(int16_t id, int16_t dstId) {
    return Command(ResultKind::SendResult, R::AgentConn, {id, dstId});
}
int CCtiClient::AgentObserve(int16_t id, int16_t dstId) {
    return Command(ResultKind::SendResult, R::AgentObserve, {id, dstId});
}
int CCtiClient::AgentEmergencyCall(int16_t id, int16_t dstId) {
    return Command(ResultKind::SendResult, R::AgentEmergencyCall, {id, dstId});
}
int CCtiClient::AgentToIvrScore(int16_t id, int16_t dstId) {
    return Command(ResultKind::SendResult, R::AgentToIvrScore, {id, dstId});
}
int CCtiClient::AgentToIvrPwdValid(int16_t id, int16_t dstId) {
    return Command(ResultKind::SendResult, R::AgentToIvrPwdValid, {id, dstId});
}
int CCtiClient::IvrCallInPreset(int16_t id, const char* caller, const char* called, int16_t flowId) {
    return Command(ResultKind::SendResult, R::IvrCallInPreset, {id, caller, called, flowId});
}
int CCtiClient::IvrCallInCancel(int16_t id, int16_t flowId) {
    return Command(ResultKind::SendResult, R::IvrCallInCancel, {id, flowId});
}
int CCtiClient::SetPbxIdleAgent(int16_t groupId, int16_t agentId, const char* agentNumb,
                                const char* callerId) {
    return Command(ResultKind::SendResult, R::SetPbxIdleAgent, {callerId, groupId, agentId, agentNumb});
}
int CCtiClient::LoadConfigTab(int16_t kindTab) {
    return Command(ResultKind::SendResult, R::LoadConfigTab, {kindTab});
}
int CCtiClient::LineDialEx(int16_t id, const char* called, const char* caller, const char* orgCaller) {
    return Command(ResultKind::SendResult, R::LineDialEx, {id, called, caller, orgCaller});
}
int CCtiClient::LineCallPickup(int16_t id, const char* ext, int16_t dstId, const char* dstExt) {
    return Command(ResultKind::SendResult, R::LineCallPickup, {id, ext, dstId, dstExt});
}
int CCtiClient::AgentToIvr(int16_t id, int16_t dstId, int16_t transMode, int16_t flowId,
                           const char* message) {
    return Command(ResultKind::SendResult, R::AgentToIvr, {id, dstId, transMode, flowId, message});
}
int CCtiClient::cmdSetPark(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::LinePark, {id, 1, ext});
}
int CCtiClient::cmdSetUnPark(int16_t id, const char* ext) {
    return Command(ResultKind::Handed, R::LinePark, {id, 0, ext});
}

}  // namespace q5::link
