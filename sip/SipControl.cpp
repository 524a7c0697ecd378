#include "sip/SipControl.h"

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/platform/WinsockErrors.h"
#include "contract/CallState.h"
#include "contract/HostedInterface.h"
#include "sip/AgentFolder.h"
#include "sip/SipAccount.h"
#include "sip/SipTls.h"
#include "sip/SipTypes.h"

namespace q5sip {

namespace {

// The bridge's line of the agent's extension.
constexpr std::int16_t kLine = 1;

const hostedapi::HostedIdentity kIdentity{kClsid, kDispatchIid, kEventsIid, &SipDispatch, &SipTypeLibrary};

// Events raised to the bridge.
constexpr com::DISPID kLoginOk = hostedapi::HostedEventId("loginOK");
constexpr com::DISPID kLoginErr = hostedapi::HostedEventId("loginErr");
constexpr com::DISPID kIdle = hostedapi::HostedEventId("idle");
constexpr com::DISPID kCalledRing = hostedapi::HostedEventId("calledRing");
constexpr com::DISPID kBackRing = hostedapi::HostedEventId("backRing");
constexpr com::DISPID kDialEvent = hostedapi::HostedEventId("dial");
constexpr com::DISPID kHurryHangUp = hostedapi::HostedEventId("hurryHangUp");
constexpr com::DISPID kLineError = hostedapi::HostedEventId("lineError");
constexpr com::DISPID kConnected = hostedapi::HostedEventId("connected");
constexpr com::DISPID kSockError = hostedapi::HostedEventId("sockError");
constexpr com::DISPID kCallDivertUpdate = hostedapi::HostedEventId("CallDivertUpdate");
constexpr com::DISPID kHoldDataUpdate = hostedapi::HostedEventId("HoldDataUpdate");
constexpr com::DISPID kNoDisturbCtrl = hostedapi::HostedEventId("NoDisturbCtrl");
constexpr com::DISPID kVersionInfo = hostedapi::HostedEventId("versionInfoArrival");
constexpr com::DISPID kCommandErr = hostedapi::HostedEventId("rcommandErr");

// status of CallDivertUpdate after a transfer, as the CTI server gives it.
constexpr std::int16_t kTransferred = telvane::kDivertDone;
constexpr std::int16_t kTransferFailed = telvane::kDivertBack;

// Socket error numbers of the CTI link, reused so the desktop shows the same texts.
constexpr std::int32_t kConnectionLost = 10054;
// The registrar's certificate is not trusted: Schannel's SEC_E_UNTRUSTED_ROOT, as a Windows client
// of the CTI link would have reported a refused certificate.
constexpr std::int32_t kCertificateRefused = static_cast<std::int32_t>(0x80090325);
// What q5's web client says of a certificate it refuses; the reason follows it.
constexpr const char* kCertificateRefusedText = "服务器证书不被信任！请检查服务器地址和证书";

// loginErr's code of a refused password, as the CTI server's reason "INVALID PASSWORD".
constexpr const char* kInvalidPasswordCode = "3";

// baresip says a call is up within a moment of its answer; when it has not after this, the answer
// failed (an audio device it could not open: it then neither answers nor says so).
constexpr std::chrono::seconds kAnswerCheck{3};
// How often the agent's choice of sound devices is looked at.
constexpr std::chrono::seconds kAudioChoiceCheck{2};
// rcommandErr's opId for cmdOffHook.
constexpr std::int16_t kOffHookOp = 0x23;

// Like the CTI link: a registrar that does not answer is tried again every 5 s, and only the
// first failure and every tenth after it are reported.
constexpr std::chrono::seconds kRegisterRetry{5};
constexpr int kFailuresPerReport = 10;

// A registrar's refusal as the CTI server's login failure reason it comes closest to. Other
// refusals are "OTHER REASON"; time-outs and server errors are no refusal: the link is down.
struct RefusalRow {
    int sipStatus;
    const char* reasonCode;
    const char* reasonName;
};
constexpr RefusalRow kRefusals[] = {
    {401, "3", "INVALID PASSWORD"},
    {407, "3", "INVALID PASSWORD"},
    {404, "2", "NOUSER"},
};
constexpr RefusalRow kOtherRefusal{0, "6", "OTHER REASON"};

// What the bridge calls. Every member not listed has no SIP meaning: it succeeds and does
// nothing, as the bridge expects from a back-end that does not implement it.
struct CallRow {
    com::DISPID id;
    void (SipControl::*handle)(const com::Invocation&);
};
constexpr CallRow kCalls[] = {
    {hostedapi::HostedMethodId("login"), &SipControl::Login},
    {hostedapi::HostedMethodId("logout"), &SipControl::Logout},
    {hostedapi::HostedMethodId("cmdDial"), &SipControl::Dial},
    {hostedapi::HostedMethodId("cmdOffHook"), &SipControl::OffHook},
    {hostedapi::HostedMethodId("cmdOnHook"), &SipControl::OnHook},
    {hostedapi::HostedMethodId("cmdCallHold"), &SipControl::Hold},
    {hostedapi::HostedMethodId("cmdSetNoDisturb"), &SipControl::SetNoDisturb},
    {hostedapi::HostedMethodId("cmdGetVersionInfo"), &SipControl::VersionInfo},
};

// What baresip reports. Events not listed (SDP, RTCP, progress ...) raise nothing.
struct EventRow {
    const char* type;
    void (SipControl::*handle)(const QJsonObject&);
};
constexpr EventRow kEventRows[] = {
    {"REGISTER_OK", &SipControl::OnRegistered},         {"REGISTER_FAIL", &SipControl::OnRegisterFailed},
    {"CALL_INCOMING", &SipControl::OnIncoming},         {"CALL_RINGING", &SipControl::OnRinging},
    {"CALL_ESTABLISHED", &SipControl::OnEstablished},   {"CALL_CLOSED", &SipControl::OnClosed},
    {"TRANSFER_FAILED", &SipControl::OnTransferFailed},
};

std::vector<com::Variant> TransferState(std::int16_t status, const std::string& target) {
    const std::int16_t zero = 0;
    return {kLine, zero, status, zero, zero, target, std::string()};
}

std::string Text(const QJsonObject& event, const char* key) {
    return event.value(key).toString().toStdString();
}

// "401 Unauthorized" -> 401; 0 when the text starts with no status code.
int SipStatusOf(const std::string& text) {
    if (text.size() < 3 ||
        !std::all_of(text.begin(), text.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(text.substr(0, 3));
}

struct SocketError {
    std::int32_t code;
    std::string text;
};
// A REGISTER that failed with no refusal. A registrar that answered it could not serve (408, 5xx):
// it is as good as unreachable. Without an answer baresip gives the system's text of the error
// ("Connection refused"): the CTI link's number and text for that error where it has one, else
// the text itself.
SocketError RegisterFailure(const std::string& reason, int sipStatus) {
    if (sipStatus != 0)
        return {q5::base::WSAETIMEDOUT, "Connection timed out."};
    for (int error = 1; error < 134; ++error) {
        if (reason != std::strerror(error))
            continue;
        const int code = q5::base::WsaErrorFromErrno(error);
        char text[1024];
        if (code > 0 && q5::base::GetErrorText(code, text))
            return {code, text};
        return {code, reason};
    }
    return {0, reason.empty() ? std::string("the registration failed; baresip gave no reason") : reason};
}

// What the desktop's caption says of a phone that cannot start: baresip's reason as it is, for the
// administrator.
std::string StartFailureText(const std::string& why, bool retrying) {
    return "SIP电话无法启动：" + why + (retrying ? "" : "（不再重试，重新登录时再试）");
}

// `file` beside the module that holds this code: in libq5sip.so's folder.
std::string BesideThisModule(const char* file) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&BesideThisModule), &info) == 0 || !info.dli_fname)
        return file;
    return (std::filesystem::path(info.dli_fname).parent_path() / file).string();
}

