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
#include "sip/CallerId.h"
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
    {hostedapi::HostedMethodId("cmdIVRPlayReq"), &SipControl::PlayKey},
    {hostedapi::HostedMethodId("cmdSetNoDisturb"), &SipControl::SetNoDisturb},
    {hostedapi::HostedMethodId("cmdGetVersionInfo"), &SipControl::VersionInfo},
};

// What baresip reports. Events not listed (SDP, RTCP, progress ...) raise nothing.
struct EventRow {
    const char* type;
    void (SipControl::*handle)(const QJsonObject&);
};
constexpr EventRow kEventRows[] = {
    {"REGISTER_OK", &SipControl::OnRegistered},    {"REGISTER_FAIL", &SipControl::OnRegisterFailed},
    {"CALL_INCOMING", &SipControl::OnIncoming},    {"CALL_RINGING", &SipControl::OnFarRinging},
    {"CALL_PROGRESS", &SipControl::OnFarRinging},  {"CALL_ESTABLISHED", &SipControl::OnEstablished},
    {"CALL_CLOSED", &SipControl::OnClosed},        {"TRANSFER_FAILED", &SipControl::OnTransferFailed},
    {"CALL_REMOTE_SDP", &SipControl::OnRemoteSdp},
};

// baresip 1.0.0's reason of a call it closed because the transfer target took it (NOTIFY 2xx).
constexpr const char* kClosedByTransfer = "Call transfered";

// The desktop's transfer hangs up one second after its dial (Part of the desktop's own wait).
constexpr std::chrono::seconds kTransferOnHookWindow{5};

std::int16_t Code(telvane::CallFailure failure) {
    return static_cast<std::int16_t>(failure);
}

// Line-state events of line 1 with the party of `call`; `mixData` says why a call failed.
std::vector<com::Variant> LineState(const SipCall& call, std::int16_t mixData = 0) {
    const std::int16_t zero = 0;
    return {kLine, zero, zero, zero, call.number, call.name, mixData, zero, zero, std::string()};
}

