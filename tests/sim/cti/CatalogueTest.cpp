/*
 * Checks the simulator's message tables, and the decoder and encoder built on them, against bytes
 * written out by hand. The table tests come first, because the round trip takes its offsets and
 * widths from the same rows and would not notice a wrong one. Requests go from bytes to named
 * values plus a list of problems, so a damaged message still yields what could be read; events go
 * from named values to bytes, or to an empty result with an error text. Numbers are big-endian in
 * both directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "RawClient.h"
#include "sim/cti/EventEncoder.h"
#include "sim/cti/RequestDecoder.h"

using namespace q5::sim;
using simcti_test::Big32;
using simcti_test::Bytes;
using simcti_test::Cat;
using simcti_test::I16At;
using simcti_test::I32At;
using simcti_test::Padded;
using simcti_test::TextAt;

namespace {

// The two text kinds differ in their last byte: Text may fill its whole width, TextTerminated must
// keep room for a NUL.
bool IsText(FieldKind k) {
    return k == FieldKind::Text || k == FieldKind::TextTerminated;
}

// Every byte after the header belongs to exactly one field, and fields stay inside the message.
void ExpectTiles(const MessageSpec& row, int firstByte) {
    // Counts the fields that claim each byte: 0 at the end is a gap, 2 an overlap. The bounds are
    // asserted before the counting, so a bad row fails by name and does not write outside the
    // vector.
    std::vector<int> owners(static_cast<size_t>(row.length), 0);
    for (const auto& f : row.fields) {
        ASSERT_GE(f.offset, firstByte) << row.name << "." << f.name;
        ASSERT_LE(f.offset + f.width, row.length) << row.name << "." << f.name;
        for (int i = f.offset; i < f.offset + f.width; ++i)
            ++owners[static_cast<size_t>(i)];
    }
    for (int i = firstByte; i < row.length; ++i)
        EXPECT_EQ(owners[static_cast<size_t>(i)], 1) << row.name << " byte " << i;
}

// A request's fields start at byte 5, behind the type byte and the four-byte sequence number.
TEST(SimCtiCatalogue, RequestRowsCoverEveryByteOnce) {
    for (const auto& row : RequestTable())
        ExpectTiles(row, 5);
}

TEST(SimCtiCatalogue, EventRowsCoverEveryByteOnce) {
    for (const auto& row : EventTable()) {
        if (row.id == 26 || row.id == 32)
            continue;  // the link's own records have unused bytes
        // An event has just its type byte in front; a sequence number, where there is one, is a
        // field of the row.
        ExpectTiles(row, 1);
    }
}

TEST(SimCtiCatalogue, HoldsEveryMessageOfBothDirections) {
    // A multiset, because type 75 stands in two rows and a set would hide a row lost or doubled.
    std::multiset<int> requestIds;
    for (const auto& row : RequestTable())
        requestIds.insert(row.id);
    // The twelve low ids, then 31 to 81 without 76, then 75 once more: 63 rows in all.
    std::multiset<int> expected = {2, 3, 5, 6, 7, 8, 15, 16, 18, 19, 20, 27};
    for (int id = 31; id <= 81; ++id)
        if (id != 76)
            expected.insert(id);
    expected.insert(75);  // two variants, told apart by length
    EXPECT_EQ(requestIds, expected);

    // Names must be unique even where ids are not, as the two variants of 75 are told apart by
    // name in the decoded result.
    std::set<std::string> names;
    for (const auto& row : RequestTable())
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    // An event can be looked up by its number as text or by its name, and both must lead to the
    // same row object. With 60 rows in the table and every id from 0 to 59 found, no id can appear
    // twice.
    for (int id = 0; id <= 59; ++id) {
        const MessageSpec* row = FindEvent(std::to_string(id));
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->id, id);
        EXPECT_EQ(FindEvent(row->name), row);
    }
    EXPECT_EQ(EventTable().size(), 60u);
    EXPECT_EQ(FindEvent("60"), nullptr);
    EXPECT_EQ(FindEvent("SVR_MT_NOTHING"), nullptr);
}

// One message and what the decoder should make of it. Fields left out of the list are not
// compared, and a null problem demands that there be none at all.
struct DecodeCase {
    const char* what;
    Bytes message;
    const char* name;
    FieldValues fields;   // expected values (a subset is enough)
    const char* problem;  // substring of one expected problem, or nullptr for none
};

// Lets a failing case show its title; googletest would otherwise print the raw bytes of the
// struct.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.what;
}

class SimCtiDecoder : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SimCtiDecoder, Decodes) {
    const DecodeCase& c = GetParam();
    DecodedRequest r = RequestDecoder::Decode(c.message);
    EXPECT_EQ(r.name, c.name);
    for (const auto& want : c.fields) {
        const FieldValue* got = r.Find(want.name);
        ASSERT_NE(got, nullptr) << want.name;
        EXPECT_EQ(got->value, want.value) << want.name;
    }
    if (!c.problem) {
        // The text after the check is evaluated on failure alone, so front() is not called on an
        // empty list.
        EXPECT_TRUE(r.Ok()) << r.problems.front();
    } else {
        bool found = std::any_of(r.problems.begin(), r.problems.end(), [&](const std::string& p) {
            return p.find(c.problem) != std::string::npos;
        });
        // Other problems may be reported beside the expected one; a single match is enough.
        EXPECT_TRUE(found) << "no problem containing '" << c.problem << "'";
    }
}

Bytes Dial8001() {
    return {0x12, 0, 0, 0, 1, 0, 0, 0, 3, '8', '0', '0', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Cuts a message short. The first 11 bytes of the dial request end two bytes into the phone
// number, so "80" is still read.
Bytes Prefix(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

// Changes one byte. In the dial request index 4 is the low byte of the sequence number, and index
// 20 lies in the padding behind "8001". An index past the end throws.
Bytes WithByte(Bytes b, size_t at, uint8_t value) {
    b.at(at) = value;
    return b;
}

// The longer variant of type 75, 73 bytes: line -1 in 16 bits, two texts of 30, the fixed field
// given by the caller, and flow id 0x0102.
Bytes Preset(uint32_t fixed) {
    return Cat({Bytes{75}, Big32(9), Bytes{0xFF, 0xFF}, Padded("13800138000", 30), Padded("95588", 30),
                Big32(fixed), Bytes{0x01, 0x02}});
}

// Type 75 is resolved by length: 13 bytes are the cancel, and 20 bytes, which fit neither variant,
// are reported against the 73 of the preset. A phone of 20 digits fills its field and is accepted
// without a terminator, while an ext of 30 digits is a problem. In the stop record case byte 127
// lies inside the reserved stretch from 11 to 254.
INSTANTIATE_TEST_SUITE_P(
    ByteVectors, SimCtiDecoder,
    ::testing::Values(
        DecodeCase{"dial", Dial8001(), "CLT_MT_DIAL", {{"lineID", 3}, {"phone", "8001"}}, nullptr},
        DecodeCase{"dial line -1",
                   Cat({Bytes{0x12}, Big32(7), Big32(0xFFFFFFFF), Padded("8001", 20)}),
                   "CLT_MT_DIAL",
                   {{"lineID", -1}},
                   nullptr},
        DecodeCase{"dial, 20 digits fill the field",
                   Cat({Bytes{0x12}, Big32(7), Big32(3), Padded("12345678901234567890", 20)}),
                   "CLT_MT_DIAL",
                   {{"phone", "12345678901234567890"}},
                   nullptr},
        DecodeCase{
            "dial one byte long", Cat({Dial8001(), Bytes{0}}), "CLT_MT_DIAL", {}, "length 30, expected 29"},
        DecodeCase{
            "dial short", Prefix(Dial8001(), 11), "CLT_MT_DIAL", {{"phone", "80"}}, "length 11, expected 29"},
        DecodeCase{"dial, bytes behind the terminator",
                   WithByte(Dial8001(), 20, 'X'),
                   "CLT_MT_DIAL",
                   {},
                   "phone: bytes after the text"},
        DecodeCase{"sequence 0", WithByte(Dial8001(), 4, 0), "CLT_MT_DIAL", {}, "sequence number 0"},
        DecodeCase{"ivr preset",
                   Preset(0xFFFFFFFF),
                   "CLT_MT_IVRCALLINPRESET",
                   {{"lineID", -1}, {"caller", "13800138000"}, {"called", "95588"}, {"flowId", 0x0102}},
                   nullptr},
        DecodeCase{
            "ivr preset, fixed field wrong", Preset(0), "CLT_MT_IVRCALLINPRESET", {}, "fixed: 0 instead of"},
        DecodeCase{"ivr cancel",
                   Cat({Bytes{75}, Big32(10), Bytes{0x00, 0x04}, Big32(0xFFFFFFFF), Bytes{0x00, 0x07}}),
                   "CLT_MT_IVRCALLINCANCEL",
                   {{"lineID", 4}, {"flowId", 7}},
                   nullptr},
        DecodeCase{"type 75 of neither length",
                   Cat({Bytes{75}, Big32(10), Bytes(15, 0)}),
                   "CLT_MT_IVRCALLINPRESET",
                   {},
                   "length 20, expected 73"},
        DecodeCase{"no disturb",
                   Cat({Bytes{27}, Big32(2), Big32(3), Bytes{1}, Padded("8001", 30)}),
                   "CLT_MT_SETNODISTURB",
                   {{"lineID", 3}, {"setFlag", 1}, {"ext", "8001"}},
                   nullptr},
        DecodeCase{"no disturb, ext without terminator",
                   Cat({Bytes{27}, Big32(2), Big32(3), Bytes{0}, Bytes(30, '7')}),
                   "CLT_MT_SETNODISTURB",
                   {},
                   "ext: no terminator"},
        DecodeCase{"park with 16-bit line id",
                   Cat({Bytes{3}, Big32(5), Bytes{0xFF, 0xFF, 0x00, 0x01}, Padded("", 30)}),
                   "CLT_MT_LINEPARK",
                   {{"lineID", -1}, {"parkFlag", 1}, {"ext", ""}},
                   nullptr},
        DecodeCase{"stop record, reserved bytes set",
                   WithByte(Cat({Bytes{39}, Big32(5), Big32(11), Bytes{0, 3}, Bytes(244, 0)}), 127, 1),
                   "CLT_MT_STOPRECORD",
                   {{"sid", 11}, {"lineID", 3}},
                   "bytes 11 to 254 are not all zero"},
        DecodeCase{"header only", Cat({Bytes{46}, Big32(8)}), "CLT_MT_GETBOARDCOUNT", {}, nullptr},
        DecodeCase{"unknown type", Cat({Bytes{4}, Big32(8)}), "UNKNOWN", {}, "no request layout"},
        DecodeCase{"empty", Bytes{}, "UNKNOWN", {}, "empty message"}),
    [](const auto& info) {
        // Test names may hold letters, digits and underscores, so "dial line -1" becomes
        // "dial_line__1". The titles must still differ after that.
        std::string name;
        for (char ch : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Writes each field of a row with a value derived from its offset, by hand from the row's numbers.
TEST(SimCtiDecoderRoundTrip, EveryRequestRowReadsBackItsFields) {
    // Starts at 1, because the decoder reports sequence number 0 as a problem, and grows per row
    // so that a stale value would show.
    uint32_t seq = 1;
    for (const auto& row : RequestTable()) {
        Bytes message(static_cast<size_t>(row.length), 0);
        message[0] = row.id;
        for (int i = 0; i < 4; ++i)
            message[1 + i] = uint8_t(seq >> (24 - 8 * i));
        for (const auto& f : row.fields) {
            // Reserved bytes keep the zero the message was filled with; anything else would be a
            // problem.
            if (f.kind == FieldKind::Zero)
                continue;
            if (IsText(f.kind)) {
                // A terminated text leaves its last byte at zero. A field 30 wide thus gets 29
                // letters, or all 30 when no terminator is needed.
                size_t room = size_t(f.width) - (f.kind == FieldKind::TextTerminated ? 1 : 0);
                for (size_t i = 0; i < room; ++i)
                    message[size_t(f.offset) + i] = uint8_t('A' + (f.offset + i) % 26);
            } else {
                // A fixed field must carry its own value. The others get 0x80 plus their offset,
                // which tells neighbours apart and sets the top bit of a one-byte field: setFlag
                // at offset 9 holds 0x89 and must read back as 137, not as a negative number.
                uint64_t v = f.fixed ? uint64_t(f.fixedValue) : uint64_t(0x80 + f.offset);
                // Highest byte first: in a field two bytes wide, i = 0 shifts by 8 and i = 1 by 0.
                for (int i = 0; i < f.width; ++i)
                    message[size_t(f.offset + i)] = uint8_t(v >> (8 * (f.width - 1 - i)));
            }
        }
        DecodedRequest r = RequestDecoder::Decode(message);
        ASSERT_EQ(r.name, row.name);
        EXPECT_TRUE(r.Ok()) << row.name << ": " << r.problems.front();
        EXPECT_EQ(r.sequence, seq);
        // Fixed fields are just looked up here, since a wrong value in one would already have
        // failed the check for problems.
        for (const auto& f : row.fields) {
            if (f.kind == FieldKind::Zero)
                continue;
            const FieldValue* got = r.Find(f.name);
            ASSERT_NE(got, nullptr) << row.name << "." << f.name;
            if (IsText(f.kind)) {
                EXPECT_EQ(got->Text().size(),
                          size_t(f.width) - (f.kind == FieldKind::TextTerminated ? 1 : 0));
            } else if (!f.fixed) {
                EXPECT_EQ(got->Number(), 0x80 + f.offset) << row.name << "." << f.name;
            }
        }
        ++seq;
    }
}

// The values differ from field to field, so two swapped fields cannot pass. The sum is 82 bytes:
// the type, a four-byte sequence number, seven 16-bit numbers and three texts of 21.
TEST(SimCtiEncoder, LayoutAPlacesEveryField) {
    std::string error;
    Bytes m = EventEncoder::Encode("SVR_MT_CALLOFFERING",
                                   {{"seq", 0x01020304},
                                    {"ID", 3},
                                    {"UserType", 1},
                                    {"assID", -2},
                                    {"assUserType", 5},
                                    {"assPhone", "13800138000"},
                                    {"assUserName", "Li"},
                                    {"mixData", 0x1234},
                                    {"holdUserID", 7},
                                    {"holdUserType", 8},
                                    {"holdUserPhone", "8001"}},
                                   &error);
    ASSERT_EQ(m.size(), 82u) << error;
    EXPECT_EQ(m[0], 10);
    EXPECT_EQ(I32At(m, 1), 0x01020304);
    EXPECT_EQ(I16At(m, 5), 3);
    EXPECT_EQ(I16At(m, 7), 1);
    // -2 in 16 bits is FF FE; looking at the single bytes pins down the order as well as the sign.
    EXPECT_EQ(m[9], 0xFF);
    EXPECT_EQ(m[10], 0xFE);
    EXPECT_EQ(I16At(m, 11), 5);
    EXPECT_EQ(TextAt(m, 13, 21), "13800138000");
    EXPECT_EQ(TextAt(m, 34, 21), "Li");
    EXPECT_EQ(I16At(m, 55), 0x1234);
    EXPECT_EQ(I16At(m, 57), 7);
    EXPECT_EQ(I16At(m, 59), 8);
    EXPECT_EQ(TextAt(m, 61, 21), "8001");
}

// The other event layouts. In the connected event IOFlag sits at offset 9 and pushes everything
// behind it two bytes on, so assID moves from 9 to 11, the phone from 13 to 15, and the length
// from 82 to 84. The device events end in a single text 30 wide, 9 + 30 = 39 bytes. Each case
// leaves out the sequence number, which is allowed.
TEST(SimCtiEncoder, ConnectedAndLayoutsBAndC) {
    struct Case {
        const char* name;
        FieldValues fields;
        size_t length;
        std::vector<std::pair<size_t, int>> i16;  // offset, value
        std::vector<std::pair<size_t, std::string>> texts;
        size_t textWidth;
    };
    const Case cases[] = {
        {"SVR_MT_CALLCONNECTED",
         {{"ID", 3},
          {"UserType", 1},
          {"IOFlag", 9},
          {"assID", 4},
          {"assPhone", "95588"},
          {"holdUserPhone", "8001"}},
         84,
         {{5, 3}, {7, 1}, {9, 9}, {11, 4}},
         {{15, "95588"}, {63, "8001"}},
         21},
        {"SVR_MT_CALLTRANSFERSUCC",
         {{"ID", 2},
          {"UserType", 6},
          {"status", -1},
          {"assID", 11},
          {"assUserType", 12},
          {"assPhone", "8002"},
          {"assUserName", "Wang"}},
         57,
         {{5, 2}, {7, 6}, {9, -1}, {11, 11}, {13, 12}},
         {{15, "8002"}, {36, "Wang"}},
         21},
        {"SVR_MT_DEV_SETCOS",
         {{"ID", 5}, {"cos", 300}, {"ext", "8005"}},
         39,
         {{5, 5}, {7, 300}},
         {{9, "8005"}},
         30},
        {"SVR_MT_DEV_ROOMCHECKIN",
         {{"ID", 6}, {"ret", -3}, {"ext", "8006"}},
         39,
         {{5, 6}, {7, -3}},
         {{9, "8006"}},
         30},
    };
    for (const auto& c : cases) {
        std::string error;
        Bytes m = EventEncoder::Encode(c.name, c.fields, &error);
        ASSERT_EQ(m.size(), c.length) << c.name << ": " << error;
        EXPECT_EQ(m[0], FindEvent(c.name)->id);
        for (auto [at, v] : c.i16)
            EXPECT_EQ(I16At(m, at), v) << c.name << " at " << at;
        for (const auto& [at, text] : c.texts)
            EXPECT_EQ(TextAt(m, at, c.textWidth), text) << c.name << " at " << at;
    }
}

TEST(SimCtiEncoder, TextsArePaddedOrCutAtTheirWidth) {
    // 25 digits for a field of 21: the last four are cut without an error, and the name starts in
    // the very next byte.
    Bytes m = EventEncoder::Encode("SVR_MT_CALLOFFERING",
                                   {{"assPhone", "1234567890123456789012345"}, {"assUserName", "x"}});
    ASSERT_EQ(m.size(), 82u);
    EXPECT_EQ(std::string(m.begin() + 13, m.begin() + 34), "123456789012345678901");  // 21 bytes, no NUL
    EXPECT_EQ(m[34], 'x');
    // One letter and 20 zeros fill the name field, which ends before offset 55.
    EXPECT_TRUE(std::all_of(m.begin() + 35, m.begin() + 55, [](uint8_t b) { return b == 0; }));

    // The login event is packed differently: the ID takes four bytes and UserType one, so -1 and
    // 255 give five bytes of FF behind the type 0.
    Bytes login = EventEncoder::Encode("SVR_MT_LOGIN_SUCC", {{"ID", -1}, {"UserType", 255}});
    EXPECT_EQ(login, (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // An event without fields is its type byte alone.
    EXPECT_EQ(EventEncoder::Encode("24", {}), Bytes{24});
}

// A refusal gives an empty message and a text saying why, never a part of the event. Too large a
// number is refused rather than cut, unlike a text: 70000 does not go into 16 bits, nor 256 into
// the one byte of UserType.
TEST(SimCtiEncoder, RefusesWhatCannotBeEncoded) {
    struct Case {
        const char* message;
        FieldValues fields;
        const char* error;
    } cases[] = {
        {"SVR_MT_NOTHING", {}, "unknown message"},
        {"SVR_MT_CALLIDLE", {{"IOFlag", 1}}, "has no field IOFlag"},
        {"SVR_MT_CALLIDLE", {{"ID", "three"}}, "takes a number"},
        {"SVR_MT_CALLIDLE", {{"assPhone", 5}}, "takes a text"},
        {"SVR_MT_CALLIDLE", {{"ID", 70000}}, "does not fit"},
        {"SVR_MT_LOGIN_SUCC", {{"UserType", 256}}, "does not fit"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(EventEncoder::Encode(c.message, c.fields, &error).empty()) << c.message;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.message << ": " << error;
    }
}

}  // namespace
