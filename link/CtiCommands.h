// The commands of the CTI control as data: one row per method of the control that reaches the
// session adapter, naming its log line, the request it sends and how its arguments fill that
// request. The control's dispatch, the adapter and the link client are all driven by these rows,
// so a new command is one row here (and its method in the control's interface table).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "link/CtiCatalogue.h"

namespace q5::link {

// What a command operation returns.
enum class ResultKind : uint8_t {
    None,        // the method has no result
    Handed,      // 0 handed to the link, -1 not started
    SendResult,  // -1 not started, else the link's own result for the send
    AlwaysZero,  // 0 whether or not anything could be sent
};

// The result of a command that could not reach a started link.
constexpr int UnsentResult(ResultKind kind) {
    return kind == ResultKind::AlwaysZero || kind == ResultKind::None ? 0 : -1;
}

// Where one value of a log line or of a request field comes from.
struct ValueRef {
    enum class From : uint8_t {
        End,         // no more values
        Argument,    // the method's argument `index` (a bool as 1 or 0)
        Number,      // the constant `number`
        EmptyText,   // ""
        TextLength,  // the length of the text argument `index`
    };
    From from = From::End;
    uint8_t index = 0;
    int32_t number = 0;
};

constexpr size_t kMaxCommandValues = kMaxRequestFields;
using CommandValues = std::array<ValueRef, kMaxCommandValues>;

struct CommandSpec {
    const char* method;   // the control's method of that name
    int logLevel;         // level of the log line
    const char* logLine;  // "%d" and "%s" only, filled from logValues in order; nullptr: no line
    CommandValues logValues;
    std::optional<Request> request;  // none: the back-end does not implement the command
    ResultKind result;
    CommandValues fields;  // the request's argument fields, in layout order
    bool refusesNullText;  // a null text argument gives -1 and sends nothing
};

std::span<const CommandSpec> CommandTable();
// nullptr for a name without a row.
const CommandSpec* FindCommand(std::string_view method);

}  // namespace q5::link