std::string ControlModulePath() {
    return BesideThisModule("q5ctrl.so");
}

// A final answer of the registrar that refuses the account, or none when it did not answer.
std::optional<RefusalRow> RefusalOf(int status) {
    auto row = std::find_if(std::begin(kRefusals), std::end(kRefusals),
                            [status](const RefusalRow& r) { return r.sipStatus == status; });
    if (row != std::end(kRefusals))
        return *row;
    const bool refused = (status >= 400 && status < 500 && status != 408) || status >= 600;
    return refused ? std::optional(kOtherRefusal) : std::nullopt;
}

}  // namespace

std::string NumberOfUri(const std::string& uri) {
    std::string rest = uri.rfind("sip:", 0) == 0 ? uri.substr(4) : uri;
    const size_t at = rest.find('@');
    return at == std::string::npos ? rest : rest.substr(0, at);
}

std::string AudioTroubleIn(const std::string& log) {
    std::istringstream lines(log);
    std::string opened, failed;
    for (std::string line; std::getline(lines, line);) {
        // Colour escapes (ESC [ ... m) out.
        for (size_t escape; (escape = line.find('\x1b')) != std::string::npos;) {
            const size_t end = line.find('m', escape);
            line.erase(escape, end == std::string::npos ? std::string::npos : end - escape + 1);
        }
        // The device's own words first ("could not open ... (No such file or directory)").
        if (line.find("could not open") != std::string::npos)
            opened = line;
        else if (line.find("audio:") == 0 && line.find("failed") != std::string::npos)
            failed = line;
    }
    return opened.empty() ? failed : opened;
}