std::vector<com::Variant> PartyState(std::int16_t status, std::int16_t assId, const std::string& phone,
                                     const std::string& name) {
    const std::int16_t zero = 0;
    return {kLine, zero, status, assId, zero, phone, name};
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

// q5call.so, the module of ours that gives every call command its call; empty when it is not there.
std::string CallModulePath() {
    const std::string path = BesideThisModule("q5call.so");
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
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
    // Without it no call could be answered, ended or transferred by its id.
    if (agent_ && callModule_.empty())
        return refuse("0", "q5call.so is missing beside libq5sip.so");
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
// up): the caller is held and referred to the target, and stays on our dialog until the target has
// taken them.
void SipControl::Dial(const com::Invocation& call) {
    const std::string phone = call.Bstr(1);
    if (SipCall* desk = DeskCall()) {
        if (desk->state != CallState::Talking && desk->state != CallState::Held)
            return;  // one call at a time: the ringing or dialled one stays as it is
        if (!agent_ || !IsSafeSipToken(phone) || DialDomain().empty())
            return;
        transferOnHookDue_ = std::chrono::steady_clock::now();
        Feed(*desk, CallInput::Transfer, 0, phone);
        return;
    }
    if (!agent_ || !IsSafeSipToken(phone) || DialDomain().empty()) {
        Raise(kIdle, LineState(SipCall::Outgoing(phone)));
        return;
    }
    Begin(SipCall::Outgoing(phone));
}

void SipControl::OffHook(const com::Invocation& /*call*/) {
    if (SipCall* desk = DeskCall())
        Feed(*desk, CallInput::Answer);
}

// baresip neither answered nor said why: its log has it. The caller is not left ringing at a phone
// that cannot talk (baresip 1.0.0 cannot take another device for a call already offered): it is
// told 480, and the agent which device and which key.
void SipControl::AnswerFailed(const std::string& id) {
    SipCall* desk = DeskCall();
    if (!agent_ || !desk || desk->id != id || desk->state != CallState::Answering)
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
    Feed(*desk, CallInput::AnswerFailed);
}

void SipControl::OnHook(const com::Invocation& /*call*/) {
    // The transfer's own on-hook: the caller stays until the outcome, whatever it is by now.
    if (const auto due = std::exchange(transferOnHookDue_, std::nullopt);
        due && std::chrono::steady_clock::now() - *due < kTransferOnHookWindow)
        return;
    if (SipCall* desk = DeskCall()) {
        Feed(*desk, CallInput::HangUp);
        return;
    }
    Raise(kIdle, LineState(SipCall::Outgoing("")));
}

// One method toggles hold, as the bridge calls it for hold and for retrieve.
void SipControl::Hold(const com::Invocation& /*call*/) {
    if (SipCall* desk = DeskCall())
        Feed(*desk, CallInput::ToggleHold);
}

// The keypad during a call: its key is played onto the line as a telephone event (or SIP INFO).
void SipControl::PlayKey(const com::Invocation& call) {
    const std::string key = call.Bstr(1);
    if (key.size() != 1 || !std::strchr("0123456789*#", key[0]))
        return;
    if (SipCall* desk = DeskCall())
        Feed(*desk, CallInput::Key, 0, key);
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

// A caller while the agent is busy or does not want to be disturbed is turned away busy (486).
void SipControl::OnIncoming(const QJsonObject& event) {
    const Party party =
        PartyOf(Text(event, "peeruri"), Text(event, "peerdisplayname"), settings_.homeCountry);
    Begin(SipCall::Incoming(Text(event, "id"), party.number, party.name, noDisturb_ || DeskCall()));
}

void SipControl::OnFarRinging(const QJsonObject& event) {
    if (SipCall* call = CallOf(event))
        Feed(*call, CallInput::FarRinging);
}

void SipControl::OnEstablished(const QJsonObject& event) {
    if (SipCall* call = CallOf(event))
        Feed(*call, CallInput::Established);
}

// The far end's session description in a 200: "answer" to our re-INVITE once the call is up.
void SipControl::OnRemoteSdp(const QJsonObject& event) {
    SipCall* call = CallOf(event);
    if (call && Text(event, "param") == "answer")
        Feed(*call, CallInput::HoldTaken);
}

void SipControl::OnClosed(const QJsonObject& event) {
    const std::string reason = Text(event, "param");
    if (SipCall* call = CallOf(event))
        Feed(*call, reason == kClosedByTransfer ? CallInput::Transferred : CallInput::Closed,
             SipStatusOf(reason));
}

// The target refused, was busy or unknown, or the REFER itself was refused: the caller is still on
// our dialog (q5call keeps the call baresip's menu would end).
void SipControl::OnTransferFailed(const QJsonObject& event) {
    if (SipCall* call = CallOf(event))
        Feed(*call, CallInput::TransferFailed, SipStatusOf(Text(event, "param")));
}

void SipControl::WaitOver(std::uint64_t serial) {
    SipCall* desk = DeskCall();
    if (desk && serial == waitSerial_)
        Feed(*desk, CallInput::WaitOver);
}

// ---- The calls ----

SipCall* SipControl::DeskCall() {
    auto it = std::find_if(calls_.begin(), calls_.end(), [](const SipCall& c) { return c.Shown(); });
    return it == calls_.end() ? nullptr : &*it;
}

// The call an event is about. Our new call may be reported before baresip's answer to its dial
// has named it: an outgoing call of an unknown id is then ours.
SipCall* SipControl::CallOf(const QJsonObject& event) {
    const std::string id = Text(event, "id");
    auto it = std::find_if(calls_.begin(), calls_.end(), [&id](const SipCall& c) { return c.id == id; });
    if (it != calls_.end() && !id.empty())
        return &*it;
    SipCall* desk = DeskCall();
    if (desk && desk->id.empty() && !id.empty() && Text(event, "direction") == "outgoing") {
        Named(id);
        return desk;
    }
    return nullptr;
}

void SipControl::Named(const std::string& id) {
    SipCall* desk = DeskCall();
    if (!desk || !desk->id.empty() || desk->inbound)
        return;
    desk->id = id;
    for (const auto& [command, key] : std::exchange(awaitingName_, {}))
        Send(*desk, command, key);
}

void SipControl::Begin(SipCall call) {
    calls_.push_back(std::move(call));
    SipCall& begun = calls_.back();
    const CallStep step = begun.Start(settings_.autoAnswerSeconds > 0);
    Carry(begun, step, {});
}

void SipControl::Feed(SipCall& call, CallInput input, int status, const std::string& target) {
    const CallStep step = call.On(input, status, target);
    Carry(call, step, input == CallInput::Key ? target : std::string());
}

void SipControl::Carry(const SipCall& call, const CallStep& step, const std::string& key) {
    for (CallCommand command : step.commands)
        Send(call, command, key);
    if (step.wait && call.Shown())
        StartWait(*step.wait);
    // The record goes before the desktop hears of the end, so what it does next finds no call.
    const SipCall ended = call;
    if (step.over)
        Forget(call);
    for (DeskReport report : step.reports)
        Report(ended, report);
}

void SipControl::Forget(const SipCall& call) {
    if (call.Shown()) {
        callWait_ = {};
        ++waitSerial_;
        awaitingName_.clear();
    }
    const auto it =
        std::find_if(calls_.begin(), calls_.end(), [&call](const SipCall& c) { return &c == &call; });
    if (it != calls_.end())
        calls_.erase(it);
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

void SipControl::StartWait(CallWait wait) {
    callWait_ = {};
    const std::uint64_t serial = ++waitSerial_;
    const int seconds = wait == CallWait::AutoAnswer ? settings_.autoAnswerSeconds
                        : wait == CallWait::NoAnswer ? settings_.noAnswerSeconds
                                                     : 0;
    if (seconds > 0)
        callWait_ =
            After(std::chrono::seconds(seconds), [serial](SipControl* self) { self->WaitOver(serial); });
}

// Every command names its call; until baresip has named our new call, its commands wait for it.
void SipControl::Send(const SipCall& call, CallCommand command, const std::string& key) {
    if (!agent_)
        return;
    if (command == CallCommand::Dial) {
        agent_->Send("q5dial", PhoneUri(call.number));
        return;
    }
    if (call.id.empty()) {
        awaitingName_.emplace_back(command, key);
        return;
    }
    switch (command) {
        case CallCommand::Dial:
            break;
        case CallCommand::Accept:
            // baresip says nothing of an answer that could not open the sound device.
            if (agent_->Send("q5accept", call.id))
                answerCheck_ =
                    After(kAnswerCheck, [id = call.id](SipControl* self) { self->AnswerFailed(id); });
            break;
        case CallCommand::HangUp:
            agent_->Send("q5hangup", call.id);
            break;
        case CallCommand::RefuseBusy:
            agent_->Send("q5hangup", call.id + " 486");
            break;
        case CallCommand::RefuseUnavailable:
            agent_->Send("q5hangup", call.id + " 480");
            break;
        case CallCommand::Hold:
            agent_->Send("q5hold", call.id);
            break;
        case CallCommand::Resume:
            agent_->Send("q5resume", call.id);
            break;
        case CallCommand::Transfer:
            agent_->Send("q5transfer", call.id + " " + PhoneUri(call.transferTarget));
            break;
        case CallCommand::Key:
            agent_->Send(settings_.dtmfByInfo ? "q5info" : "q5dtmf", call.id + " " + key);
            break;
    }
}

void SipControl::Report(const SipCall& call, DeskReport report) {
    const std::int16_t zero = 0;
    switch (report) {
        case DeskReport::Dial:
            return Raise(kDialEvent, LineState(call));
        case DeskReport::BackRing:
            return Raise(kBackRing, LineState(call));
        case DeskReport::CalledRing:
            return Raise(kCalledRing, LineState(call));
        case DeskReport::ConnectedInbound:
        case DeskReport::ConnectedOutbound: {
            // An inbound call had its screen pop when it rang.
            const std::int16_t ioFlag = report == DeskReport::ConnectedInbound
                                            ? telvane::kIoFlagInbound
                                            : telvane::kIoFlagOutboundAnswered;
            return Raise(kConnected, {kLine, zero, ioFlag, zero, zero, call.number, call.name, zero, zero,
                                      zero, std::string()});
        }
        case DeskReport::Idle:
            return Raise(kIdle, LineState(call));
        // Our call refused, busy or not answered: the desktop asks the agent to hang up, as the CTI
        // server does when the far end has gone, and says why.
        case DeskReport::HurryHangUp:
            return Raise(kHurryHangUp, LineState(call, Code(call.endFailure)));
        case DeskReport::Held:
            return Raise(kHoldDataUpdate, PartyState(telvane::kHoldHeld, zero, call.number, call.name));
        case DeskReport::Retrieved:
            return Raise(kHoldDataUpdate, PartyState(telvane::kHoldRetrieved, zero, call.number, call.name));
        case DeskReport::Transferred:
            return Raise(kCallDivertUpdate,
                         PartyState(kTransferred, zero, call.transferTarget, std::string()));
        case DeskReport::TransferBack:
            return Raise(kCallDivertUpdate, PartyState(kTransferFailed, Code(call.transferFailure),
                                                       call.transferTarget, std::string()));
    }
}

std::string SipControl::DialDomain() const {
    return settings_.domain.empty() ? settings_.registrar : settings_.domain;
}

std::string SipControl::PhoneUri(const std::string& phone) const {
    return "sip:" + phone + "@" + DialDomain();
}

// ---- The agent ----

bool SipControl::SendAccount() {
    if (!agent_ || !loginWanted_)
        return false;
    // False while the agent is starting: OnAgentReady sends it.
    return agent_->Send("uanew", AccountLine(settings_, userName_, password_), &accountAgent_);
}

void SipControl::OnAgentResponse(const QJsonObject& response) {
    const std::string token = Text(response, "token");
    const bool ok = response.value("ok").toBool();
    SipCall* desk = DeskCall();
    if (token == "q5dial" && desk && desk->id.empty() && !desk->inbound) {
        if (ok)
            Named(Text(response, "data"));
        else
            Feed(*desk, CallInput::Closed);  // not even sent: a failed call
    } else if (token == "q5transfer" && !ok && desk) {
        Feed(*desk, CallInput::TransferFailed);  // no REFER went out
    } else if (token == "uanew") {
        OnAccountMade(ok);
    }
}

// Without a registrar the extension is ready once baresip has made the account.
void SipControl::OnAccountMade(bool ok) {
    if (!settings_.registrar.empty() || !loginWanted_ || registered_)
        return;
    if (!ok) {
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
    callModule_ = CallModulePath();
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
    config.callModule = callModule_;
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
    if (SipCall* desk = DeskCall())
        lostCalls_.push_back(*desk);
    calls_.clear();
    awaitingName_.clear();
    callWait_ = {};
    ++waitSerial_;
    transferOnHookDue_.reset();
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
    for (const SipCall& lost : std::exchange(lostCalls_, {}))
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
    callWait_ = {};  // join: they post through the mailbox, which closes next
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

void SipControl::WindowCreated() {
    if (!agent_)
        StartAgent();
}

void SipControl::WindowDestroyed() {
    EndAgent();
}

}  // namespace q5sip
