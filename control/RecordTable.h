#pragma once
// The incoming record types as data: for each one, the log line with the record fields it shows,
// the effect on the adapter's line state, the window message and the event(s) with the record
// fields that fill their parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvane {

constexpr std::size_t kRecordSize = 1044;

// Where one value of a log line or an event comes from.
enum class Source : std::uint8_t {
    I16,         // 16-bit number at offset
    I32,         // 32-bit number at offset
    U8,          // byte at offset
    I32Low16,    // low 16 bits of a 32-bit number (a 32-bit ID into an I2 parameter)
    I32Text,     // 32-bit number at offset, as signed decimal text
    Text,        // text of `width` bytes at offset, cut to `limit` bytes
    ReasonCode,  // login failure reason byte at offset, as decimal text
    ReasonName,  // name of the login failure reason byte at offset
    LoginId,     // the adapter's login ID (low 16 bits for an I2 parameter)
};

struct Field {
    Source source;
    std::uint16_t offset = 0;
    std::uint16_t width = 0;  // Text: field width
    std::uint16_t limit = 0;  // Text: most bytes copied into an event, 0 for the whole field
};

// Which of a row's events the record fires.
enum class When : std::uint8_t { Always, UserTypeFreeing, UserTypeOther };

struct EmitRow {
    const char* event;  // event name in _DTelvaneEvents
    std::vector<Field> args;
    When when = When::Always;
    std::int32_t dispid = 0;  // resolved from the event table
};

enum class AdapterEffect : std::uint8_t {
    None,
    LoginSucc,
    LoginFail,
    LineStatusValid,
    DndUpdate,
    HoldPermission
};

struct RecordRow {
    std::uint8_t type;
    const char* name;
    std::string logLine;  // level 8; only %d and %s placeholders, filled from logFields; empty for none
    std::vector<Field> logFields;
    AdapterEffect effect;
    std::uint32_t message;  // 0 for none
    std::vector<EmitRow> emits;
    const char* afterLine = nullptr;  // level 8, written after posting
};

// Every row, by type; nullptr for an unknown type.
const RecordRow* FindRecordRow(std::uint8_t type);
const std::vector<RecordRow>& RecordRows();

}  // namespace telvane
