// Record layouts and message type ids shared by the link and the control.
//
// Every incoming record reaches the delivery callback as a 1044-byte host-order buffer; the link's own
// socket-error report uses the first 136 bytes of it with the DMT_SOCKERROR layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q5::link {

constexpr size_t kRecordSize = 1044;

// DMT_SOCKERROR (and DMT_ERROROCCUR) record, host byte order.
constexpr size_t kSockErrorRecordSize = 136;
constexpr size_t kSockErrorTypeOffset = 0;
constexpr size_t kSockErrorLineIdOffset = 2;  // i16, always -1
constexpr size_t kSockErrorFlagOffset = 4;    // u8, always 1
constexpr size_t kSockErrorDescOffset = 5;
constexpr size_t kSockErrorDescWidth = 126;
constexpr size_t kSockErrorCodeOffset = 132;  // i32 Winsock code

// Frame types of the wire.
enum FrameType : uint8_t {
    FT_HEARTBEAT = 0,
    FT_LOGIN = 1,
    FT_LOGOUT = 2,
    FT_LOGIN_OK = 3,
    FT_LOGIN_FAIL = 4,
    FT_DATA = 5,
};

// Client-to-server message ids.
enum ClientMessageType : uint8_t {
    CLT_MT_CALLCANCEL = 2,
    CLT_MT_LINEPARK = 3,
    CLT_MT_CALLHOLD = 5,
    CLT_MT_CALLUNHOLD = 6,
    CLT_MT_CALLDIVERT = 7,
    CLT_MT_COMPLETEDIVERT = 8,
    CLT_MT_CALLDIVERTEX = 15,
    CLT_MT_CANCELDIVERT = 16,
    CLT_MT_DIAL = 18,
    CLT_MT_ONHOOK = 19,
    CLT_MT_OFFHOOK = 20,
    CLT_MT_SETNODISTURB = 27,
    CLT_MT_QUERYUSERINFO = 31,
    CLT_MT_GETTISSTATUS = 32,
    CLT_MT_GETOTHERIDTISSTATU = 33,
    CLT_MT_GETLINEVOLTAGE = 34,
    CLT_MT_STARTREMOTELISTEN = 35,
    CLT_MT_STOPREMOTELISTEN = 36,
    CLT_MT_STARTSENDSMS = 37,
    CLT_MT_STARTRECORD = 38,
    CLT_MT_STOPRECORD = 39,
    CLT_MT_PLAYFILE = 40,
    CLT_MT_PLAYPAUSE = 41,
    CLT_MT_PLAYRESTART = 42,
    CLT_MT_PLAYSTOP = 43,
    CLT_MT_STARTLISTEN = 44,
    CLT_MT_STOPLISTEN = 45,
    CLT_MT_GETBOARDCOUNT = 46,
    CLT_MT_GETBOARDSN = 47,
    CLT_MT_GETACCREDITID = 48,
    CLT_MT_DEV_SETCOS = 49,
    CLT_MT_DEV_GETCOS = 50,
    CLT_MT_DEV_SETPBXCLOCK = 51,
    CLT_MT_DEV_GETPBXCLOCK = 52,
    CLT_MT_DEV_SETREMINDER = 53,
    CLT_MT_DEV_GETREMINDER = 54,
    CLT_MT_DEV_RESETREMINDER = 55,
    CLT_MT_DEV_SETSMDRON = 56,
    CLT_MT_DEV_SETSMDROFF = 57,
    CLT_MT_DEV_GETSMDR = 58,
    CLT_MT_DEV_ROOMCHECKIN = 59,
    CLT_MT_DEV_ROOMCHECKOUT = 60,
    CLT_MT_DEV_ROOMCLEANUP = 61,
    CLT_MT_DEV_SETEXTNUMBER = 62,
    CLT_MT_DEV_SETEXTNAME = 63,
    CLT_MT_DEV_GETPBXINFO = 64,
    CLT_MT_DEV_GETEXTPMSINFO = 65,
    CLT_MT_ACDQUEUECALLS = 66,
    CLT_MT_ACDLOGINAGENTS = 67,
    CLT_MT_AGENTBARGE = 68,
    CLT_MT_AGENTDISCONN = 69,
    CLT_MT_AGENTCONN = 70,
    CLT_MT_AGENTOBSERVE = 71,
    CLT_MT_AGENTEMERGENCYCALL = 72,
    CLT_MT_AGENTTOIVRSCORE = 73,
    CLT_MT_AGENTTOIVRPWDVALID = 74,
    CLT_MT_IVRCALLINPRESET = 75,
    CLT_MT_IVRCALLINCANCEL = 75,  // same id; told apart by length
    CLT_MT_SETPBXIDLEAGENT = 77,
    CLT_MT_LOADCONFIGTAB = 78,
    CLT_MT_LINEDIALEX = 79,
    CLT_MT_LINECALLPICKUP = 80,
    CLT_MT_AGENTTOIVR = 81,
};