SipControl::SipControl(com::ModuleCounter* module)
    : HostedControl(module, kIdentity), mailbox_(std::make_shared<Mailbox>()) {}

SipControl::~SipControl() {
    EndAgent();
}

com::HRESULT SipControl::Invoke(com::DISPID id, std::uint16_t flags, std::span<const com::Variant> args,
                                com::Variant* result) {
    return com::InvokeChecked(SipDispatch(), id, flags, args, result,
                              [this](const com::Invocation& call) { return Handle(call); });
}

com::HRESULT SipControl::Handle(const com::Invocation& call) {
    const com::DISPID id = call.member.id;
    if (call.member.kind == com::MemberKind::Property) {
        StoreProperty(call);
        return com::S_OK;
    }
    auto row =
        std::find_if(std::begin(kCalls), std::end(kCalls), [id](const CallRow& r) { return r.id == id; });
    if (row != std::end(kCalls))
        (this->*row->handle)(call);
    return com::S_OK;
}

// ---- Calls from the bridge ----

void SipControl::Login(const com::Invocation& call) {
    // A login over one still wanted (its registrar away, say) replaces its account.
    if (agent_ && loginWanted_)
        agent_->Send("uadel", AccountAor());
    registerRetry_ = {};
    probe_.reset();
    // q5 signs in as "extension,account", as the CTI login wants it: the extension is the account.
    const std::string user = call.Bstr(0);
    userName_ = user.substr(0, user.find(','));
    // Kept while the login is wanted: a new baresip, or a registrar back, needs it again.
    password_ = call.Bstr(1);
    loginWanted_ = true;
    registered_ = false;
    registerFailures_ = 0;
    // A phone that could not be started is tried again for a new login; why it could not is
    // said at once.
    if (agent_ && std::exchange(agentGaveUp_, false))
        agent_->Restart();
    if (!startFailure_.empty())
        Raise(kLoginErr, {kLine, std::string("0"), StartFailureText(startFailure_, true)});
    auto refuse = [this](const char* code, const std::string& why) {
        loginWanted_ = false;
        password_.clear();
        Raise(kLoginErr, {kLine, std::string(code), why});
    };
    if (!settings_.problems.empty())
        return refuse("0", settings_.problems.front());
    // Anything else would change the account line baresip parses.
    if (!IsSafeSipToken(userName_))
        return refuse("0", "user name has characters SIP cannot carry");
    if (!password_.empty() && !IsSafeParamValue(password_))
        return refuse(kInvalidPasswordCode, "PASSWORD HAS CHARACTERS SIP CANNOT CARRY");
    if (!SendAccount() && !agent_)
        Raise(kSockError, {kLine, kConnectionLost, std::string("SIP agent not running")});
}

