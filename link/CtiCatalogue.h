// The CTI message catalogue as data: one row per client request (how its fields are laid out) and one row
// per server message (which numbers get turned from big-endian into host order).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace q5::link {

enum class FieldKind : uint8_t {
    None,      // unused slot of a row
    I16,       // 16-bit, big-endian
    I32,       // 32-bit, big-endian; a 16-bit line id is sign-extended into it
    U8,        // one byte
    Fixed32,   // 32-bit constant of the row, takes no argument
    Text,      // W bytes NUL-padded; a longer text is cut to W bytes, then without terminator
    TextTerm,  // at most W - 1 bytes, then NUL
    Fixed16,   // 16-bit constant of the row, takes no argument
};

struct FieldSpec {
    uint16_t offset = 0;
    uint16_t width = 0;
    FieldKind kind = FieldKind::None;
    uint32_t fixed = 0;  // value of a Fixed32 / Fixed16 field
};

// Names of the rows of RequestTable(), one per request (type 75 has two rows).
enum class Request : uint8_t {
    CallCancel,
    LinePark,
    CallHold,
    CallUnHold,
    CallDivert,
    CompleteDivert,
    CallDivertEx,
    CancelDivert,
    Dial,
    OnHook,
    OffHook,
    SetNoDisturb,
    QueryUserInfo,
    GetTisStatus,
    GetOtherIdTisStatu,
    GetLineVoltage,
    StartRemoteListen,
    StopRemoteListen,
    StartSendSms,
    StartRecord,
    StopRecord,
    PlayFile,
    PlayPause,
    PlayRestart,
    PlayStop,
    StartListen,
    StopListen,
    GetBoardCount,
    GetBoardSn,
    GetAccreditId,
    DevSetCos,
    DevGetCos,
    DevSetPbxClock,
    DevGetPbxClock,
    DevSetReminder,
    DevGetReminder,
    DevResetReminder,
    DevSetSmdrOn,
    DevSetSmdrOff,
    DevGetSmdr,
    DevRoomCheckIn,
    DevRoomCheckOut,
    DevRoomCleanUp,
    DevSetExtNumber,
    DevSetExtName,
    DevGetPbxInfo,
    DevGetExtPmsInfo,
    AcdQueueCalls,
    AcdLoginAgents,
    AgentBarge,
    AgentDisConn,
    AgentConn,
    AgentObserve,
    AgentEmergencyCall,
    AgentToIvrScore,
    AgentToIvrPwdValid,
    IvrCallInPreset,
    IvrCallInCancel,
    SetPbxIdleAgent,
    LoadConfigTab,
    LineDialEx,
    LineCallPickup,
    AgentToIvr,
    Count
};

constexpr size_t kMaxRequestFields = 7;

struct RequestSpec {
    Request request;  // the row's own name
    uint8_t id;
    const char* name;
    uint16_t length;  // whole message, header included
    std::array<FieldSpec, kMaxRequestFields> fields;
};

const std::array<RequestSpec, static_cast<size_t>(Request::Count)>& RequestTable();
const RequestSpec& RequestRow(Request request);

// One argument of a request: a number for numeric fields, a text (null = empty) for texts.
struct FieldArg {
    int64_t number = 0;
    const char* text = nullptr;
    constexpr FieldArg() = default;
    constexpr FieldArg(int64_t n) : number(n) {}
    constexpr FieldArg(int32_t n) : number(n) {}
    constexpr FieldArg(const char* t) : text(t) {}
};

// One number of a server message, converted in place.
struct NumberAt {
    uint16_t offset = 0;
    uint8_t width = 0;  // 2 or 4; 0 ends the list
};

constexpr size_t kMaxConvertedNumbers = 10;

struct ConversionSpec {
    uint8_t id;
    const char* name;
    std::array<NumberAt, kMaxConvertedNumbers> numbers;
};

// nullptr for a type without conversion.
const ConversionSpec* FindConversion(uint8_t id);

// Converts the listed numbers of one record from big-endian to host order.
void ConvertToHost(uint8_t* record, size_t size);

}  // namespace q5::link
