#include "control/RecordTable.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "contract/TelvaneInterface.h"

namespace telvane {

namespace {

// Offsets count bytes from the start of the record and need no alignment: I16(5) covers bytes 5
// and 6, and the next field can start at 7.
Field I16(std::uint16_t offset) {
    return {Source::I16, offset};
}
Field I32(std::uint16_t offset) {
    return {Source::I32, offset};
}
Field U8(std::uint16_t offset) {
    return {Source::U8, offset};
}
// Keeps the low half of a 32-bit number for a 16-bit event parameter. An ID of 70000 would be
// logged in full through I32 but reach the event as 70000 - 65536 = 4464.
Field Low16(std::uint16_t offset) {
    return {Source::I32Low16, offset};
}
Field I32Text(std::uint16_t offset) {
    return {Source::I32Text, offset};
}
// The width is the room the text has in the record, the limit how much of it an event may receive.
// Text(13, 21, kShort) spans bytes 13 to 33 but passes on at most 20 of them; with the default
// limit of 0 the whole field counts.
Field Text(std::uint16_t offset, std::uint16_t width, std::uint16_t limit = 0) {
    return {Source::Text, offset, width, limit};
}
// The offset stays 0 and has no meaning here, since the value comes from the adapter and not from
// the record.
Field LoginId() {
    return {Source::LoginId};
}

// Texts of the call records reach their events cut to 20 bytes.
constexpr std::uint16_t kShort = 20;

// Call-state layout A (types 10 and 12 to 16), the fields of the call-state arguments.
std::vector<Field> CallStateA() {
    // The order is that of the event's parameters, so entries can't be swapped freely. The fields
    // adjoin: the text at 13 ends at byte 33, the one at 34 ends at 54, and the number at 55
    // follows.
    return {I16(5),
            I16(7),
            I16(9),
            I16(11),
            Text(13, 21, kShort),
            Text(34, 21, kShort),
            I16(55),
            I16(57),
            I16(59),
            Text(61, 21, kShort)};
}
// The same fields as they appear in the log line.
std::vector<Field> CallStateALog() {
    // No limits here, so the log can show a text's full 21-byte field where the event gets at most
    // 20 bytes. An offset changed in one of the two lists has to change in the other as well.
    return {I16(5),       I16(7),  I16(9),  I16(11), Text(13, 21),
            Text(34, 21), I16(55), I16(57), I16(59), Text(61, 21)};
}

// Call-state layout B (types 19 to 23), the transfer arguments.
std::vector<Field> TransferB(std::uint16_t limit) {
    // One list serves both uses: TransferRow passes 0 for the log line and kShort for the event.
    // Compared with layout A, one more number sits before the texts, which moves them from 13 and
    // 34 to 15 and 36.
    return {I16(5), I16(7), I16(9), I16(11), I16(13), Text(15, 21, limit), Text(36, 21, limit)};
}

// Ten placeholders, filled by position from ten log fields: four numbers, two texts, three
// numbers, one text. CallStateALog has that shape, and so does the list written out for type 9,
// which also uses this line.
std::string CallLine(const char* name) {
    return std::string("**ID:%d,[") + name +
           "] UserType:%d,assID:%d,assUserType:%d,assPhone:%s,assUserName:%s,mixData:%d,holdUserID:%d,"
           "holsUserType:%d,holdUserPhone:%s";
}
// Seven placeholders in the order of TransferB: five numbers, then two texts.
std::string TransferLine(const char* name) {
    return std::string("**ID:%d,[") + name +
           "] UserType:%d,status:%d,assID:%d,assUserType:%d,assPhone:%s,assUserName:%s";
}
// Six placeholders, matched by the six log fields in BusyRow.
std::string BusyLine(const char* name) {
    return std::string("**ID:%d,[") + name +
           "] UserType:%d,assID:%d,assUserType:%d,assPhone:%s,assUserName:%s";
}

// Rows keep only the pointer to this text, which is fine for a string literal because it lives as
// long as the program.
constexpr const char* kNoEvent = "Ferrin ocx没有相应事件!";

// The name and the event are kept as bare pointers, so callers must pass literals or other text
// that outlives the table. The log line is different: it is put together at run time and the row
// owns it as a std::string.
RecordRow CallRow(std::uint8_t type, const char* name, std::uint32_t message, const char* event) {
    return {
        type, name, CallLine(name), CallStateALog(), AdapterEffect::None, message, {{event, CallStateA()}}};
}
// Reads the same leading offsets as layout A but stops after the second text. The event takes five
// values: the number at 11 appears in the log line only.
RecordRow BusyRow(std::uint8_t type, const char* name) {
    return {type,
            name,
            BusyLine(name),
            {I16(5), I16(7), I16(9), I16(11), Text(13, 21), Text(34, 21)},
            AdapterEffect::None,
            0x806F,
            {{"busyPrompt", {I16(5), I16(7), I16(9), Text(13, 21, kShort), Text(34, 21, kShort)}}}};
}
// A null event gives a row that is logged but fires nothing.
RecordRow TransferRow(std::uint8_t type, const char* name, std::uint32_t message, const char* event) {
    RecordRow row{type, name, TransferLine(name), TransferB(0), AdapterEffect::None, message, {}};
    // Without this test a null name would go into the list and Resolve would hand it to strcmp.
    if (event)
        row.emits.push_back({event, TransferB(kShort)});
    return row;
}
// PMS layout C (types 38, 39, 44, 48 to 50): ID, value, ext.
RecordRow PmsRowC(std::uint8_t type, const char* name, const char* valueName, std::uint32_t message,
                  const char* event) {
    // The log line needs only the two numbers; the text at 9 goes to the event alone, with its
    // whole 30-byte field. The valueName is the label printed before the second number, so "ret"
    // gives "ret:[%d]".
    return {type,
            name,
            std::string("**ID:[%d],[") + name + "] " + valueName + ":[%d]",
            {I16(5), I16(7)},
            AdapterEffect::None,
            message,
            {{event, {I16(5), I16(7), Text(9, 30)}}}};
}
// The fields start at 1 and not at 5 as in the call layouts: five numbers up to byte 10, then
// texts at 11 and 32. The log and the event use the same seven fields in the same order, and only
// the event's texts are cut.
RecordRow TrunkRow(std::uint8_t type, const char* name, std::uint32_t message, const char* event) {
    return {type,
            name,
            std::string("**ID:%d,[") + name +
                "] UserType:%d,IOFlag:%d,assUserID:%d,assUserType:%d,assPhone:%s,assUserName:%s",
            {I16(1), I16(3), I16(5), I16(7), I16(9), Text(11, 21), Text(32, 21)},
            AdapterEffect::None,
            message,
            {{event, {I16(1), I16(3), I16(5), I16(7), I16(9), Text(11, 21, kShort), Text(32, 21, kShort)}}}};
}
// DMT_SOCKERROR and DMT_ERROROCCUR: description at 5, error code at 132.
RecordRow ErrorRow(std::uint8_t type, const char* name, std::uint32_t message, const char* event) {
    // The log prints the code before the description although the description comes first in the
    // record. The event also gets the adapter's login ID as its first value, and at most 125 of
    // the 126 description bytes.
    return {type,
            name,
            std::string("[") + name + "] code:[%d],desc:[%s]",
            {I32(132), Text(5, 126)},
            AdapterEffect::None,
            message,
            {{event, {LoginId(), I32(132), Text(5, 126, 125)}}}};
}

// Each row is written in the member order of RecordRow: type, name, log line, log fields, effect,
// message, events and, where needed, the line written after posting. The log fields must follow
// the placeholders of the line, and the event fields the parameters of the event.
std::vector<RecordRow> BuildRows() {
    std::vector<RecordRow> rows;
    rows.push_back({0,
                    "SVR_MT_LOGIN_SUCC",
                    "**ID:%d,[SVR_MT_LOGIN_SUCC] UserType:%d",
                    {I32(1), U8(5)},
                    AdapterEffect::LoginSucc,
                    0x8065,
                    {{"loginOK", {Low16(1)}}}});
    // The event gets the byte at 5 twice, once as its code in decimal text and once as the name of
    // that code; the log shows just the name.
    rows.push_back({1,
                    "SVR_MT_LOGIN_FAIL",
                    "**ID:%d,[SVR_MT_LOGIN_FAIL] failReason:%s",
                    {I32(1), {Source::ReasonName, 5}},
                    AdapterEffect::LoginFail,
                    0x8066,
                    {{"loginErr", {Low16(1), {Source::ReasonCode, 5}, {Source::ReasonName, 5}}}}});
    // The byte at 25, between the first two texts, reaches the event but not the log line. The
    // first text is only 20 bytes wide, so its limit is 19 instead of kShort.
    rows.push_back({2,
                    "SVR_MT_LINENUMBER",
                    "**ID:%d,[SVR_MT_LINENUMBER] ExtNumb:%s,caller:%s,callee:%s",
                    {I32(1), Text(5, 20), Text(26, 21), Text(47, 21)},
                    AdapterEffect::None,
                    0x807B,
                    {{"LineCallNumber",
                      {Low16(1), Text(5, 20, 19), U8(25), Text(26, 21, kShort), Text(47, 21, kShort)}}}});
    rows.push_back({3,
                    "SVR_MT_LINESTATE",
                    "**ID:%d,[SVR_MT_LINESTATE] state:%d,Info:[%s]",
                    {I32(1), U8(5), Text(10, 21)},
                    AdapterEffect::None,
                    0x807C,
                    {{"LineState", {Low16(1), U8(5), Text(10, 21, kShort)}}}});
    // Type 4 is known but does nothing: no text, effect, message or event. Its row makes
    // FindRecordRow return a pointer, where a type without a row gives nullptr.
    rows.push_back({4, "", "", {}, AdapterEffect::None, 0, {}});
    {
        // Shared by the two events below, each of which gets its own copy. The number at 11 is
        // among these values but not in the log line.
        const std::vector<Field> args = {
            I16(1), I16(3), I16(5), I16(7), I16(9), I16(11), Text(13, 21, kShort), Text(34, 21, kShort),
            I16(55)};
        rows.push_back(
            {5,
             "SVR_MT_LINEINFO",
             "**ID:%d,[SVR_MT_LINEINFO] UserType:%d,dstID:%d,dstUserType:%d,dstStatu:%d,dstPhone:%s,"
             "dstUserName:%s,mixData:%d",
             {I16(1), I16(3), I16(5), I16(7), I16(9), Text(13, 21), Text(34, 21), I16(55)},
             AdapterEffect::None,
             0x8067,
             {{"otherIDTisInfoArrival2", args}, {"otherIDTisInfoArrival", args}}});
    }
    // Types 6 to 8 act on the adapter alone: they have an effect and a log line, but message 0 and
    // an empty event list.
    rows.push_back({6,
                    "SVR_MT_LINESTATUSVAILD",
                    "**ID:%d,[SVR_MT_LINESTATUSVAILD] ucDNDStateValid:%d,ucHoldPermissionValid:%d",
                    {I32(1), U8(5), U8(6)},
                    AdapterEffect::LineStatusValid,
                    0,
                    {}});
    rows.push_back({7,
                    "SVR_MT_LINE_DND_UPDATE",
                    "**ID:%d,[SVR_MT_LINE_DND_UPDATE] ucDND:%d",
                    {I32(1), U8(5)},
                    AdapterEffect::DndUpdate,
                    0,
                    {}});
    rows.push_back({8,
                    "SVR_MT_LINE_HOLD_PERMISSIBILITY",
                    "**ID:%d,[SVR_MT_LINE_HOLD_PERMISSIBILITY] ucHoldPerssibility:%d",
                    {I32(1), U8(5)},
                    AdapterEffect::HoldPermission,
                    0,
                    {}});
    {
        // This is layout A with every offset 4 lower: 5 becomes 1, 13 becomes 9, 55 becomes 51 and
        // 61 becomes 57. CallRow has the layout A offsets built in, so the row is written out
        // here, though CallLine still fits the order of the values.
        const std::vector<Field> log = {I16(1),       I16(3),  I16(5),  I16(7),  Text(9, 21),
                                        Text(30, 21), I16(51), I16(53), I16(55), Text(57, 21)};
        const std::vector<Field> args = {I16(1),
                                         I16(3),
                                         I16(5),
                                         I16(7),
                                         Text(9, 21, kShort),
                                         Text(30, 21, kShort),
                                         I16(51),
                                         I16(53),
                                         I16(55),
                                         Text(57, 21, kShort)};
        rows.push_back({9,
                        "SVR_MT_LINE_OUTOFSVC",
                        CallLine("SVR_MT_LINE_OUTOFSVC"),
                        log,
                        AdapterEffect::None,
                        0x8068,
                        {{"outOfService", args}}});
    }
    rows.push_back(CallRow(10, "SVR_MT_CALLOFFERING", 0x8069, "calledRing"));
    // Layout A with one more number, the IOFlag at 9, which pushes everything from there on back
    // by 2: the texts move from 13 and 34 to 15 and 36, the last one from 61 to 63. That makes
    // eleven values, one more than CallLine has room for.
    rows.push_back(
        {11,
         "SVR_MT_CALLCONNECTED",
         "**ID:%d,[SVR_MT_CALLCONNECTED] UserType:%d,IOFlag:%d,assID:%d,assUserType:%d,assPhone:%s,"
         "assUserName:%s,mixData:%d,holdUserID:%d,holsUserType:%d,holdUserPhone:%s",
         {I16(5), I16(7), I16(9), I16(11), I16(13), Text(15, 21), Text(36, 21), I16(57), I16(59), I16(61),
          Text(63, 21)},
         AdapterEffect::None,
         0x806A,
         {{"connected",
           {I16(5), I16(7), I16(9), I16(11), I16(13), Text(15, 21, kShort), Text(36, 21, kShort), I16(57),
            I16(59), I16(61), Text(63, 21, kShort)}}}});
    {
        RecordRow row = CallRow(12, "SVR_MT_CALLDISCONNECTED", 0x806B, "hurryHangUp");
        // CallRow leaves the condition at Always, so it has to be narrowed once a second event
        // shares the row. This must come before the insert below, after which emits[0] is the
        // other event.
        row.emits[0].when = When::UserTypeOther;
        // Copies the first six of the ten arguments, four numbers and two texts, before the insert
        // can move the elements they are read from.
        std::vector<Field> six(row.emits[0].args.begin(), row.emits[0].args.begin() + 6);
        // Goes to the front, so "freeing" comes before "hurryHangUp" in the row's event list.
        row.emits.insert(row.emits.begin(), EmitRow{"freeing", six, When::UserTypeFreeing});
        rows.push_back(row);
    }
    rows.push_back(CallRow(13, "SVR_MT_CALLIDLE", 0x806C, "idle"));
    rows.push_back(CallRow(14, "SVR_MT_CALLDIALTONE", 0x806D, "dial"));
    // Shares its message and event with type 14; only the type, the name and the log line tell the
    // two apart.
    rows.push_back(CallRow(15, "SVR_MT_CALLDIALING", 0x806D, "dial"));
    rows.push_back(CallRow(16, "SVR_MT_CALLRINGBACK", 0x806E, "onCall"));
    rows.push_back(BusyRow(17, "SVR_MT_CALLBUSY"));
    rows.push_back(BusyRow(18, "SVR_MT_CALLBUSYPROMT"));
    rows.push_back(TransferRow(19, "SVR_MT_CALLBETRANSFERED", 0x8070, "CallDivertPrompt"));
    rows.push_back(TransferRow(20, "SVR_MT_CALLTRANSFERSUCC", 0x8071, "CallDivertUpdate"));
    rows.push_back(TransferRow(21, "SVR_MT_CALLONHOLD", 0x8078, "HoldDataUpdate"));
    // Applies to the row just added, so each of these assignments has to stay directly behind its
    // own push_back.
    rows.back().afterLine = kNoEvent;
    // Neither this type nor type 23 has an event or a message; the layout B fields are used for
    // the log line alone.
    rows.push_back(TransferRow(22, "SVR_MT_CALLONHOLDPENDTRANSFER", 0, nullptr));
    rows.back().afterLine = kNoEvent;
    rows.push_back(TransferRow(23, "SVR_MT_CALLONHOLDPENDCONF", 0, nullptr));
    rows.back().afterLine = kNoEvent;
    // The log line has no placeholders, so its field list is empty. The last value is afterLine,
    // which most other rows leave at nullptr.
    rows.push_back({24,
                    "SVR_MT_DISCONNECT_PBX",
                    "[SVR_MT_DISCONNECT_PBX]",
                    {},
                    AdapterEffect::None,
                    0,
                    {},
                    "Ferrin ocx有too many事件对应此事件!"});
    rows.push_back(
        {25, "SVR_MT_RECONNECTED_PBX", "[SVR_MT_RECONNECTED_PBX]", {}, AdapterEffect::None, 0, {}, kNoEvent});
    rows.push_back(ErrorRow(26, "DMT_SOCKERROR", 0x8075, "sockError"));
    // Event names are compared letter by letter with the event table, so respelling this one here
    // alone would make Resolve throw.
    rows.push_back({27,
                    "SVR_MT_MIXDATAUPDATE",
                    "**ID:%d,[SVR_MT_MIXDATAUPDATE] UserType:%d,states:%d,mixData:%d",
                    {I16(1), I16(3), I16(5), I16(7)},
                    AdapterEffect::None,
                    0x8072,
                    {{"MixDataUdpate", {I16(1), I16(3), I16(5), I16(7)}}}});
    rows.push_back({28,
                    "SVR_MT_NODISTRUB",
                    "**ID:%d,[SVR_MT_NODISTRUB] UserType:%d,result:%d,ext:%s",
                    {I16(1), I16(3), I16(5), Text(7, 30)},
                    AdapterEffect::None,
                    0x8073,
                    {{"NoDisturbCtrl", {I16(1), I16(3), I16(5), Text(7, 30)}}}});
    // Numbers and texts alternate without gaps: the text at 49 ends at 69, the number at 70 takes
    // two bytes and the last text starts at 72.
    rows.push_back(
        {29,
         "SVR_MT_BASEINFOARRIVAL",
         "**ID:%d,[SVR_MT_BASEINFOARRIVAL] UserType:%d,phone:%s,userName:%s,srvCls:%d,srvClsName:%s,"
         "maxConnectTime:%d,funCodeDesc:%s",
         {I16(1), I16(3), Text(5, 21), Text(26, 21), I16(47), Text(49, 21), I16(70), Text(72, 21)},
         AdapterEffect::None,
         0x8074,
         {{"baseInfoArrival",
           {I16(1), I16(3), Text(5, 21, kShort), Text(26, 21, kShort), I16(47), Text(49, 21, kShort), I16(70),
            Text(72, 21, kShort)}}}});
    rows.push_back(TrunkRow(30, "SVR_MT_INTRKALLOC", 0x8076, "inTrunkAllocated2"));
    rows.push_back(TrunkRow(31, "SVR_MT_OUTTRKALLOC", 0x8077, "outTrunkAllocated2"));
    rows.push_back(ErrorRow(32, "DMT_ERROROCCUR", 0x8079, "errorOccur"));
    rows.push_back({33,
                    "SVR_MT_LINEVOLTAGE",
                    "**ID:[%d],[SVR_MT_LINEVOLTAGE] volt:[%d]",
                    {I32(1), I16(5)},
                    AdapterEffect::None,
                    0x807A,
                    {{"LineVoltage", {Low16(1), I16(5)}}}});
    rows.push_back({34,
                    "SVR_MT_BOARDCOUNT",
                    "** [SVR_MT_BOARDCOUNT] boardcount:[%d]",
                    {I16(1)},
                    AdapterEffect::None,
                    0x807D,
                    {{"BoardCount", {I16(1)}}}});
    // The second number goes to the event as signed decimal text, which keeps all 32 bits where a
    // 16-bit parameter would not. A field with every bit set arrives as "-1". The ID at 1 is still
    // cut to 16 bits.
    rows.push_back({35,
                    "SVR_MT_BOARDSN",
                    "** [SVR_MT_BOARDSN] brdid:[%d],brdsn:[%d]",
                    {I32(1), I32(5)},
                    AdapterEffect::None,
                    0x807E,
                    {{"BoardSN", {Low16(1), I32Text(5)}}}});
    rows.push_back({36,
                    "SVR_MT_BOARDACCREDITID",
                    "** [SVR_MT_BOARDACCREDITID] brdid:[%d],accreditid:[%d]",
                    {I32(1), I32(5)},
                    AdapterEffect::None,
                    0x807F,
                    {{"BoardAccreditID", {Low16(1), I32Text(5)}}}});
    // The event fields follow the parameters and not the record: the text at 1021 comes before the
    // one at 249, and those at 47 and 68 come last. The text at 1021 also reaches furthest into
    // the record, ending at byte 1041, so there is little room left below kRecordSize for moving
    // it.
    rows.push_back({37,
                    "SVR_MT_RECCDRDATA",
                    "**ID:[%d] [SVR_MT_RECCDRDATA],caller:[%s],called:[%s],voicefile:[%s].",
                    {I32(1), Text(5, 21), Text(26, 21), Text(249, 256)},
                    AdapterEffect::None,
                    0x8080,
                    {{"RecCdrData",
                      {Low16(1), Text(5, 21), Text(26, 21), I16(247), Text(137, 20), Text(157, 20),
                       Text(177, 20), Text(197, 20), Text(1021, 21), Text(249, 256), Text(505, 256),
                       Text(761, 256), I16(1017), Text(47, 21), Text(68, 21)}}}});
    rows.push_back(PmsRowC(38, "SVR_MT_DEV_SETCOS", "cos", 0x8081, "OnPmsSetCos"));
    rows.push_back(PmsRowC(39, "SVR_MT_DEV_GETCOS", "cos", 0x8082, "OnPmsGetCos"));
    // The FF in this line and in types 41 and 45 to 47 is fixed text, not a value, so the field
    // list starts with the first real placeholder.
    rows.push_back({40,
                    "SVR_MT_DEV_SETPBXCLOCK",
                    "**ID:[FF],[SVR_MT_DEV_SETPBXCLOCK] clock:[%s]",
                    {Text(5, 30)},
                    AdapterEffect::None,
                    0x8083,
                    {{"OnPmsSetPbxClock", {Text(5, 30)}}}});
    rows.push_back({41,
                    "SVR_MT_DEV_GETPBXCLOCK",
                    "**ID:[FF],[SVR_MT_DEV_GETPBXCLOCK] clock:[%s]",
                    {Text(5, 30)},
                    AdapterEffect::None,
                    0x8084,
                    {{"OnPmsGetPbxClock", {Text(5, 30)}}}});
    // The event gets two pairs of a number and a text, at 5 and 7 and again at 37 and 39; the log
    // line shows the first pair only. Type 43 reads the same fields.
    rows.push_back({42,
                    "SVR_MT_DEV_SETREMINDER",
                    "**ID:[%d],[SVR_MT_DEV_SETREMINDER] clock:[%s]",
                    {I16(5), Text(7, 30)},
                    AdapterEffect::None,
                    0x8085,
                    {{"OnPmsSetReminder", {I16(5), Text(7, 30), I16(37), Text(39, 30)}}}});
    rows.push_back({43,
                    "SVR_MT_DEV_GETREMINDER",
                    "**ID:[%d],[SVR_MT_DEV_GETREMINDER] clock:[%s]",
                    {I16(5), Text(7, 30)},
                    AdapterEffect::None,
                    0x8086,
                    {{"OnPmsGetReminder", {I16(5), Text(7, 30), I16(37), Text(39, 30)}}}});
    rows.push_back(PmsRowC(44, "SVR_MT_DEV_RESETREMINDER", "ret", 0x8087, "OnPmsResetReminder"));
    rows.push_back({45,
                    "SVR_MT_DEV_SETSMDRON",
                    "**ID:[FF],[SVR_MT_DEV_SETSMDRON] ret:[%d]",
                    {I16(5)},
                    AdapterEffect::None,
                    0x8088,
                    {{"OnPmsSetSmdrOn", {I16(5)}}}});
    rows.push_back({46,
                    "SVR_MT_DEV_SETSMDROFF",
                    "**ID:[FF],[SVR_MT_DEV_SETSMDROFF] ret:[%d]",
                    {I16(5)},
                    AdapterEffect::None,
                    0x8089,
                    {{"OnPmsSetSmdrOff", {I16(5)}}}});
    // Four 32-bit numbers at 5, 9, 13 and 17 come first. The middle two are passed as their low 16
    // bits, the outer two whole. Seven texts of 30 bytes follow from 21 on, each starting where
    // the one before it ends.
    rows.push_back({47,
                    "SVR_MT_DEV_GETSMDR",
                    "**ID:[FF],[SVR_MT_DEV_GETSMDR] ACCID:[%d]",
                    {I32(5)},
                    AdapterEffect::None,
                    0x808A,
                    {{"OnPmsGetSmdr",
                      {I32(5), Low16(9), Low16(13), I32(17), Text(21, 30), Text(51, 30), Text(81, 30),
                       Text(111, 30), Text(141, 30), Text(171, 30), Text(201, 30)}}}});
    rows.push_back(PmsRowC(48, "SVR_MT_DEV_ROOMCHECKIN", "ret", 0x808B, "OnPmsRoomCheckIn"));
    rows.push_back(PmsRowC(49, "SVR_MT_DEV_ROOMCHECKOUT", "ret", 0x808C, "OnPmsRoomCheckOut"));
    rows.push_back(PmsRowC(50, "SVR_MT_DEV_ROOMCLEANUP", "ret", 0x808D, "OnPmsRoomCleanUp"));
    rows.push_back({51,
                    "SVR_MT_DEV_SETEXTNUMBER",
                    "**ID:[%d],[SVR_MT_DEV_SETEXTNUMBER] ret:[%d]",
                    {I16(5), I16(7)},
                    AdapterEffect::None,
                    0x808E,
                    {{"OnPmsSetExtNumber", {I16(5), I16(7), Text(39, 30)}}}});
    rows.push_back({52,
                    "SVR_MT_DEV_SETEXTNAME",
                    "**ID:[%d],[SVR_MT_DEV_SETEXTNAME] ret:[%d]",
                    {I16(5), I16(7)},
                    AdapterEffect::None,
                    0x808F,
                    {{"OnPmsSetExtName", {I16(5), I16(7), Text(9, 30)}}}});
    // The record carries no line ID; the log line shows the adapter's.
    rows.push_back({53,
                    "SVR_MT_DEV_GETPBXINFO",
                    "**ID:[%d],[SVR_MT_DEV_GETPBXINFO] pbxversion:[%s]",
                    {LoginId(), Text(5, 20)},
                    AdapterEffect::None,
                    0x8090,
                    {{"OnPmsGetPbxInfo",
                      {Text(5, 20), Text(25, 20), Text(45, 20), Text(65, 20), Text(85, 10), Text(95, 10),
                       Text(105, 20), Text(125, 10), Text(135, 20), Text(155, 10)}}}});
    // The number at 131 is the only 32-bit one in this row, which is why the next starts at 135
    // and not at 133.
    rows.push_back({54,
                    "SVR_MT_DEV_GETEXTPMSINFO",
                    "**ID:[%d],[SVR_MT_DEV_GETEXTPMSINFO]",
                    {I16(5)},
                    AdapterEffect::None,
                    0x8091,
                    {{"OnPmsGetExtPmsInfo",
                      {I16(5), Text(7, 30), Text(37, 30), I16(67), Text(69, 30), I16(99), Text(101, 30),
                       I32(131), I16(135), I16(137), Text(139, 30)}}}});
    // Three pairs of a number and a text, 32 bytes apart: 5 and 7, 37 and 39, 69 and 71.
    rows.push_back(
        {55,
         "SVR_MT_DEV_EXECREMINDER",
         "**ID:[%d],[SVR_MT_DEV_EXECREMINDER]",
         {I16(5)},
         AdapterEffect::None,
         0x8092,
         {{"pmsExecReminder", {I16(5), Text(7, 30), I16(37), Text(39, 30), I16(69), Text(71, 30)}}}});
    rows.push_back({56,
                    "SVR_MT_ACDQUEUECALLS",
                    "**[SVR_MT_ACDQUEUECALLS],calls:[%d]",
                    {I16(1)},
                    AdapterEffect::None,
                    0x8093,
                    {{"AcdQueueCalls", {I16(1)}}}});
    rows.push_back({57,
                    "SVR_MT_ACDLOGINAGENTS",
                    "**[SVR_MT_ACDLOGINAGENTS],agents:[%d]",
                    {I16(1)},
                    AdapterEffect::None,
                    0x8094,
                    {{"AcdLoginAgents", {I16(1)}}}});
    // Caller and called are logged from 26 and 47, not from 5 and 26 as for type 37, because
    // another 21-byte text comes first. The event's last two values come from 130 and 110, in that
    // order, although both lie before the texts from 140 on.
    rows.push_back({58,
                    "SVR_MT_CAPCDRDATA",
                    "**ID:[%d] [SVR_MT_CAPCDRDATA],caller:[%s],called:[%s],voicefile:[%s].",
                    {I32(1), Text(26, 21), Text(47, 21), Text(222, 256)},
                    AdapterEffect::None,
                    0x8095,
                    {{"CapCdrData",
                      {Low16(1), Text(5, 21), Text(26, 21), Text(47, 21), I16(220), Text(140, 20),
                       Text(160, 20), Text(180, 20), Text(200, 20), Text(222, 256), Text(478, 256),
                       Text(734, 256), Text(130, 10), Text(110, 20)}}}});
    // The two values are used in opposite orders: the log line takes the text first, the event the
    // number. The asterisks in the brackets are fixed text.
    rows.push_back({59,
                    "SVR_MT_GETPBXIDLEAGENT",
                    "**ID:[**] [SVR_MT_GETPBXIDLEAGENT],caller:[%s],groupid:[%d].",
                    {Text(1, 21), I16(22)},
                    AdapterEffect::None,
                    0x8096,
                    {{"GetPbxIdleAgent", {I16(22), Text(1, 21)}}}});
    return rows;
}

// Binds each emit to its event's dispatch id; a name or an argument count that does not match the
// event table is a fault of this file, caught on first use.
void Resolve(std::vector<RecordRow>& rows) {
    for (RecordRow& row : rows) {
        for (EmitRow& emit : row.emits) {
            bool found = false;
            // The search doesn't stop at a match, so if the event table held a name twice, the
            // later entry's dispatch id would stay.
            for (const EventRow& event : EventRows()) {
                if (std::strcmp(event.name, emit.event) != 0)
                    continue;
                emit.dispid = event.dispid;
                found = true;
            }
            // An unknown name would otherwise leave dispid at 0 and go unnoticed until a record of
            // that type came in.
            if (!found)
                throw std::logic_error(std::string("record table names unknown event ") + emit.event);
        }
    }
}

}  // namespace

const std::vector<RecordRow>& RecordRows() {
    // Built on the first call, and only once even if several threads get here together. If Resolve
    // throws, the static stays uninitialised, and the next call builds again and throws again.
    static const std::vector<RecordRow> rows = [] {
        auto built = BuildRows();
        // Has to run while the list can still be changed, since callers only ever see it as const.
        Resolve(built);
        return built;
    }();
    return rows;
}

const RecordRow* FindRecordRow(std::uint8_t type) {
    static const std::array<const RecordRow*, 256> byType = [] {
        // The braces set all 256 entries to nullptr, which is what a type without a row returns.
        std::array<const RecordRow*, 256> table{};
        // The stored pointers stay valid because the list is static and never changes after it is
        // built. If two rows had the same type, the later one would win.
        for (const RecordRow& row : RecordRows())
            table[row.type] = &row;
        return table;
    }();
    // Needs no range check: a std::uint8_t can't exceed 255, the last index of the array.
    return byType[type];
}

}  // namespace telvane
