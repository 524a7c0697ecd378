// The CTI message catalogue as the stand-in server sees it: one row per client request and one row per
// server message. Written independently of the client's codec so that a layout mistake on one side shows
// up as a mismatch instead of hiding behind the same mistake on the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace q5::sim {

enum class FieldKind {
    U8,              // unsigned byte
    I16,             // 16-bit two's complement, big-endian
    I32,             // 32-bit two's complement, big-endian
    U32,             // 32-bit unsigned, big-endian
    Text,            // W bytes NUL-padded; a text of exactly W bytes has no terminator
    TextTerminated,  // at most W - 1 bytes, then NUL
    Zero,            // reserved span that must be all zero
};

struct FieldSpec {
    const char* name;
    int offset;
    int width;
    FieldKind kind;
    // A field the client always sends with one value (e.g. 0xFFFFFFFF); checked by the decoder.
    bool fixed = false;
    int64_t fixedValue = 0;
};

struct MessageSpec {
    uint8_t id;
    const char* name;
    int length;  // whole message, type byte included
    std::vector<FieldSpec> fields;
};

// Requests, client to server. Offsets 0 (type id) and 1..4 (sequence number) are implied.
const std::vector<MessageSpec>& RequestTable();
// Server messages. Numeric fields named "seq" carry the server's own sequence number.
const std::vector<MessageSpec>& EventTable();

// The request row for a type id and received length (type 75 has two rows told apart by length).
// Falls back to the first row of that id when no length matches; nullptr for an id without a row.
const MessageSpec* FindRequest(uint8_t id, size_t length);
const MessageSpec* FindRequest(std::string_view name);
// By name ("SVR_MT_CALLOFFERING") or by decimal id ("10").
const MessageSpec* FindEvent(std::string_view nameOrId);
const FieldSpec* FindField(const MessageSpec& spec, std::string_view name);

// One named value: integers for numeric fields, raw bytes (system code page) for texts.
struct FieldValue {
    std::string name;
    std::variant<int64_t, std::string> value;

    FieldValue() = default;
    FieldValue(std::string n, int64_t v) : name(std::move(n)), value(v) {}
    FieldValue(std::string n, int v) : name(std::move(n)), value(int64_t{v}) {}
    FieldValue(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    FieldValue(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}

    bool IsText() const { return std::holds_alternative<std::string>(value); }
    int64_t Number() const { return IsText() ? 0 : std::get<int64_t>(value); }
    std::string Text() const { return IsText() ? std::get<std::string>(value) : std::string(); }
};
using FieldValues = std::vector<FieldValue>;

const FieldValue* FindValue(const FieldValues& values, std::string_view name);

}  // namespace q5::sim