void SipControl::Logout(const com::Invocation& /*call*/) {
    if (agent_ && loginWanted_)
        agent_->Send("uadel", AccountAor());
    registerRetry_ = {};
    probe_.reset();
    loginWanted_ = false;
    registered_ = false;
    password_.clear();
}

// Dialling during an answered call is the desktop's blind transfer (dial the target, then hang
// up): a REFER sends the far end to the target.
void SipControl::Dial(const com::Invocation& call) {
    const std::string phone = call.Bstr(1);
    if (call_ && call_->established) {
        Transfer(phone);
        return;
    }
    if (call_)
        return;  // one call at a time: the ringing or dialled one stays as it is
    if (!agent_ || !IsSafeSipToken(phone) || DialDomain().empty()) {
        Raise(kIdle, LineState(Call{}));
        return;
    }
    DialOut(phone, "", false);
}

void SipControl::DialOut(const std::string& phone, const std::string& name, bool recall) {
    call_ = Call{"", phone, name, false};
    call_->serial = ++callSerial_;
    call_->recall = recall;
    agent_->Send("dial", PhoneUri(phone));
    Raise(kDialEvent, LineState(*call_));
    callTimer_ = After(std::chrono::seconds(settings_.noAnswerSeconds),
                       [serial = call_->serial](SipControl* self) { self->GiveUpUnanswered(serial); });
}

void SipControl::Transfer(const std::string& target) {
    if (!agent_ || !IsSafeSipToken(target) || DialDomain().empty() ||
        !agent_->Send("transfer", PhoneUri(target)))
        return;
    call_->transferTo = target;
    transferOnHookDue_ = true;
    Raise(kCallDivertUpdate, TransferState(kTransferred, target));
}

// The REFER was refused, or the target was busy or did not answer. baresip ends the customer's
// call with it and reports no close: the customer is called back, so the agent has them again.
void SipControl::OnTransferFailed(const QJsonObject& event) {
    if (!call_ || call_->transferTo.empty() || Text(event, "id") != call_->id)
        return;
    const Call failed = *call_;
    call_.reset();
    callTimer_ = {};
    Raise(kCallDivertUpdate, TransferState(kTransferFailed, failed.transferTo));
    if (IsSafeSipToken(failed.number))
        DialOut(failed.number, failed.name, true);
    else if (!failed.transferHungUp)
        Raise(kIdle, LineState(failed));
}

void SipControl::GiveUpTransfer(std::uint64_t serial) {
    if (agent_ && call_ && call_->serial == serial && call_->transferHungUp)
        agent_->Send("hangup");
}

// Nobody answered our call in time: it ends as a failed call.
void SipControl::GiveUpUnanswered(std::uint64_t serial) {
    if (agent_ && call_ && call_->serial == serial && !call_->inbound && !call_->established)
        agent_->Send("hangup");
}

std::string SipControl::DialDomain() const {
    return settings_.domain.empty() ? settings_.registrar : settings_.domain;
}

std::string SipControl::PhoneUri(const std::string& phone) const {
    return "sip:" + phone + "@" + DialDomain();
}

void SipControl::OffHook(const com::Invocation& /*call*/) {
    if (!agent_ || !call_ || !call_->inbound || call_->established || !agent_->Send("accept"))
        return;
    answerCheck_ =
        After(kAnswerCheck, [serial = call_->serial](SipControl* self) { self->AnswerFailed(serial); });
}

