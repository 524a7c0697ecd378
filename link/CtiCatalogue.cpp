/*
 * Describes both directions of the CTI link as constant tables and holds the one routine that
 * rewrites received bytes. For sending, a caller picks a row by its Request name and gets the
 * message type, total length and field layout; the rows must stand in enum order, which is checked
 * at compile time. For receiving, ConvertToHost takes the type from the record's first byte, finds
 * the row through a 256-entry index and swaps the listed numbers in place. Tables and index do not
 * change once built, so the caller's record is the only data written here.
 */
#include "link/CtiCatalogue.h"

#include <cstring>

namespace q5::link {

namespace {

using K = FieldKind;
// Offsets count from the start of the whole message, header included, so a row's first field
// stands at 5. In LinePark, I16(5) covers bytes 5 and 6 and the next field starts at 7.
constexpr FieldSpec I16(uint16_t at) {
    return {at, 2, K::I16};
}
constexpr FieldSpec I32(uint16_t at) {
    return {at, 4, K::I32};
}
constexpr FieldSpec U8(uint16_t at) {
    return {at, 1, K::U8};
}
// The value sits in the row itself, so callers pass no argument for this field, and
// CCtiClient::Send steps over it when it pairs values with fields.
constexpr FieldSpec Fixed(uint16_t at, uint32_t value) {
    return {at, 4, K::Fixed32, value};
}
constexpr FieldSpec Fixed16(uint16_t at, uint16_t value) {
    return {at, 2, K::Fixed16, value};
}
// The width is the full span in the message, not the longest expected text. In LinePark, Text(9,
// 30) covers bytes 9 to 38 and so ends exactly at the row's length of 39.
constexpr FieldSpec Text(uint16_t at, uint16_t width) {
    return {at, width, K::Text};
}
// Takes the same span as Text but keeps its last byte for the NUL: TextZ(10, 30) in SetNoDisturb
// carries at most 29 text bytes and ends at the row's length of 40.
constexpr FieldSpec TextZ(uint16_t at, uint16_t width) {
    return {at, width, K::TextTerm};
}

using R = Request;

// Fields after the 5-byte header; reserved spans are left zero by the zeroed buffer.
constexpr std::array<RequestSpec, static_cast<size_t>(Request::Count)> kRequests = {{
    {R::CallCancel, 2, "CLT_MT_CALLCANCEL", 9, {I32(5)}},
    {R::LinePark, 3, "CLT_MT_LINEPARK", 39, {I16(5), I16(7), Text(9, 30)}},
    {R::CallHold, 5, "CLT_MT_CALLHOLD", 9, {I32(5)}},
    {R::CallUnHold, 6, "CLT_MT_CALLUNHOLD", 9, {I32(5)}},
    {R::CallDivert, 7, "CLT_MT_CALLDIVERT", 9, {I32(5)}},
    {R::CompleteDivert, 8, "CLT_MT_COMPLETEDIVERT", 9, {I32(5)}},
    {R::CallDivertEx, 15, "CLT_MT_CALLDIVERTEX", 29, {I32(5), Text(9, 20)}},
    {R::CancelDivert, 16, "CLT_MT_CANCELDIVERT", 9, {I32(5)}},
    {R::Dial, 18, "CLT_MT_DIAL", 29, {I32(5), Text(9, 20)}},
    {R::OnHook, 19, "CLT_MT_ONHOOK", 9, {I32(5)}},
    {R::OffHook, 20, "CLT_MT_OFFHOOK", 9, {I32(5)}},
    {R::SetNoDisturb, 27, "CLT_MT_SETNODISTURB", 40, {I32(5), U8(9), TextZ(10, 30)}},
    {R::QueryUserInfo, 31, "CLT_MT_QUERYUSERINFO", 9, {I32(5)}},
    {R::GetTisStatus, 32, "CLT_MT_GETTISSTATUS", 9, {I32(5)}},
    {R::GetOtherIdTisStatu, 33, "CLT_MT_GETOTHERIDTISSTATU", 11, {I16(5), I16(7), I16(9)}},
    {R::GetLineVoltage, 34, "CLT_MT_GETLINEVOLTAGE", 7, {I16(5)}},
    {R::StartRemoteListen, 35, "CLT_MT_STARTREMOTELISTEN", 39, {I16(5), Text(7, 30), I16(37)}},
    {R::StopRemoteListen, 36, "CLT_MT_STOPREMOTELISTEN", 39, {I16(5), Text(7, 30), I16(37)}},
    {R::StartSendSms, 37, "CLT_MT_STARTSENDSMS", 179, {I32(5), Text(9, 21), Text(30, 21), Text(51, 128)}},
    {R::StartRecord,
     38,
     "CLT_MT_STARTRECORD",
     311,
     {I32(5), I16(9), Text(11, 256), Text(267, 21), Text(288, 21), I16(309)}},
    {R::StopRecord, 39, "CLT_MT_STOPRECORD", 255, {I32(5), I16(9)}},
    {R::PlayFile, 40, "CLT_MT_PLAYFILE", 263, {Text(5, 256), I16(261)}},
    {R::PlayPause, 41, "CLT_MT_PLAYPAUSE", 5, {}},
    {R::PlayRestart, 42, "CLT_MT_PLAYRESTART", 5, {}},
    {R::PlayStop, 43, "CLT_MT_PLAYSTOP", 5, {}},
    {R::StartListen, 44, "CLT_MT_STARTLISTEN", 67, {I16(5), Text(7, 30), Text(37, 30)}},
    {R::StopListen, 45, "CLT_MT_STOPLISTEN", 67, {I16(5), Text(7, 30), Text(37, 30)}},
    {R::GetBoardCount, 46, "CLT_MT_GETBOARDCOUNT", 5, {}},
    {R::GetBoardSn, 47, "CLT_MT_GETBOARDSN", 7, {I16(5)}},
    {R::GetAccreditId, 48, "CLT_MT_GETACCREDITID", 7, {I16(5)}},
    {R::DevSetCos, 49, "CLT_MT_DEV_SETCOS", 39, {I16(5), I16(7), TextZ(9, 30)}},
    {R::DevGetCos, 50, "CLT_MT_DEV_GETCOS", 37, {I16(5), TextZ(7, 30)}},
    {R::DevSetPbxClock, 51, "CLT_MT_DEV_SETPBXCLOCK", 35, {TextZ(5, 30)}},
    {R::DevGetPbxClock, 52, "CLT_MT_DEV_GETPBXCLOCK", 5, {}},
    {R::DevSetReminder, 53, "CLT_MT_DEV_SETREMINDER", 68, {I16(5), TextZ(7, 30), TextZ(37, 30), U8(67)}},
    {R::DevGetReminder, 54, "CLT_MT_DEV_GETREMINDER", 37, {I16(5), TextZ(7, 30)}},
    {R::DevResetReminder, 55, "CLT_MT_DEV_RESETREMINDER", 37, {I16(5), TextZ(7, 30)}},
    {R::DevSetSmdrOn, 56, "CLT_MT_DEV_SETSMDRON", 5, {}},
    {R::DevSetSmdrOff, 57, "CLT_MT_DEV_SETSMDROFF", 5, {}},
    {R::DevGetSmdr, 58, "CLT_MT_DEV_GETSMDR", 9, {I32(5)}},
    {R::DevRoomCheckIn, 59, "CLT_MT_DEV_ROOMCHECKIN", 37, {I16(5), TextZ(7, 30)}},
    {R::DevRoomCheckOut, 60, "CLT_MT_DEV_ROOMCHECKOUT", 37, {I16(5), TextZ(7, 30)}},
    {R::DevRoomCleanUp, 61, "CLT_MT_DEV_ROOMCLEANUP", 37, {I16(5), TextZ(7, 30)}},
    {R::DevSetExtNumber, 62, "CLT_MT_DEV_SETEXTNUMBER", 67, {I16(5), TextZ(7, 30), TextZ(37, 30)}},
    {R::DevSetExtName, 63, "CLT_MT_DEV_SETEXTNAME", 67, {I16(5), TextZ(7, 30), TextZ(37, 30)}},
    {R::DevGetPbxInfo, 64, "CLT_MT_DEV_GETPBXINFO", 67, {}},
    {R::DevGetExtPmsInfo, 65, "CLT_MT_DEV_GETEXTPMSINFO", 37, {I16(5), TextZ(7, 30)}},
    {R::AcdQueueCalls, 66, "CLT_MT_ACDQUEUECALLS", 5, {}},
    {R::AcdLoginAgents, 67, "CLT_MT_ACDLOGINAGENTS", 5, {}},
    {R::AgentBarge, 68, "CLT_MT_AGENTBARGE", 9, {I16(5), I16(7)}},
    {R::AgentDisConn, 69, "CLT_MT_AGENTDISCONN", 9, {I16(5), I16(7)}},
    {R::AgentConn, 70, "CLT_MT_AGENTCONN", 9, {I16(5), I16(7)}},
    {R::AgentObserve, 71, "CLT_MT_AGENTOBSERVE", 9, {I16(5), I16(7)}},
    {R::AgentEmergencyCall, 72, "CLT_MT_AGENTEMERGENCYCALL", 9, {I16(5), I16(7)}},
    {R::AgentToIvrScore, 73, "CLT_MT_AGENTTOIVRSCORE", 9, {I16(5), I16(7)}},
    {R::AgentToIvrPwdValid, 74, "CLT_MT_AGENTTOIVRPWDVALID", 9, {I16(5), I16(7)}},
    {R::IvrCallInPreset,
     75,
     "CLT_MT_IVRCALLINPRESET",
     73,
     {I16(5), Text(7, 30), Text(37, 30), Fixed(67, 0xFFFFFFFFu), I16(71)}},
    {R::IvrCallInCancel, 75, "CLT_MT_IVRCALLINCANCEL", 13, {I16(5), Fixed(7, 0xFFFFFFFFu), I16(11)}},
    {R::SetPbxIdleAgent, 77, "CLT_MT_SETPBXIDLEAGENT", 51, {Text(5, 21), I16(26), I16(28), Text(30, 21)}},
    {R::LoadConfigTab, 78, "CLT_MT_LOADCONFIGTAB", 7, {I16(5)}},
    {R::LineDialEx,
     79,
     "CLT_MT_LINEDIALEX",
     101,
     {I32(5), Fixed16(9, 0), Text(11, 30), Text(41, 30), Text(71, 30)}},
    {R::LineCallPickup, 80, "CLT_MT_LINECALLPICKUP", 83, {I32(5), Text(9, 20), I32(29), Text(33, 20)}},
    {R::AgentToIvr, 81, "CLT_MT_AGENTTOIVR", 269, {I16(5), I16(7), I16(9), I16(11), TextZ(13, 256)}},
}};

// Each row stands at the index of its name, so RequestRow() finds it directly.
constexpr bool RowsInEnumOrder() {
    // The array always has Request::Count elements, so a forgotten row leaves a zeroed one at the
    // end. That one reads as CallCancel, which belongs only at index 0, so the check catches
    // missing rows as well as swapped ones.
    for (size_t i = 0; i < kRequests.size(); ++i) {
        if (static_cast<size_t>(kRequests[i].request) != i)
            return false;
    }
    return true;
}
// A new request needs its enum name and its row at the same position; otherwise the build stops
// here instead of RequestRow returning another request's layout.
static_assert(RowsInEnumOrder(), "kRequests is not in the order of enum Request");

// Offsets count from the type byte at 0, so N16(5) names bytes 5 and 6 of the record.
constexpr NumberAt N16(uint16_t at) {
    return {at, 2};
}
constexpr NumberAt N32(uint16_t at) {
    return {at, 4};
}

// Incoming conversions; the server's seq at 1 is converted only for ids 38 to 55.
#define LAYOUT_A N16(5), N16(7), N16(9), N16(11), N16(55), N16(57), N16(59)
// Neither this list nor the one above names offset 1, so rows built from them alone leave bytes 1
// to 4 in the order received.
#define LAYOUT_B N16(5), N16(7), N16(9), N16(11), N16(13)
#define LAYOUT_C N32(1), N16(5), N16(7)
// Numbers not listed in a row keep their big-endian order, so a newly read field must be added
// here as well. A row has ten slots; those left over have width 0, which ends the list. Rows are
// found by id through the index, so gaps and order do not matter, but ids must be unique, since a
// later duplicate would replace the earlier row.
constexpr ConversionSpec kConversions[] = {
    {0, "SVR_MT_LOGIN_SUCC", {N32(1)}},
    {1, "SVR_MT_LOGIN_FAIL", {N32(1)}},
    {2, "SVR_MT_LINENUMBER", {N32(1)}},
    {3, "SVR_MT_LINESTATE", {N32(1)}},
    {4, "(unnamed)", {N32(1)}},
    {5, "SVR_MT_LINEINFO", {N16(1), N16(3), N16(5), N16(7), N16(9), N16(11), N16(55)}},
    {6, "SVR_MT_LINESTATUSVAILD", {N32(1)}},
    {7, "SVR_MT_LINE_DND_UPDATE", {N32(1)}},
    {8, "SVR_MT_LINE_HOLD_PERMISSIBILITY", {N32(1)}},
    {9, "SVR_MT_LINE_OUTOFSVC", {N16(1), N16(3), N16(5), N16(7), N16(51), N16(53), N16(55)}},
    {10, "SVR_MT_CALLOFFERING", {LAYOUT_A}},
    {11, "SVR_MT_CALLCONNECTED", {N16(5), N16(7), N16(9), N16(11), N16(13), N16(57), N16(59), N16(61)}},
    {12, "SVR_MT_CALLDISCONNECTED", {LAYOUT_A}},
    {13, "SVR_MT_CALLIDLE", {LAYOUT_A}},
    {14, "SVR_MT_CALLDIALTONE", {LAYOUT_A}},
    {15, "SVR_MT_CALLDIALING", {LAYOUT_A}},
    {16, "SVR_MT_CALLRINGBACK", {LAYOUT_A}},
    {17, "SVR_MT_CALLBUSY", {N16(5), N16(7), N16(9), N16(11)}},
    {18, "SVR_MT_CALLBUSYPROMT", {N16(5), N16(7), N16(9), N16(11)}},
    {19, "SVR_MT_CALLBETRANSFERED", {LAYOUT_B}},
    {20, "SVR_MT_CALLTRANSFERSUCC", {LAYOUT_B}},
    {21, "SVR_MT_CALLONHOLD", {LAYOUT_B}},
    {22, "SVR_MT_CALLONHOLDPENDTRANSFER", {LAYOUT_B}},
    {23, "SVR_MT_CALLONHOLDPENDCONF", {LAYOUT_B}},
    {27, "SVR_MT_MIXDATAUPDATE", {N16(1), N16(3), N16(5), N16(7)}},
    {28, "SVR_MT_NODISTRUB", {N16(1), N16(3), N16(5)}},
    {29, "SVR_MT_BASEINFOARRIVAL", {N16(1), N16(3), N16(47), N16(70)}},
    {30, "SVR_MT_INTRKALLOC", {N16(1), N16(3), N16(5), N16(7), N16(9)}},
    {31, "SVR_MT_OUTTRKALLOC", {N16(1), N16(3), N16(5), N16(7), N16(9)}},
    {33, "SVR_MT_LINEVOLTAGE", {N32(1), N16(5)}},
    {34, "SVR_MT_BOARDCOUNT", {N16(1)}},
    {35, "SVR_MT_BOARDSN", {N32(1), N32(5)}},
    {36, "SVR_MT_BOARDACCREDITID", {N32(1), N32(5)}},
    {37, "SVR_MT_RECCDRDATA", {N32(1), N16(121), N16(135), N16(247), N16(1017), N16(1019)}},
    {38, "SVR_MT_DEV_SETCOS", {LAYOUT_C}},
    {39, "SVR_MT_DEV_GETCOS", {LAYOUT_C}},
    {40, "SVR_MT_DEV_SETPBXCLOCK", {N32(1)}},
    {41, "SVR_MT_DEV_GETPBXCLOCK", {N32(1)}},
    {42, "SVR_MT_DEV_SETREMINDER", {N32(1), N16(5), N16(37)}},
    {43, "SVR_MT_DEV_GETREMINDER", {N32(1), N16(5), N16(37)}},
    {44, "SVR_MT_DEV_RESETREMINDER", {LAYOUT_C}},
    {45, "SVR_MT_DEV_SETSMDRON", {N32(1), N16(5)}},
    {46, "SVR_MT_DEV_SETSMDROFF", {N32(1), N16(5)}},
    {47, "SVR_MT_DEV_GETSMDR", {N32(1), N32(5), N32(9), N32(13), N32(17)}},
    {48, "SVR_MT_DEV_ROOMCHECKIN", {LAYOUT_C}},
    {49, "SVR_MT_DEV_ROOMCHECKOUT", {LAYOUT_C}},
    {50, "SVR_MT_DEV_ROOMCLEANUP", {LAYOUT_C}},
    {51, "SVR_MT_DEV_SETEXTNUMBER", {N32(1), N16(5), N16(7)}},
    {52, "SVR_MT_DEV_SETEXTNAME", {N32(1), N16(5), N16(7)}},
    {53, "SVR_MT_DEV_GETPBXINFO", {N32(1)}},
    {54, "SVR_MT_DEV_GETEXTPMSINFO", {N32(1), N16(5), N16(67), N16(99), N32(131), N16(135), N16(137)}},
    {55, "SVR_MT_DEV_EXECREMINDER", {N32(1), N16(5), N16(37), N16(69)}},
    {56, "SVR_MT_ACDQUEUECALLS", {N16(1)}},
    {57, "SVR_MT_ACDLOGINAGENTS", {N16(1)}},
    {58, "SVR_MT_CAPCDRDATA", {N32(1), N16(220), N16(990)}},
    {59, "SVR_MT_GETPBXIDLEAGENT", {N16(22)}},
};
#undef LAYOUT_A
#undef LAYOUT_B
#undef LAYOUT_C

// Direct index by type id; types without a row (24, 25, 26, 32, above 59) stay as received.
struct ConversionIndex {
    // One slot for each value a uint8_t can take, so a lookup needs no range check. Slots start
    // null, and null means there is no conversion for that type. The pointers refer to the static
    // table and stay valid for the whole run.
    const ConversionSpec* byId[256] = {};
    ConversionIndex() {
        for (const ConversionSpec& row : kConversions)
            byId[row.id] = &row;
    }
};
// Built on the first call; C++ guarantees that a local static is initialised once even when
// several threads arrive together. Afterwards it is only read, so lookups need no lock.
const ConversionIndex& Index() {
    static const ConversionIndex index;
    return index;
}

}  // namespace

const std::array<RequestSpec, static_cast<size_t>(Request::Count)>& RequestTable() {
    return kRequests;
}

// Indexes by enum value and not by message type, because IvrCallInPreset and IvrCallInCancel share
// type 75 with different layouts. Request::Count is no row and must not be passed, as the index is
// not checked.
const RequestSpec& RequestRow(Request request) {
    return kRequests[static_cast<size_t>(request)];
}

const ConversionSpec* FindConversion(uint8_t id) {
    return Index().byId[id];
}

// Call it exactly once per record: on a little-endian host a second call would swap the numbers
// back. The size counts from the type byte. An empty or null record, or a type without a row, is
// left untouched.
void ConvertToHost(uint8_t* record, size_t size) {
    if (record == nullptr || size == 0)
        return;
    const ConversionSpec* row = FindConversion(record[0]);
    if (row == nullptr)
        return;
    for (const NumberAt& n : row->numbers) {
        if (n.width == 0)
            break;
        // A number that does not fit wholly inside the record is skipped, never half converted.
        // For type 33 with size 6, the 32-bit number at 1 ends at 5 and is converted, while the
        // 16-bit one at 5 would end at 7 and stays as received.
        if (n.offset + n.width > size)
            continue;
        uint8_t* at = record + n.offset;
        if (n.width == 2) {
            // Building the value by shifts gives the same number on any host: bytes 0x12 0x34
            // become 0x1234. Many offsets are odd, so memcpy is used to store it in host order
            // without an aligned pointer.
            const uint16_t v = static_cast<uint16_t>((at[0] << 8) | at[1]);
            std::memcpy(at, &v, 2);
        } else {
            // The casts keep the shifts unsigned; a plain uint8_t is promoted to int, where a
            // first byte of 0x80 or more shifted by 24 would reach the sign bit.
            const uint32_t v =
                (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
            std::memcpy(at, &v, 4);
        }
    }
}

}  // namespace q5::link