// Server-to-client message ids and the two record types the client makes or passes on.
enum ServerMessageType : uint8_t {
    SVR_MT_LOGIN_SUCC = 0,
    SVR_MT_LOGIN_FAIL = 1,
    SVR_MT_LINENUMBER = 2,
    SVR_MT_LINESTATE = 3,
    SVR_MT_LINEINFO = 5,
    SVR_MT_LINESTATUSVAILD = 6,
    SVR_MT_LINE_DND_UPDATE = 7,
    SVR_MT_LINE_HOLD_PERMISSIBILITY = 8,
    SVR_MT_LINE_OUTOFSVC = 9,
    SVR_MT_CALLOFFERING = 10,
    SVR_MT_CALLCONNECTED = 11,
    SVR_MT_CALLDISCONNECTED = 12,
    SVR_MT_CALLIDLE = 13,
    SVR_MT_CALLDIALTONE = 14,
    SVR_MT_CALLDIALING = 15,
    SVR_MT_CALLRINGBACK = 16,
    SVR_MT_CALLBUSY = 17,
    SVR_MT_CALLBUSYPROMT = 18,
    SVR_MT_CALLBETRANSFERED = 19,
    SVR_MT_CALLTRANSFERSUCC = 20,
    SVR_MT_CALLONHOLD = 21,
    SVR_MT_CALLONHOLDPENDTRANSFER = 22,
    SVR_MT_CALLONHOLDPENDCONF = 23,
    SVR_MT_DISCONNECT_PBX = 24,
    SVR_MT_RECONNECTED_PBX = 25,
    DMT_SOCKERROR = 26,
    SVR_MT_MIXDATAUPDATE = 27,
    SVR_MT_NODISTRUB = 28,
    SVR_MT_BASEINFOARRIVAL = 29,
    SVR_MT_INTRKALLOC = 30,
    SVR_MT_OUTTRKALLOC = 31,
    DMT_ERROROCCUR = 32,
    SVR_MT_LINEVOLTAGE = 33,
    SVR_MT_BOARDCOUNT = 34,
    SVR_MT_BOARDSN = 35,
    SVR_MT_BOARDACCREDITID = 36,
    SVR_MT_RECCDRDATA = 37,
    SVR_MT_DEV_SETCOS = 38,
    SVR_MT_DEV_GETCOS = 39,
    SVR_MT_DEV_SETPBXCLOCK = 40,
    SVR_MT_DEV_GETPBXCLOCK = 41,
    SVR_MT_DEV_SETREMINDER = 42,
    SVR_MT_DEV_GETREMINDER = 43,
    SVR_MT_DEV_RESETREMINDER = 44,
    SVR_MT_DEV_SETSMDRON = 45,
    SVR_MT_DEV_SETSMDROFF = 46,
    SVR_MT_DEV_GETSMDR = 47,
    SVR_MT_DEV_ROOMCHECKIN = 48,
    SVR_MT_DEV_ROOMCHECKOUT = 49,
    SVR_MT_DEV_ROOMCLEANUP = 50,
    SVR_MT_DEV_SETEXTNUMBER = 51,
    SVR_MT_DEV_SETEXTNAME = 52,
    SVR_MT_DEV_GETPBXINFO = 53,
    SVR_MT_DEV_GETEXTPMSINFO = 54,
    SVR_MT_DEV_EXECREMINDER = 55,
    SVR_MT_ACDQUEUECALLS = 56,
    SVR_MT_ACDLOGINAGENTS = 57,
    SVR_MT_CAPCDRDATA = 58,
    SVR_MT_GETPBXIDLEAGENT = 59,
};

// Reads a host-order number out of a record at any offset.
template <typename T>
inline T RecordValue(const uint8_t* record, size_t offset) {
    T value;
    __builtin_memcpy(&value, record + offset, sizeof(T));
    return value;
}

}  // namespace q5::link