// baresip neither answered nor said why: its log has it. The caller is not left ringing at a phone
// that cannot talk (baresip 1.0.0 cannot take another device for a call already offered), and the
// agent is told which device and which key.
void SipControl::AnswerFailed(std::uint64_t serial) {
    if (!agent_ || !call_ || call_->serial != serial || call_->established)
        return;
    std::ifstream in(AgentLogPath(AgentConfig()));
    std::stringstream log;
    log << in.rdbuf();
    const std::string trouble = AudioTroubleIn(log.str());
    const bool source =
        trouble.find("ausrc") != std::string::npos || trouble.find("source") != std::string::npos;
    const std::string key = source ? (settings_.audioSource.empty() ? "AudioDevice" : "AudioSource")
                                   : (settings_.audioPlayer.empty() ? "AudioDevice" : "AudioPlayer");
    const std::string device = source ? settings_.Source() : settings_.Player();
    const std::int16_t zero = 0;
    Raise(kCommandErr, {kLine, zero, kOffHookOp, key,
                        device + ": " + (trouble.empty() ? std::string("the call did not start") : trouble)});
    call_->endedByAgent = true;
    agent_->Send("hangup");
}

void SipControl::OnHook(const com::Invocation& /*call*/) {
    if (std::exchange(transferOnHookDue_, false) && call_) {
        // The transfer's own on-hook. Before its outcome is known the customer's call stays up (it
        // ends with the outcome, which we must see); the agent is free meanwhile. After a failure
        // it would hang up the call back to the customer.
        if (!call_->transferTo.empty()) {
            call_->transferHungUp = true;
            Raise(kIdle, LineState(*call_));
            callTimer_ = After(std::chrono::seconds(settings_.noAnswerSeconds),
                               [serial = call_->serial](SipControl* self) { self->GiveUpTransfer(serial); });
            return;
        }
        if (call_->recall)
            return;
    }
    if (agent_ && call_) {
        call_->endedByAgent = true;
        agent_->Send("hangup");  // CALL_CLOSED raises idle
        return;
    }
    Raise(kIdle, LineState(Call{}));
}

// One method toggles hold, as the bridge calls it for hold and for retrieve.
void SipControl::Hold(const com::Invocation& /*call*/) {
    if (!agent_ || !call_ || !call_->established || !agent_->Send(call_->held ? "resume" : "hold"))
        return;
    call_->held = !call_->held;
    const std::int16_t zero = 0;
    Raise(kHoldDataUpdate, {kLine, zero, call_->held ? telvane::kHoldHeld : telvane::kHoldRetrieved, zero,
                            zero, call_->number, call_->name});
}

void SipControl::SetNoDisturb(const com::Invocation& call) {
    noDisturb_ = call.Bool(1);
    Raise(kNoDisturbCtrl, {call.I2(0), std::int16_t{0}, std::int16_t(noDisturb_ ? 1 : 0)});
}

void SipControl::VersionInfo(const com::Invocation& call) {
    Raise(kVersionInfo, {call.I2(0), std::string("q5sip 1.0 (baresip)")});
}

// ---- Events of the agent ----

void SipControl::OnRegistered(const QJsonObject& event) {
    if (!loginWanted_ || registered_ || !IsOurAccount(event))
        return;
    registered_ = true;
    registerFailures_ = 0;
    registerRetry_ = {};
    StartProbe();
    Raise(kLoginOk, {kLine});
    SayLostCalls();
}

void SipControl::StartProbe() {
    if (settings_.keepAliveSeconds <= 0)
        return;
    RegistrarProbe::Target target{
        settings_.outboundProxy.empty() ? settings_.registrar : settings_.outboundProxy, settings_.transport,
        AccountAor(), settings_.caFile};
    probe_ =
        std::make_unique<RegistrarProbe>(std::move(target), std::chrono::seconds(settings_.keepAliveSeconds),
                                         [this] { Post([](SipControl* self) { self->OnRegistrarLost(); }); });
}

// Reported as a registrar that does not answer a registration, and registered again the same way.
void SipControl::OnRegistrarLost() {
    if (!agent_ || !loginWanted_ || !registered_)
        return;
    registered_ = false;
    LinkDown(q5::base::WSAETIMEDOUT, "Connection timed out.");
}

void SipControl::LinkDown(std::int32_t number, const std::string& description) {
    probe_.reset();
    if (registerFailures_++ % kFailuresPerReport == 0)
        Raise(kSockError, {kLine, number, description});
    registerRetry_ = After(kRegisterRetry, [](SipControl* self) { self->RetryRegister(); });
}

