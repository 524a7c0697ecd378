/*
 * Turns console input lines into commands and turns values and events back into single output
 * lines. A line is split into words that remember whether they were quoted, and from the third
 * word on they become typed variants. Output takes the reverse path through one escaping routine,
 * which shares its escape table with the parser, so a printed text can be typed back in as an
 * argument. Finished lines go to a buffered stream that the caller must flush.
 */
#include "control/cli/CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace telvane::cli {

namespace {

// The flag survives splitting because it decides the type later: 5 becomes a number, while "5" in
// quotes stays a text.
struct Word {
    std::string text;
    bool quoted = false;
};

// Escapes of the quoted form, both ways: \n in a quoted word is a line feed and so on.
constexpr struct {
    char raw;
    char escaped;
} kEscapes[] = {{'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};

// The character after a backslash at line[*i]: \n \r \t \xNN, or the character itself.
char Unescape(std::string_view line, size_t* i) {
    const char c = line[(*i)++];
    for (const auto& e : kEscapes) {
        if (c == e.escaped)
            return e.raw;
    }
    unsigned value = 0;
    const char* digits = line.data() + *i;
    // Both hex digits must be present. \x41 gives A, but for \x4G the conversion stops after the
    // 4, so only x is returned and 4G follows as ordinary text.
    if (c == 'x' && *i + 2 <= line.size()) {
        const auto [end, ec] = std::from_chars(digits, digits + 2, value, 16);
        if (ec == std::errc() && end == digits + 2) {
            *i += 2;
            return static_cast<char>(value);
        }
    }
    return c;
}

// Words found before an unterminated quote stay in the list, so the list counts only when the
// result is true. A closing quote ends its word at once: "a"b gives two words.
bool SplitWords(std::string_view line, std::vector<Word>* words, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        Word word;
        if (line[i] == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash that is the very last character has nothing to escape and is kept as
                // it is; the word then fails as unterminated.
                if (c == '\\' && i < line.size()) {
                    word.text.push_back(Unescape(line, &i));
                } else {
                    word.text.push_back(c);
                }
            }
            if (!closed) {
                *error = "unterminated quote";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word.text.push_back(line[i++]);
        }
        words->push_back(std::move(word));
    }
    return true;
}

com::Variant ToValue(const Word& word) {
    if (word.quoted)
        return com::Variant(word.text);
    if (word.text == "true")
        return com::Variant(true);
    if (word.text == "false")
        return com::Variant(false);
    const std::string& t = word.text;
    // Counts the characters after an optional minus. For -05 that is 2, and the character at index
    // 1 is 0, so it stays a text; 0 and -0 have one digit and become numbers.
    const size_t digits = t.size() - (t.starts_with('-') ? 1 : 0);
    const bool leadingZero = digits > 1 && t[t.size() - digits] == '0';
    std::int32_t number = 0;
    // Success alone is not enough, since 12ab parses as 12 and stops; the end must be reached too.
    // 2147483648 overflows 32 bits and stays a text.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
    if (!t.empty() && !leadingZero && ec == std::errc() && end == t.data() + t.size())
        return com::Variant(number);
    return com::Variant(t);
}

// Appends text with control characters as \n \r \t or \xNN; `quoted` escapes '"' and '\\' too.
void AppendEscaped(std::string& out, std::string_view text, bool quoted) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they are printed unchanged.
        const auto byte = static_cast<unsigned char>(c);
        const bool control = byte < 0x20 || byte == 0x7F;
        if (!control && c != '"' && c != '\\') {
            out.push_back(c);  // the usual character: nothing to look up
            continue;
        }
        const auto escape =
            std::find_if(std::begin(kEscapes), std::end(kEscapes), [c](const auto& e) { return e.raw == c; });
        // Control characters are escaped in either mode. Quotes and backslashes are escaped only
        // inside quotes, where they would end or alter the text.
        if (escape != std::end(kEscapes) && (quoted || control)) {
            out += {'\\', escape->escaped};
        } else if (control) {
            // One hex digit for each half of the byte: 0x1B prints as \x1B.
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        } else {
            out.push_back(c);
        }
    }
}

// One event is always one line: line breaks and other control characters are escaped.
void AppendValue(std::string& out, const com::Variant& value) {
    switch (value.Type()) {
        case com::VT_I2:
        case com::VT_I4:
            out += com::VariantText(value);
            return;
        case com::VT_BOOL:
            out += value.Bool() ? "true" : "false";  // as the console reads them
            return;
        case com::VT_BSTR:
        case com::VT_BYREF | com::VT_BSTR:
            out.push_back('"');
            AppendEscaped(out, value.Bstr(), true);
            out.push_back('"');
            return;
        // An empty variant and the types not listed above print like an empty text.
        default:
            out += "\"\"";
            return;
    }
}

}  // namespace

// *out is assigned only on success, so a refused line leaves the caller's command as it was.
bool ParseCommand(std::string_view line, Command* out, std::string* error) {
    error->clear();
    std::vector<Word> words;
    if (!SplitWords(line, &words, error))
        return false;
    // The error was cleared above, so a blank line returns false with no reason and the caller can
    // ignore it quietly.
    if (words.empty())
        return false;
    Command command;
    command.verb = words[0].text;
    // Checked before the name is required; further words on the line are ignored.
    if (command.verb == "quit") {
        *out = std::move(command);
        return true;
    }
    if (command.verb != "set" && command.verb != "get" && command.verb != "call") {
        *error = "unknown command " + command.verb + " (set, get, call, quit)";
        return false;
    }
    if (words.size() < 2) {
        *error = command.verb + " needs a name";
        return false;
    }
    command.name = words[1].text;
    for (size_t i = 2; i < words.size(); ++i)
        command.args.push_back(ToValue(words[i]));
    if (command.verb == "set" && command.args.size() != 1) {
        *error = "set needs a name and one value";
        return false;
    }
    if (command.verb == "get" && !command.args.empty()) {
        *error = "get takes a name only";
        return false;
    }
    *out = std::move(command);
    return true;
}

std::string OneLine(std::string_view text) {
    std::string out;
    AppendEscaped(out, text, false);
    return out;
}

bool IsSecret(std::string_view name) {
    return com::EqualsNoCase(name, "password");
}

std::string FormatValue(const com::Variant& value) {
    std::string out;
    AppendValue(out, value);
    return out;
}

// Without a member, or past its declared parameters, an argument is named by its position from 1,
// so the third prints as arg3=.
std::string FormatEvent(com::DISPID id, const com::MemberInfo* member, std::span<const com::Variant> args) {
    // Built in place: a console under an event flood formats millions of these a second.
    std::string line;
    line.reserve(96);
    line += "event ";
    line += member ? member->name : "#" + std::to_string(id);
    for (size_t i = 0; i < args.size(); ++i) {
        line.push_back(' ');
        if (member && i < member->params.size()) {
            line += member->params[i].name;
        } else {
            line += "arg" + std::to_string(i + 1);
        }
        line.push_back('=');
        AppendValue(line, args[i]);
    }
    return line;
}

ConsoleOutput::ConsoleOutput(std::FILE* stream) : stream_(stream) {
    // setvbuf must come before any other operation on the stream, so construct this object before
    // the first output.
    if (!isatty(fileno(stream)))
        std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
}

void ConsoleOutput::Line(std::string line) {
    // The line break joins the text first, so that both leave in the same fwrite call.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream_);
}

void ConsoleOutput::Flush() {
    std::fflush(stream_);
}

}  // namespace telvane::cli
