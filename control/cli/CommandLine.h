#pragma once
// The console host's command lines and its output forms, apart from the console so they can be
// tested without a process.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "component/TypeInfo.h"
#include "component/Variant.h"

namespace telvane::cli {

struct Command {
    std::string verb;  // "set", "get", "call" or "quit"
    std::string name;
    std::vector<com::Variant> args;
};

// Splits a line into words; double-quoted words may hold blanks and the escapes \" \\ \n \r \t
// \xNN (any other backslash pair stands for its second character). An unquoted whole
// number (no leading zero, fits 32 bits) becomes I4, true/false BOOL, anything else a text.
// false with an empty error for a blank line; false with a reason for a malformed one.
bool ParseCommand(std::string_view line, Command* out, std::string* error);

// A text for an unquoted part of an output line (a name, a message): its control characters
// escaped as FormatValue does, so it cannot break the line.
std::string OneLine(std::string_view text);

// Properties whose value the console never prints (the password).
bool IsSecret(std::string_view name);

// Numbers bare, booleans true/false, texts in double quotes with \" \\ \n \r \t escaped and any
// other control character as \xNN, so a text never breaks its line.
std::string FormatValue(const com::Variant& value);

// "event NAME PARAM=VALUE ..." in parameter order; unknown members print as "event #ID".
std::string FormatEvent(com::DISPID id, const com::MemberInfo* member, std::span<const com::Variant> args);

// The console's output. It has one writer, the stdio stream: a line goes in with one call, whole, so a
// line that another thread writes to the same stream with one call (the link log's echo) lands between
// two lines, never inside one. Lines wait in the stream's buffer until Flush, which the console calls
// once its host loop has run everything queued: a burst of events leaves in a few writes, a lone event
// at once.
class ConsoleOutput {
  public:
    // A terminal keeps getting each line as it is written; a file or pipe gets large writes.
    explicit ConsoleOutput(std::FILE* stream);
    void Line(std::string line);
    void Flush();

  private:
    std::FILE* stream_;
};

}  // namespace telvane::cli