std::string SipControl::RefusalsPath() const {
    return settings_.stateFolder + "/tls-refusals";
}

std::string SipControl::TakeCertificateRefusal() {
    if (settings_.transport != "tls")
        return {};
    const std::string path = RefusalsPath();
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    const size_t tab = last.find('\t');
    return tab == std::string::npos ? last : last.substr(tab + 1);
}

void SipControl::OnRegisterFailed(const QJsonObject& event) {
    if (!loginWanted_ || !IsOurAccount(event))
        return;
    const std::string reason = Text(event, "param");
    const int sipStatus = SipStatusOf(reason);
    registered_ = false;
    // The registrar answered and refused: a login error, not tried again.
    if (const auto refusal = RefusalOf(sipStatus)) {
        loginWanted_ = false;
        password_.clear();
        probe_.reset();
        agent_->Send("uadel", AccountAor());
        Raise(kLoginErr, {kLine, std::string(refusal->reasonCode), std::string(refusal->reasonName)});
        SayLostCalls();
        return;
    }
    // No answer: the link is down until a later attempt registers (then loginOK, the reconnect).
    // A certificate refused is the same (it may be renewed), told as the web client tells it.
    const std::string certificate = TakeCertificateRefusal();
    const SocketError error = certificate.empty()
                                  ? RegisterFailure(reason, sipStatus)
                                  : SocketError{kCertificateRefused, std::string(kCertificateRefusedText) +
                                                                         " (" + certificate + ")"};
    LinkDown(error.code, error.text);
    SayLostCalls();
}

void SipControl::RetryRegister() {
    if (!agent_ || !loginWanted_ || registered_)
        return;
    agent_->Send("uadel", AccountAor());
    SendAccount();
}

// An account deleted a moment ago may still report.
bool SipControl::IsOurAccount(const QJsonObject& event) const {
    return NumberOfUri(Text(event, "accountaor")) == userName_;
}

std::string SipControl::AccountAor() const {
    return q5sip::AccountAor(settings_, userName_);
}

void SipControl::OnIncoming(const QJsonObject& event) {
    if (noDisturb_ || call_) {
        // Hanging up a call not yet answered answers 486 Busy Here.
        agent_->Send("hangup");
        return;
    }
    call_ =
        Call{Text(event, "id"), NumberOfUri(Text(event, "peeruri")), Text(event, "peerdisplayname"), true};
    call_->serial = ++callSerial_;
    Raise(kCalledRing, LineState(*call_));
    if (settings_.autoAnswerSeconds > 0)
        callTimer_ = After(std::chrono::seconds(settings_.autoAnswerSeconds),
                           [id = call_->id](SipControl* self) { self->AutoAnswer(id); });
}

std::jthread SipControl::After(std::chrono::seconds wait, std::function<void(SipControl*)> task) {
    return std::jthread([this, wait, task = std::move(task)](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, stop, wait, [] { return false; });
        if (!stop.stop_requested())
            Post(task);
    });
}

void SipControl::AutoAnswer(const std::string& id) {
    if (agent_ && call_ && call_->inbound && call_->id == id)
        agent_->Send("accept");
}

void SipControl::OnRinging(const QJsonObject& event) {
    if (!call_ || call_->inbound)
        return;
    call_->id = Text(event, "id");
    Raise(kBackRing, LineState(*call_));
}

void SipControl::OnEstablished(const QJsonObject& event) {
    if (!call_)
        return;
    call_->id = Text(event, "id");
    call_->established = true;
    callTimer_ = {};
    answerCheck_ = {};
    const std::int16_t zero = 0;
    // An inbound call had its screen pop when it rang.
    const std::int16_t ioFlag = call_->inbound ? telvane::kIoFlagInbound : telvane::kIoFlagOutboundAnswered;
    Raise(kConnected,
          {kLine, zero, ioFlag, zero, zero, call_->number, call_->name, zero, zero, zero, std::string()});
}

