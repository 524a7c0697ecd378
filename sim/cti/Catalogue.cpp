/*
 * Describes the byte layout of the requests and events of the CTI protocol as data, so that code
 * can look up a message and its fields instead of hard-coding offsets. Small builder functions
 * make single fields, others make field lists that several messages share, and BuildRequests and
 * BuildEvents assemble them into rows of id, name, total length and fields. Each table is built
 * once, on first use, and stays unchanged afterwards. The Find functions scan the tables in row
 * order and return pointers into them, or null when nothing matches.
 */
#include "sim/cti/Catalogue.h"

#include <charconv>

namespace q5::sim {
namespace {

using K = FieldKind;

// The base of the other field builders. Offset and width are in bytes, and the offset counts from
// the start of the message, not from the end of the previous field. Nothing here checks that
// fields meet or fit the row's length, so inserting a field means moving the later offsets and the
// length by hand.
FieldSpec F(const char* name, int offset, int width, FieldKind kind) {
    return {name, offset, width, kind};
}
FieldSpec U8(const char* name, int offset) {
    return F(name, offset, 1, K::U8);
}
FieldSpec I16(const char* name, int offset) {
    return F(name, offset, 2, K::I16);
}
FieldSpec I32(const char* name, int offset) {
    return F(name, offset, 4, K::I32);
}
// The sequence number takes bytes 1 to 4, so in the layouts that begin with it the next field
// starts at offset 5.
FieldSpec Seq() {
    return F("seq", 1, 4, K::U32);
}
// Text and TextTerminated fields take up the same room, the full width, so choosing the wrong one
// of Txt and Term shows neither in the offsets nor in the row length. The kind is the only thing
// that tells them apart.
FieldSpec Txt(const char* name, int offset, int width) {
    return F(name, offset, width, K::Text);
}
FieldSpec Term(const char* name, int offset, int width) {
    return F(name, offset, width, K::TextTerminated);
}
// Every field made here has the name reserved, and FindField returns the first match. A row with
// two such fields could therefore reach only the first by name; the rows below use at most one.
FieldSpec Zero(int offset, int width) {
    return F("reserved", offset, width, K::Zero);
}
// A field whose value belongs to the layout. The width follows from the kind: 2 bytes for I16 and
// 4 for any other, so it suits I16 and the 4-byte kinds but not U8 or text. The value is held in
// 64 bits, which keeps 0xFFFFFFFF as 4294967295 rather than -1.
FieldSpec Fixed(const char* name, int offset, FieldKind kind, int64_t value) {
    FieldSpec f = F(name, offset, kind == K::I16 ? 2 : 4, kind);
    f.fixed = true;
    f.fixedValue = value;
    return f;
}

// The 4-byte form of lineID, which ends at byte 9. Other requests carry a 2-byte lineID at the
// same offset, so the width has to come from the row and not from the field's name.
std::vector<FieldSpec> LineId32() {
    return {I32("lineID", 5)};
}
// Shared by the start and stop requests, which therefore have the same length: the port at 37 plus
// 2 bytes gives 39.
std::vector<FieldSpec> RemoteListen() {
    return {I16("lineID", 5), Txt("remoteIP", 7, 30), I16("remotePort", 37)};
}
// Like RemoteListen up to byte 37, but a second 30-byte text follows instead of a port, which
// makes 67 bytes.
std::vector<FieldSpec> LocalListen() {
    return {I16("lineID", 5), Txt("src", 7, 30), Txt("dst", 37, 30)};
}
// The text starts at 7, right after the 2-byte lineID, and its 30 bytes end at 37, the length of
// each row that uses this list.
std::vector<FieldSpec> PmsExt() {
    return {I16("lineID", 5), Term("ext", 7, 30)};
}
// Two 2-byte numbers fill the same bytes 5 to 8 as the single number of LineId32. Both kinds of
// row are 9 bytes long, so the length alone does not tell which layout applies.
std::vector<FieldSpec> AgentPair() {
    return {I16("lineID", 5), I16("dstID", 7)};
}

// Request fields start at offset 5; the first five bytes count in the length but belong to no
// field, which is why a request without fields has length 5. From there the fields follow each
// other without gaps, so offset plus width of the last one equals the row's length: in CLT_MT_DIAL
// the phone at 9 with 20 bytes gives 29. Id 75 occurs twice, with lengths 73 and 13, and the order
// of those two rows decides what FindRequest falls back to.
std::vector<MessageSpec> BuildRequests() {
    return {
        {2, "CLT_MT_CALLCANCEL", 9, LineId32()},
        {3, "CLT_MT_LINEPARK", 39, {I16("lineID", 5), I16("parkFlag", 7), Txt("ext", 9, 30)}},
        {5, "CLT_MT_CALLHOLD", 9, LineId32()},
        {6, "CLT_MT_CALLUNHOLD", 9, LineId32()},
        {7, "CLT_MT_CALLDIVERT", 9, LineId32()},
        {8, "CLT_MT_COMPLETEDIVERT", 9, LineId32()},
        {15, "CLT_MT_CALLDIVERTEX", 29, {I32("lineID", 5), Txt("phone", 9, 20)}},
        {16, "CLT_MT_CANCELDIVERT", 9, LineId32()},
        {18, "CLT_MT_DIAL", 29, {I32("lineID", 5), Txt("phone", 9, 20)}},
        {19, "CLT_MT_ONHOOK", 9, LineId32()},
        {20, "CLT_MT_OFFHOOK", 9, LineId32()},
        {27, "CLT_MT_SETNODISTURB", 40, {I32("lineID", 5), U8("setFlag", 9), Term("ext", 10, 30)}},
        {31, "CLT_MT_QUERYUSERINFO", 9, LineId32()},
        {32, "CLT_MT_GETTISSTATUS", 9, LineId32()},
        {33, "CLT_MT_GETOTHERIDTISSTATU", 11, {I16("lineID", 5), I16("UserType", 7), I16("dstID", 9)}},
        {34, "CLT_MT_GETLINEVOLTAGE", 7, {I16("lineID", 5)}},
        {35, "CLT_MT_STARTREMOTELISTEN", 39, RemoteListen()},
        {36, "CLT_MT_STOPREMOTELISTEN", 39, RemoteListen()},
        {37,
         "CLT_MT_STARTSENDSMS",
         179,
         {I32("sid", 5), Txt("caller", 9, 21), Txt("called", 30, 21), Txt("content", 51, 128)}},
        {38,
         "CLT_MT_STARTRECORD",
         311,
         {I32("sid", 5), I16("lineID", 9), Txt("file", 11, 256), Txt("caller", 267, 21),
          Txt("called", 288, 21), I16("dir", 309)}},
        {39, "CLT_MT_STOPRECORD", 255, {I32("sid", 5), I16("lineID", 9), Zero(11, 244)}},
        {40, "CLT_MT_PLAYFILE", 263, {Txt("fileName", 5, 256), I16("format", 261)}},
        {41, "CLT_MT_PLAYPAUSE", 5, {}},
        {42, "CLT_MT_PLAYRESTART", 5, {}},
        {43, "CLT_MT_PLAYSTOP", 5, {}},
        {44, "CLT_MT_STARTLISTEN", 67, LocalListen()},
        {45, "CLT_MT_STOPLISTEN", 67, LocalListen()},
        {46, "CLT_MT_GETBOARDCOUNT", 5, {}},
        {47, "CLT_MT_GETBOARDSN", 7, {I16("boardId", 5)}},
        {48, "CLT_MT_GETACCREDITID", 7, {I16("boardId", 5)}},
        {49, "CLT_MT_DEV_SETCOS", 39, {I16("lineID", 5), I16("cos", 7), Term("ext", 9, 30)}},
        {50, "CLT_MT_DEV_GETCOS", 37, PmsExt()},
        {51, "CLT_MT_DEV_SETPBXCLOCK", 35, {Term("dateTime", 5, 30)}},
        {52, "CLT_MT_DEV_GETPBXCLOCK", 5, {}},
        {53,
         "CLT_MT_DEV_SETREMINDER",
         68,
         {I16("lineID", 5), Term("ext", 7, 30), Term("dateTime", 37, 30), U8("mode", 67)}},
        {54, "CLT_MT_DEV_GETREMINDER", 37, PmsExt()},
        {55, "CLT_MT_DEV_RESETREMINDER", 37, PmsExt()},
        {56, "CLT_MT_DEV_SETSMDRON", 5, {}},
        {57, "CLT_MT_DEV_SETSMDROFF", 5, {}},
        {58, "CLT_MT_DEV_GETSMDR", 9, {I32("accountId", 5)}},
        {59, "CLT_MT_DEV_ROOMCHECKIN", 37, PmsExt()},
        {60, "CLT_MT_DEV_ROOMCHECKOUT", 37, PmsExt()},
        {61, "CLT_MT_DEV_ROOMCLEANUP", 37, PmsExt()},
        {62, "CLT_MT_DEV_SETEXTNUMBER", 67, {I16("lineID", 5), Term("number", 7, 30), Term("ext", 37, 30)}},
        {63, "CLT_MT_DEV_SETEXTNAME", 67, {I16("lineID", 5), Term("name", 7, 30), Term("ext", 37, 30)}},
        {64, "CLT_MT_DEV_GETPBXINFO", 67, {Zero(5, 62)}},
        {65, "CLT_MT_DEV_GETEXTPMSINFO", 37, PmsExt()},
        {66, "CLT_MT_ACDQUEUECALLS", 5, {}},
        {67, "CLT_MT_ACDLOGINAGENTS", 5, {}},
        {68, "CLT_MT_AGENTBARGE", 9, AgentPair()},
        {69, "CLT_MT_AGENTDISCONN", 9, AgentPair()},
        {70, "CLT_MT_AGENTCONN", 9, AgentPair()},
        {71, "CLT_MT_AGENTOBSERVE", 9, AgentPair()},
        {72, "CLT_MT_AGENTEMERGENCYCALL", 9, AgentPair()},
        {73, "CLT_MT_AGENTTOIVRSCORE", 9, AgentPair()},
        {74, "CLT_MT_AGENTTOIVRPWDVALID", 9, AgentPair()},
        {75,
         "CLT_MT_IVRCALLINPRESET",
         73,
         {I16("lineID", 5), Txt("caller", 7, 30), Txt("called", 37, 30),
          Fixed("fixed", 67, K::U32, 0xFFFFFFFF), I16("flowId", 71)}},
        {75,
         "CLT_MT_IVRCALLINCANCEL",
         13,
         {I16("lineID", 5), Fixed("fixed", 7, K::U32, 0xFFFFFFFF), I16("flowId", 11)}},
        {77,
         "CLT_MT_SETPBXIDLEAGENT",
         51,
         {Txt("callerId", 5, 21), I16("groupId", 26), I16("agentId", 28), Txt("agentNumber", 30, 21)}},
        {78, "CLT_MT_LOADCONFIGTAB", 7, {I16("tableKind", 5)}},
        {79,
         "CLT_MT_LINEDIALEX",
         101,
         {I32("lineID", 5), Fixed("fixed", 9, K::I16, 0), Txt("called", 11, 30), Txt("caller", 41, 30),
          Txt("orgcaller", 71, 30)}},
        {80,
         "CLT_MT_LINECALLPICKUP",
         83,
         {I32("lineID", 5), Txt("ext", 9, 20), I32("dstID", 29), Txt("dstExt", 33, 20), Zero(53, 30)}},
        {81,
         "CLT_MT_AGENTTOIVR",
         269,
         {I16("lineID", 5), I16("dstID", 7), I16("transferMode", 9), I16("flowId", 11),
          Term("message", 13, 256)}},
    };
}

// Ends at 61 + 21 = 82, the length of the rows that use it. SVR_MT_CALLCONNECTED has its own list
// because an IOFlag at offset 9 pushes the later fields back by two bytes, to 84.
std::vector<FieldSpec> LayoutA() {
    return {Seq(),
            I16("ID", 5),
            I16("UserType", 7),
            I16("assID", 9),
            I16("assUserType", 11),
            Txt("assPhone", 13, 21),
            Txt("assUserName", 34, 21),
            I16("mixData", 55),
            I16("holdUserID", 57),
            I16("holdUserType", 59),
            Txt("holdUserPhone", 61, 21)};
}

// Has the fields of Busy with a 2-byte status inserted at offset 9, so assID and everything after
// it sit two bytes later and the length is 57 instead of 55.
std::vector<FieldSpec> LayoutB() {
    return {Seq(),
            I16("ID", 5),
            I16("UserType", 7),
            I16("status", 9),
            I16("assID", 11),
            I16("assUserType", 13),
            Txt("assPhone", 15, 21),
            Txt("assUserName", 36, 21)};
}

// The caller names the number at offset 7: cos for the two COS answers and ret for the others, so
// FindField has to be asked for the name that fits the message. The callers pass string literals,
// which last as long as the program.
std::vector<FieldSpec> LayoutC(const char* value) {
    return {Seq(), I16("ID", 5), I16(value, 7), Txt("ext", 9, 30)};
}

// The same as LayoutA up to assUserName, but without mixData and the three hold fields, so it
// stops at 34 + 21 = 55.
std::vector<FieldSpec> Busy() {
    return {Seq(),
            I16("ID", 5),
            I16("UserType", 7),
            I16("assID", 9),
            I16("assUserType", 11),
            Txt("assPhone", 13, 21),
            Txt("assUserName", 34, 21)};
}

// Carries no sequence number, so its fields start at offset 1. The number called assID in the
// other layouts is named assUserID here, and a lookup by name has to use that spelling.
std::vector<FieldSpec> TrunkAlloc() {
    return {I16("ID", 1),          I16("UserType", 3),      I16("IOFlag", 5),          I16("assUserID", 7),
            I16("assUserType", 9), Txt("assPhone", 11, 21), Txt("assUserName", 32, 21)};
}

// Used for the set and get answers; the reset answer carries only a result and uses LayoutC. The
// mode is 2 bytes wide here, but a single byte in the request CLT_MT_DEV_SETREMINDER.
std::vector<FieldSpec> Reminder() {
    return {Seq(), I16("ID", 5), Txt("clock", 7, 30), I16("mode", 37), Txt("ext", 39, 30)};
}

// Event fields start at offset 1, so an event without fields has length 1. The fields follow each
// other without gaps except in DMT_SOCKERROR and DMT_ERROROCCUR. Both put the description at 5 to
// 130 and errorCode at 132, which leaves byte 131 uncovered; the first also skips byte 1, the
// second bytes 1 to 4. Closing those gaps would shift errorCode away from its place. Names such as
// reserved89 carry their offset, which keeps them distinct within a row.
std::vector<MessageSpec> BuildEvents() {
    return {
        {0, "SVR_MT_LOGIN_SUCC", 6, {I32("ID", 1), U8("UserType", 5)}},
        {1, "SVR_MT_LOGIN_FAIL", 6, {I32("ID", 1), U8("failReason", 5)}},
        {2,
         "SVR_MT_LINENUMBER",
         68,
         {I32("ID", 1), Txt("ExtNumb", 5, 20), U8("IOFlag", 25), Txt("caller", 26, 21),
          Txt("callee", 47, 21)}},
        {3,
         "SVR_MT_LINESTATE",
         31,
         {I32("ID", 1), U8("state", 5), Txt("reserved6", 6, 4), Txt("Info", 10, 21)}},
        {4, "SVR_MT_UNNAMED_4", 5, {I32("value", 1)}},
        {5,
         "SVR_MT_LINEINFO",
         57,
         {I16("ID", 1), I16("UserType", 3), I16("dstID", 5), I16("dstUserType", 7), I16("dstStatu", 9),
          I16("srvCls", 11), Txt("dstPhone", 13, 21), Txt("dstUserName", 34, 21), I16("mixData", 55)}},
        {6,
         "SVR_MT_LINESTATUSVAILD",
         7,
         {I32("ID", 1), U8("ucDNDStateValid", 5), U8("ucHoldPermissionValid", 6)}},
        {7, "SVR_MT_LINE_DND_UPDATE", 6, {I32("ID", 1), U8("ucDND", 5)}},
        {8, "SVR_MT_LINE_HOLD_PERMISSIBILITY", 6, {I32("ID", 1), U8("ucHoldPerssibility", 5)}},
        {9,
         "SVR_MT_LINE_OUTOFSVC",
         78,
         {I16("ID", 1), I16("UserType", 3), I16("assID", 5), I16("assUserType", 7), Txt("assPhone", 9, 21),
          Txt("assUserName", 30, 21), I16("mixData", 51), I16("holdUserID", 53), I16("holdUserType", 55),
          Txt("holdUserPhone", 57, 21)}},
        {10, "SVR_MT_CALLOFFERING", 82, LayoutA()},
        {11,
         "SVR_MT_CALLCONNECTED",
         84,
         {Seq(), I16("ID", 5), I16("UserType", 7), I16("IOFlag", 9), I16("assID", 11), I16("assUserType", 13),
          Txt("assPhone", 15, 21), Txt("assUserName", 36, 21), I16("mixData", 57), I16("holdUserID", 59),
          I16("holdUserType", 61), Txt("holdUserPhone", 63, 21)}},
        {12, "SVR_MT_CALLDISCONNECTED", 82, LayoutA()},
        {13, "SVR_MT_CALLIDLE", 82, LayoutA()},
        {14, "SVR_MT_CALLDIALTONE", 82, LayoutA()},
        {15, "SVR_MT_CALLDIALING", 82, LayoutA()},
        {16, "SVR_MT_CALLRINGBACK", 82, LayoutA()},
        {17, "SVR_MT_CALLBUSY", 55, Busy()},
        {18, "SVR_MT_CALLBUSYPROMT", 55, Busy()},
        {19, "SVR_MT_CALLBETRANSFERED", 57, LayoutB()},
        {20, "SVR_MT_CALLTRANSFERSUCC", 57, LayoutB()},
        {21, "SVR_MT_CALLONHOLD", 57, LayoutB()},
        {22, "SVR_MT_CALLONHOLDPENDTRANSFER", 57, LayoutB()},
        {23, "SVR_MT_CALLONHOLDPENDCONF", 57, LayoutB()},
        {24, "SVR_MT_DISCONNECT_PBX", 1, {}},
        {25, "SVR_MT_RECONNECTED_PBX", 1, {}},
        {26,
         "DMT_SOCKERROR",
         136,
         {I16("lineID", 2), U8("flag", 4), Txt("description", 5, 126), I32("errorCode", 132)}},
        {27,
         "SVR_MT_MIXDATAUPDATE",
         9,
         {I16("ID", 1), I16("UserType", 3), I16("states", 5), I16("mixData", 7)}},
        {28, "SVR_MT_NODISTRUB", 37, {I16("ID", 1), I16("UserType", 3), I16("result", 5), Txt("ext", 7, 30)}},
        {29,
         "SVR_MT_BASEINFOARRIVAL",
         93,
         {I16("ID", 1), I16("UserType", 3), Txt("phone", 5, 21), Txt("userName", 26, 21), I16("srvCls", 47),
          Txt("srvClsName", 49, 21), I16("maxConnectTime", 70), Txt("funCodeDesc", 72, 21)}},
        {30, "SVR_MT_INTRKALLOC", 53, TrunkAlloc()},
        {31, "SVR_MT_OUTTRKALLOC", 53, TrunkAlloc()},
        {32, "DMT_ERROROCCUR", 136, {Txt("description", 5, 126), I32("errorCode", 132)}},
        {33, "SVR_MT_LINEVOLTAGE", 7, {I32("ID", 1), I16("volt", 5)}},
        {34, "SVR_MT_BOARDCOUNT", 3, {I16("boardcount", 1)}},
        {35, "SVR_MT_BOARDSN", 9, {I32("brdid", 1), I32("brdsn", 5)}},
        {36, "SVR_MT_BOARDACCREDITID", 9, {I32("brdid", 1), I32("accreditid", 5)}},
        {37,
         "SVR_MT_RECCDRDATA",
         1042,
         {I32("ID", 1),
          Txt("caller", 5, 21),
          Txt("called", 26, 21),
          Txt("diverter", 47, 21),
          Txt("diverted", 68, 21),
          Txt("reserved89", 89, 12),
          Txt("reserved101", 101, 20),
          I16("reserved121", 121),
          Txt("reserved123", 123, 12),
          I16("reserved135", 135),
          Txt("startTime", 137, 20),
          Txt("stopTime", 157, 20),
          Txt("onCallTime", 177, 20),
          Txt("calledRingTime", 197, 20),
          Txt("reserved217", 217, 30),
          I16("dir", 247),
          Txt("voiceFile", 249, 256),
          Txt("voicePath", 505, 256),
          Txt("netPath", 761, 256),
          I16("format", 1017),
          I16("reserved1019", 1019),
          Txt("publicTelephone", 1021, 21)}},
        {38, "SVR_MT_DEV_SETCOS", 39, LayoutC("cos")},
        {39, "SVR_MT_DEV_GETCOS", 39, LayoutC("cos")},
        {40, "SVR_MT_DEV_SETPBXCLOCK", 35, {Seq(), Txt("clock", 5, 30)}},
        {41, "SVR_MT_DEV_GETPBXCLOCK", 35, {Seq(), Txt("clock", 5, 30)}},
        {42, "SVR_MT_DEV_SETREMINDER", 69, Reminder()},
        {43, "SVR_MT_DEV_GETREMINDER", 69, Reminder()},
        {44, "SVR_MT_DEV_RESETREMINDER", 39, LayoutC("ret")},
        {45, "SVR_MT_DEV_SETSMDRON", 7, {Seq(), I16("ret", 5)}},
        {46, "SVR_MT_DEV_SETSMDROFF", 7, {Seq(), I16("ret", 5)}},
        {47,
         "SVR_MT_DEV_GETSMDR",
         231,
         {Seq(), I32("ACCID", 5), I32("callKind", 9), I32("callCondition", 13), I32("duration", 17),
          Txt("startTime", 21, 30), Txt("originatingNumber", 51, 30), Txt("destinationNumber", 81, 30),
          Txt("dialed", 111, 30), Txt("callerId", 141, 30), Txt("callerIdName", 171, 30),
          Txt("accountCode", 201, 30)}},
        {48, "SVR_MT_DEV_ROOMCHECKIN", 39, LayoutC("ret")},
        {49, "SVR_MT_DEV_ROOMCHECKOUT", 39, LayoutC("ret")},
        {50, "SVR_MT_DEV_ROOMCLEANUP", 39, LayoutC("ret")},
        {51,
         "SVR_MT_DEV_SETEXTNUMBER",
         69,
         {Seq(), I16("ID", 5), I16("ret", 7), Txt("reserved9", 9, 30), Txt("ext", 39, 30)}},
        {52,
         "SVR_MT_DEV_SETEXTNAME",
         69,
         {Seq(), I16("ID", 5), I16("ret", 7), Txt("ext", 9, 30), Txt("reserved39", 39, 30)}},
        {53,
         "SVR_MT_DEV_GETPBXINFO",
         165,
         {Seq(), Txt("PBXVersion", 5, 20), Txt("PBXName", 25, 20), Txt("pbxType", 45, 20),
          Txt("CTIVersion", 65, 20), Txt("TSPVersion", 85, 10), Txt("ConnectionType", 95, 10),
          Txt("IPAddress", 105, 20), Txt("IPPort", 125, 10), Txt("TSPVersionMode", 135, 20),
          Txt("PBXID", 155, 10)}},
        {54,
         "SVR_MT_DEV_GETEXTPMSINFO",
         169,
         {Seq(), I16("ID", 5), Txt("ExtNumber", 7, 30), Txt("ExtName", 37, 30), I16("Cos", 67),
          Txt("ReminderTime", 69, 30), I16("ReminderMode", 99), Txt("ReminderExecTime", 101, 30),
          I32("ReminderExecTimes", 131), I16("CheckStatus", 135), I16("CleaningStatus", 137),
          Txt("Ext", 139, 30)}},
        {55,
         "SVR_MT_DEV_EXECREMINDER",
         101,
         {Seq(), I16("ID", 5), Txt("ReminderTime", 7, 30), I16("Mode", 37), Txt("ExecTime", 39, 30),
          I16("ExecLeftTimes", 69), Txt("Ext", 71, 30)}},
        {56, "SVR_MT_ACDQUEUECALLS", 3, {I16("calls", 1)}},
        {57, "SVR_MT_ACDLOGINAGENTS", 3, {I16("agents", 1)}},
        {58,
         "SVR_MT_CAPCDRDATA",
         992,
         {I32("ID", 1), Txt("ext", 5, 21), Txt("caller", 26, 21), Txt("called", 47, 21),
          Txt("reserved68", 68, 21), Txt("reserved89", 89, 21), Txt("callId", 110, 20),
          Txt("callType", 130, 10), Txt("callInTime", 140, 20), Txt("callEndTime", 160, 20),
          Txt("callRingTime", 180, 20), Txt("callAnswerTime", 200, 20), I16("dir", 220),
          Txt("voiceFile", 222, 256), Txt("voicePath", 478, 256), Txt("netPath", 734, 256),
          I16("reserved990", 990)}},
        {59, "SVR_MT_GETPBXIDLEAGENT", 24, {Txt("callerId", 1, 21), I16("groupId", 22)}},
    };
}

}  // namespace

// A function-local static is initialised once even if several threads make the first call
// together. As the vector is const and lives until the program ends, pointers to its rows may be
// kept.
const std::vector<MessageSpec>& RequestTable() {
    static const std::vector<MessageSpec> table = BuildRequests();
    return table;
}

// Kept apart from the requests because the two number their messages independently: id 2 is
// CLT_MT_CALLCANCEL there and SVR_MT_LINENUMBER here.
const std::vector<MessageSpec>& EventTable() {
    static const std::vector<MessageSpec> table = BuildEvents();
    return table;
}

// Prefers the row whose id and length both match, and otherwise returns the first row with that
// id. For id 75, length 13 finds CLT_MT_IVRCALLINCANCEL, while 73 and also an unlisted length such
// as 20 find CLT_MT_IVRCALLINPRESET. A result therefore does not prove that the length is right; a
// caller that depends on it compares it with the row's length. Null means that the id is unknown.
const MessageSpec* FindRequest(uint8_t id, size_t length) {
    const MessageSpec* first = nullptr;
    for (const auto& row : RequestTable()) {
        if (row.id != id)
            continue;
        if (static_cast<size_t>(row.length) == length)
            return &row;
        // Remembered only as the fallback; the loop goes on, because a later row with the same id
        // may have the exact length.
        if (!first)
            first = &row;
    }
    return first;
}

// Compares the full name, including case. This is the way to pick one of the two requests with id
// 75 when no length is at hand.
const MessageSpec* FindRequest(std::string_view name) {
    for (const auto& row : RequestTable())
        if (name == row.name)
            return &row;
    return nullptr;
}

// Accepts an event's decimal id or its exact name, so both 10 and SVR_MT_CALLOFFERING give the
// same row. Returns null for an id or name that is not in the table.
const MessageSpec* FindEvent(std::string_view nameOrId) {
    int id = -1;
    // from_chars stops at the first character that is not a digit and reports success for what
    // came before.
    auto [end, ec] = std::from_chars(nameOrId.data(), nameOrId.data() + nameOrId.size(), id);
    // Requiring the end of the text makes 10x a name instead of the id 10. Empty text and numbers
    // too large for an int fail to parse and are also compared as names, which finds nothing.
    bool numeric = ec == std::errc() && end == nameOrId.data() + nameOrId.size();
    for (const auto& row : EventTable()) {
        if (numeric ? row.id == id : nameOrId == row.name)
            return &row;
    }
    return nullptr;
}

// The pointer leads into the given spec and is valid as long as that spec is; for rows of the two
// tables that is until the program ends. If names repeat, the first field wins.
const FieldSpec* FindField(const MessageSpec& spec, std::string_view name) {
    for (const auto& field : spec.fields)
        if (name == field.name)
            return &field;
    return nullptr;
}

// Null means that no value was given under this name, which differs from one that was given but is
// empty. With duplicates the first entry counts. The pointer refers into the caller's list, so
// changing that list may invalidate it.
const FieldValue* FindValue(const FieldValues& values, std::string_view name) {
    for (const auto& value : values)
        if (value.name == name)
            return &value;
    return nullptr;
}

}  // namespace q5::sim
