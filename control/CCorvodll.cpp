#include "control/CCorvodll.h"

#include "base/platform/DiagnosticLogs.h"
#include "control/RecordDispatch.h"
#include "control/RecordTable.h"
#include "link/CtiClient.h"
#include "link/CtiCommands.h"

namespace telvane {

using q5::base::WriteControlLog;
using q5::link::CCtiClient;

namespace {

// Shown wherever a line would carry the password.
constexpr const char* kPasswordMask = "******";

}  // namespace

CCorvodll::CCorvodll(AdapterOwner& owner, const q5::base::SystemSettings& settings)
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
    // A port above 32767 turns negative here and comes back when login casts it to an unsigned
    // 16-bit number: 40000 is kept as -25536 and reaches the client as 40000.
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

void CCorvodll::set_password(const std::string& /*password*/) {
    // Logged only: the password the link sends is the one login is given.
    WriteControlLog(this, 8, "Corvo set_password: %s", kPasswordMask);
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
    client_->SetCodePage(codePage_.Name().c_str());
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
    client_->SetReceiveHold(owner_.EventBacklog());
    client_->SetDeliveriesDoneCallback(&CCorvodll::DeliveriesDone);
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
    // The link has to stop before the client is destroyed and loginState_ is cleared, as its
    // threads call into this adapter and a late record could set the state again.
    close();
    client_.reset();
    loginState_ = 0;
    loginActive_ = false;
    WriteControlLog(this, 8, "CCorvodll::logout,leave");
}

// login calls this before the client starts, so a new session's records do not meet the values the
// last session left in these two fields.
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

void CCorvodll::EventQueueHasRoom() {
    // There is no client before the first login or after logout, yet the window may still report
    // room.
    if (client_)
        client_->ReceiveHoldReleased();
}

void CCorvodll::Deliver(const std::uint8_t* record, void* user) {
    static_cast<CCorvodll*>(user)->HandleDLLMsg(record);
}

void CCorvodll::DeliveriesDone(void* user) {
    static_cast<CCorvodll*>(user)->owner_.WakeForEventRecords();
}

int CCorvodll::HandleDLLMsg(const std::uint8_t* record) {
    const std::uint8_t type = record[0];
    try {
        // With the log off no line is even built; whether it is on costs no system call per record.
        const bool logging = q5::base::ControlLogOn();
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
        std::unique_ptr<EventRecord> event = owner_.TakeEventRecord();
        // A refused post leaves the record with us: the event is lost, the record goes back.
        if (FillEventRecord(record, *row, ctx, *event))
            owner_.PostEventRecord(event);
        if (event)
            owner_.ReturnEventRecord(std::move(event));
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
            // The type is byte 0 and the id fills bytes 1 to 4, which puts the user type at byte
            // 5.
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

// ---- Commands ----

namespace {

using q5::link::ValueRef;

// An index past the arguments falls back to an empty number argument and logs as 0, so the span is
// not read out of range. TextLength counts UTF-8 bytes, not characters: two three-byte characters
// give 6.
std::string LogValue(const ValueRef& ref, std::span<const CommandArg> args) {
    const CommandArg none;
    const CommandArg& arg = ref.index < args.size() ? args[ref.index] : none;
    switch (ref.from) {
        case ValueRef::From::Argument:
            return arg.isText ? arg.text : std::to_string(arg.number);
        case ValueRef::From::Number:
            return std::to_string(ref.number);
        case ValueRef::From::TextLength:
            return std::to_string(arg.text.size());
        case ValueRef::From::EmptyText:
        case ValueRef::From::End:
            break;
    }
    return {};
}

// The row's line with each %d or %s replaced by its value, in order; the values go in as they
// are, so a '%' in a phone number is logged literally.
std::string LogLine(const q5::link::CommandSpec& command, std::span<const CommandArg> args) {
    std::string line;
    auto value = command.logValues.begin();
    for (const char* at = command.logLine; *at != '\0'; ++at) {
        // Inserted values are not scanned again: "to %s, %d" with the text "5%d" and the number 3
        // gives "to 5%d, 3". A placeholder met after the values have run out is copied as it
        // stands.
        if (at[0] == '%' && (at[1] == 'd' || at[1] == 's') && value != command.logValues.end()) {
            line += LogValue(*value++, args);
            ++at;
        } else {
            line += *at;
        }
    }
    return line;
}

}  // namespace

std::int32_t CCorvodll::Command(const q5::link::CommandSpec& command, std::span<const CommandArg> args) {
    if (command.logLine && q5::base::ControlLogEnabled())
        WriteControlLog(this, command.logLevel, "%s", LogLine(command, args).c_str());
    if (!command.request)
        return 0;
    if (!client_)
        return q5::link::UnsentResult(command.result);
    std::vector<std::string> wire(args.size());
    std::vector<q5::link::FieldArg> values;
    values.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].isText) {
            wire[i] = Wire(args[i].text);
            values.emplace_back(wire[i].c_str());
        } else {
            values.emplace_back(args[i].number);
        }
    }
    return client_->Send(command, values);
}

}  // namespace telvane