void SipControl::OnClosed(const QJsonObject& event) {
    // A busy answer to a second call closes that call, not ours.
    if (!call_ || (!call_->id.empty() && Text(event, "id") != call_->id))
        return;
    const Call ended = *call_;
    call_.reset();
    callTimer_ = {};
    answerCheck_ = {};
    transferOnHookDue_ = false;
    if (ended.transferHungUp)
        return;  // the desktop had idle when it hung up the transfer
    // An outbound call refused (busy) or not answered in time failed: the desktop asks the agent
    // to hang up, as the CTI server does when the far end has gone.
    const bool failed = !ended.inbound && !ended.established && !ended.endedByAgent;
    Raise(failed ? kHurryHangUp : kIdle, LineState(ended));
}

// ---- The agent ----

bool SipControl::SendAccount() {
    if (!agent_ || !loginWanted_)
        return false;
    // False while the agent is starting: OnAgentReady sends it.
    return agent_->Send("uanew", AccountLine(settings_, userName_, password_), &accountAgent_);
}

// Without a registrar the extension is ready once baresip has made the account.
void SipControl::OnAgentResponse(const QJsonObject& response) {
    if (Text(response, "token") != "uanew" || !settings_.registrar.empty() || !loginWanted_ || registered_)
        return;
    if (!response.value("ok").toBool()) {
        // Its text repeats the account line, password and all: not for the agent's screen.
        loginWanted_ = false;
        password_.clear();
        Raise(kLoginErr, {kLine, std::string("0"), std::string("baresip did not take the account")});
        SayLostCalls();
        return;
    }
    registered_ = true;
    Raise(kLoginOk, {kLine});
    SayLostCalls();
}

void SipControl::StartAgent() {
    settings_ = ReadSipSettings();
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->loop = Site()->GetHostLoop();
        mailbox_->control = this;
    }
    std::error_code ec;
    std::filesystem::remove(RefusalsPath(), ec);  // an earlier run's
    BaresipConfig config = AgentConfig();
    Baresip::Listener listener;
    listener.ready = [this](std::uint64_t agent) {
        Post([agent](SipControl* self) { self->OnAgentReady(agent); });
    };
    listener.lost = [this](const std::string& why) {
        Post([why](SipControl* self) { self->OnAgentLost(why); });
    };
    listener.startFailed = [this](const std::string& why, bool retrying) {
        Post([why, retrying](SipControl* self) { self->OnAgentStartFailed(why, retrying); });
    };
    listener.log = [](const std::string& line) { std::fprintf(stderr, "q5sip: %s\n", line.c_str()); };
    listener.event = [this](const QJsonObject& event) {
        Post([event](SipControl* self) { self->OnAgentEvent(event); });
    };
    listener.response = [this](const QJsonObject& response) {
        Post([response](SipControl* self) { self->OnAgentResponse(response); });
    };
    agent_ = std::make_unique<Baresip>(std::move(config), std::move(listener));
    audioWatch_ = Every(kAudioChoiceCheck, [](SipControl* self) { self->ApplyAudioChoice(); });
}

BaresipConfig SipControl::AgentConfig() const {
    BaresipConfig config;
    config.folder = settings_.stateFolder;
    config.controlModule = ControlModulePath();
    config.sipListen = settings_.sipListen;
    // With a registrar callers reach the agent through it, at whatever port the phone has.
    config.anyPortIfTaken = !settings_.registrar.empty();
    config.audioPlayer = settings_.Player();
    config.audioSource = settings_.Source();
    config.audioAlert = settings_.Alert();
    config.netInterface = settings_.netInterface;
    config.callsOnlyFromRegistrar = !settings_.registrar.empty();
    config.codePage = QString::fromStdString(settings_.codePage);
    config.modules = AccountModules(settings_);
    if (settings_.transport == "tls") {
        // The trust goes into baresip from beside this module (SipTls.h); never TLS without it.
        const std::string tlsHost =
            HostOf(settings_.outboundProxy.empty() ? settings_.registrar : settings_.outboundProxy);
        config.environment = {"LD_PRELOAD=" + BesideThisModule(kTlsTrustLibrary),
                              std::string(kTlsHostVariable) + "=" + tlsHost,
                              std::string(kTlsCaFileVariable) + "=" + settings_.caFile,
                              std::string(kTlsRefusalsVariable) + "=" + RefusalsPath()};
    }
    return config;
}

