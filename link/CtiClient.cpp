#include "link/CtiClient.h"

#include <array>
#include <cstring>

#include "link/CtiSession.h"

namespace q5::link {

CCtiClient::CCtiClient() : session_(std::make_unique<CCtiSession>(this)) {}

// The session is ended in the body, while the callback members it reaches through Deliver still
// exist.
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
    if (name == nullptr || !base::IsKnownCodePage(name))
        return false;
    if (session_)
        session_->SetCodePage(base::CodePage(name));
    return true;
}
void CCtiClient::SetTimings(const LinkTimings& timings) {
    if (session_)
        session_->SetTimings(timings);
}

void CCtiClient::SetReceiveHold(const std::atomic<bool>* hold) {
    if (session_)
        session_->SetReceiveHold(hold);
}
void CCtiClient::ReceiveHoldReleased() {
    if (session_)
        session_->ReceiveHoldReleased();
}

LinkResult CCtiClient::Start(DeliveryCallback callback, void* user) {
    if (started_)
        return LinkResult::AlreadyStarted;
    callback_ = callback;
    user_ = user;
    if (!session_ || !session_->Start())
        return LinkResult::Failed;
    codec_ = session_->Codec();
    started_ = true;
    return LinkResult::Ok;
}

void CCtiClient::Stop() {
    if (session_)
        session_->Stop();
    codec_ = nullptr;
    started_ = false;
}

// Without a callback the record is dropped; nothing keeps it for later.
void CCtiClient::Deliver(const uint8_t* record) {
    DeliveryCallback callback = callback_;
    if (callback != nullptr)
        callback(record, user_);
}

void CCtiClient::DeliveriesDone() {
    DeliveriesDoneCallback done = done_;
    if (done != nullptr)
        done(user_);
}

const char* CCtiClient::LoginFailReasonName(int reason) {
    static const char* const kNames[] = {"LFR_LOGINED",          "NOUSER",
                                         "INVALID PASSWORD",     "LINE OUT OF SERVICE",
                                         "LFR_UNINIT_LINESINFO", "OTHER REASON"};
    // Codes count from 1 and the table from 0: reason 2 gives NOUSER, while 0 or 7 gives UNKNOWN
    // REASON.
    return reason >= 1 && reason <= 6 ? kNames[reason - 1] : "UNKNOWN REASON";
}

namespace {

FieldArg ValueOf(const ValueRef& ref, std::span<const FieldArg> args) {
    switch (ref.from) {
        case ValueRef::From::Argument:
            // A missing argument becomes a null text, unlike the non-null empty text of EmptyText,
            // so refusesNullText can tell them apart.
            return ref.index < args.size() ? args[ref.index] : FieldArg(nullptr);
        case ValueRef::From::Number:
            return FieldArg(ref.number);
        case ValueRef::From::EmptyText:
        case ValueRef::From::TextLength:
        case ValueRef::From::End:
            break;
    }
    return FieldArg("");
}

bool IsText(FieldKind kind) {
    return kind == FieldKind::Text || kind == FieldKind::TextTerm;
}

bool TakesArgument(const FieldSpec& field) {
    return field.kind != FieldKind::Fixed32 && field.kind != FieldKind::Fixed16;
}

}  // namespace

int CCtiClient::Send(std::string_view method, std::initializer_list<FieldArg> args) {
    const CommandSpec* command = FindCommand(method);
    return command ? Send(*command, std::span(args.begin(), args.size())) : -1;
}

int CCtiClient::Send(const CommandSpec& command, std::span<const FieldArg> args) {
    if (!command.request)
        return UnsentResult(command.result);
    const RequestSpec& request = RequestRow(*command.request);
    // The command's values fill the request's fields that take one, in layout order.
    std::array<FieldArg, kMaxCommandValues> values{};
    size_t count = 0;
    auto field = request.fields.begin();
    for (const ValueRef& ref : command.fields) {
        if (ref.from == ValueRef::From::End)
            break;
        while (field != request.fields.end() && !TakesArgument(*field))
            ++field;
        const FieldArg value = ValueOf(ref, args);
        if (command.refusesNullText && field != request.fields.end() && IsText(field->kind) &&
            value.text == nullptr)
            return -1;
        values[count++] = value;
        if (field != request.fields.end())
            ++field;
    }
    if (codec_ == nullptr)
        return UnsentResult(command.result);
    const LinkResult sent = codec_->SendRequest(request, std::span(values.data(), count));
    if (command.result != ResultKind::SendResult)
        return 0;
    return sent == LinkResult::Ok ? 0 : -1;
}

}  // namespace q5::link