std::jthread SipControl::Every(std::chrono::seconds wait, std::function<void(SipControl*)> task) {
    return std::jthread([this, wait, task = std::move(task)](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        while (!stopped.wait_for(lock, stop, wait, [] { return false; }) && !stop.stop_requested())
            Post(task);
    });
}

void SipControl::ApplyAudioChoice() {
    if (!agent_)
        return;
    const SipSettings now = ReadSipSettings();
    if (now.Player() != settings_.Player())
        agent_->Send("auplay", now.Player());
    if (now.Source() != settings_.Source())
        agent_->Send("ausrc", now.Source());
    settings_.audioDevice = now.audioDevice;
    settings_.audioPlayer = now.audioPlayer;
    settings_.audioSource = now.audioSource;
}

void SipControl::OnAgentReady(std::uint64_t agent) {
    startFailure_.clear();
    // A login handled while this ready was on its way may have made the account there already.
    if (loginWanted_ && accountAgent_ != agent)
        SendAccount();
}

void SipControl::OnAgentLost(const std::string& why) {
    probe_.reset();
    answerCheck_ = {};
    // A dead agent sends no BYE: the customer's side times out as SIP does. The agent is told the
    // call was lost once the new agent has logged in, or cannot: a loginOK would hide it sooner.
    if (call_ && !call_->transferHungUp)
        lostCalls_.push_back(*call_);
    call_.reset();
    transferOnHookDue_ = false;
    registered_ = false;
    if (loginWanted_)
        Raise(kSockError, {kLine, kConnectionLost, why});
    else
        SayLostCalls();
}

void SipControl::OnAgentStartFailed(const std::string& why, bool retrying) {
    agentGaveUp_ = !retrying;
    startFailure_ = why;
    if (loginWanted_)
        Raise(kLoginErr, {kLine, std::string("0"), StartFailureText(why, retrying)});
    if (!retrying)
        SayLostCalls();
}

void SipControl::SayLostCalls() {
    const std::int16_t zero = 0;
    for (const Call& lost : std::exchange(lostCalls_, {}))
        Raise(kLineError, {kLine, zero, zero, zero, lost.number, lost.name});
}

void SipControl::OnAgentEvent(const QJsonObject& event) {
    const std::string type = Text(event, "type");
    auto row = std::find_if(std::begin(kEventRows), std::end(kEventRows),
                            [&type](const EventRow& r) { return type == r.type; });
    if (row != std::end(kEventRows) && agent_)
        (this->*row->handle)(event);
}

// From the supervisor and timer threads: runs `task` on the host thread unless the control has let
// go of the agent by then.
void SipControl::Post(std::function<void(SipControl*)> task) {
    com::IHostLoop* loop = nullptr;
    {
        std::lock_guard lock(mailbox_->mutex);
        loop = mailbox_->loop;
    }
    // Outside the mailbox's lock: the loop's own lock is never taken inside it. The loop outlives
    // this call, as EndAgent joins every thread that posts before the control lets go of its site.
    if (loop)
        loop->Post([box = mailbox_, task = std::move(task)] {
            if (box->control)
                task(box->control);
        });
}

void SipControl::EndAgent() {
    callTimer_ = {};  // join: they post through the mailbox, which closes next
    registerRetry_ = {};
    answerCheck_ = {};
    audioWatch_ = {};
    probe_.reset();
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->loop = nullptr;
        mailbox_->control = nullptr;
    }
    agent_.reset();
}

void SipControl::Raise(com::DISPID event, std::vector<com::Variant> args) {
    Fire(event, args);
}

std::vector<com::Variant> SipControl::LineState(const Call& call) const {
    const std::int16_t zero = 0;
    return {kLine, zero, zero, zero, call.number, call.name, zero, zero, zero, std::string()};
}

void SipControl::WindowCreated() {
    if (!agent_)
        StartAgent();
}

void SipControl::WindowDestroyed() {
    EndAgent();
}

}  // namespace q5sip
