/*
 * Turns text command lines into calls on a CtiServer and sends a reply line back for each. One
 * thread polls the wake event, the listening socket and the clients, cuts received bytes into
 * lines and hands each line to ExecuteCommand. The line is then split into words and options, its
 * first word picks a handler from a table, and the handler checks its arguments before it changes
 * the server. Commands of different clients therefore run one after another on that thread. The
 * server is held by reference, so it must outlive the ControlPort.
 */
#include "sim/cti/ControlPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "base/platform/WakeEvent.h"
#include "sim/cti/Loopback.h"
#include "sim/cti/WireBytes.h"

namespace q5::sim {
namespace {

// Limit for an unfinished line kept between reads. Serve compares it with what is left after the
// complete lines have been taken out.
constexpr size_t kMaxLine = 64 * 1024;

// One tokenized line. A repeated option keeps its last value in keys, while pairs holds every
// occurrence in the order typed.
struct Args {
    std::vector<std::string> words;                          // positional, command word first
    std::map<std::string, std::string> keys;                 // key=value options, looked up by key
    std::vector<std::pair<std::string, std::string>> pairs;  // key=value in order (message fields)
    // Empty unless tokenizing failed; ExecuteCommand tests it before it looks at the words.
    std::string error;
};

// Words split at blanks; "double quotes" keep blanks inside one word (no escapes: use hex: for odd bytes).
Args Tokenize(std::string_view line) {
    Args args;
    size_t i = 0;
    while (i < line.size()) {
        // CR and LF count as blanks, so a caller of ExecuteCommand may leave the line end on.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
            ++i;
        // Reached with trailing blanks. Without this exit they would add an empty word and upset
        // the handlers that demand an exact word count.
        if (i >= line.size())
            break;
        std::string word;
        bool quoted = false;
        while (i < line.size() &&
               (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n'))) {
            // A quote may open in the middle of a word and is dropped itself: caller="a b" becomes
            // the option caller with the value a b. An empty pair of quotes still yields a word,
            // an empty one.
            if (line[i] == '"')
                quoted = !quoted;
            else
                word += line[i];
            ++i;
        }
        if (quoted)
            args.error = "unterminated quote";
        size_t eq = word.find('=');
        // Only the first '=' splits, so a value may contain more of them. The first word of the
        // line is always positional, and so is a word that starts with '='.
        if (eq != std::string::npos && eq > 0 && !args.words.empty()) {
            args.pairs.emplace_back(word.substr(0, eq), word.substr(eq + 1));
            args.keys[word.substr(0, eq)] = word.substr(eq + 1);
        } else {
            args.words.push_back(word);
        }
    }
    return args;
}

// Reads decimal or 0x-prefixed hex with an optional leading minus: "-0x10" gives -16. Empty text,
// trailing characters and numbers too large for 64 bits give nullopt.
std::optional<int64_t> ParseInt(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    bool negative = *begin == '-';
    if (negative)
        ++begin;
    int base = 10;
    // The length test leaves a bare "0x" to the decimal branch, which stops at the x and so
    // rejects it.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    auto [stop, ec] = std::from_chars(begin, end, value, base);
    // from_chars succeeds on a valid prefix, so the end must be compared too; otherwise "12ms"
    // would pass as 12.
    if (ec != std::errc() || stop != end)
        return std::nullopt;
    return negative ? -value : value;
}

// A number 0..255: an account's or a frame's message type.
std::optional<uint8_t> ParseByte(const std::string& text) {
    auto value = ParseInt(text);
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return static_cast<uint8_t>(*value);
}

// Blanks, colons and dashes are dropped before the digits are paired, so "FA:FC", "FA-FC" and
// "FAFC" give the same two bytes. Empty text gives an empty vector, not a failure; callers that
// need bytes must check for that.
std::optional<std::vector<uint8_t>> ParseHex(std::string text) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':' && c != '-')
            digits += c;
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        auto [stop, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        // For "1G" from_chars reads the 1 and reports success, so only the stop position reveals
        // the bad second digit.
        if (ec != std::errc() || stop != digits.data() + i + 2)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// Turns a server result into the reply format. okText is used only on success; a failure carries
// the server's reason instead.
std::string Reply(const SimResult& r, const std::string& okText = {}) {
    if (!r)
        return "error " + r.error;
    return okText.empty() ? "ok" : "ok " + okText;
}

// The fallback applies only when the option is absent. An option given with an empty value, such
// as to=, returns the empty string.
std::string Key(const Args& a, const std::string& key, const std::string& fallback = {}) {
    auto it = a.keys.find(key);
    return it == a.keys.end() ? fallback : it->second;
}

// Reads the word after the command. nullopt covers both a missing word and one that is neither on
// nor off, and the handlers answer it with their usage line.
std::optional<bool> OnOff(const Args& a) {
    if (a.words.size() < 2)
        return std::nullopt;
    if (a.words[1] == "on")
        return true;
    if (a.words[1] == "off")
        return false;
    return std::nullopt;
}

// Message fields from key=value pairs; the field's kind decides how the value is read.
SimResult Fields(const MessageSpec& spec, const Args& a, const std::vector<std::string>& skip,
                 FieldValues* out) {
    // Options meant for the command itself, such as to, are named in skip; otherwise they would be
    // looked up as message fields and refused.
    for (const auto& [key, value] : a.pairs) {
        if (std::find(skip.begin(), skip.end(), key) != skip.end())
            continue;
        const FieldSpec* field = FindField(spec, key);
        // Reserved spans are in the catalogue but must stay zero, so they are refused just like
        // unknown names.
        if (!field || field->kind == FieldKind::Zero)
            return SimResult::Fail(std::string(spec.name) + " has no field " + key);
        if (field->kind == FieldKind::Text || field->kind == FieldKind::TextTerminated) {
            // The hex: prefix lets a text field carry bytes that cannot be typed on a line, such
            // as NUL: hex:4100 gives 'A' followed by a zero byte.
            if (value.rfind("hex:", 0) == 0) {
                auto bytes = ParseHex(value.substr(4));
                if (!bytes)
                    return SimResult::Fail("bad hex in " + key);
                out->emplace_back(key, std::string(bytes->begin(), bytes->end()));
            } else {
                out->emplace_back(key, value);
            }
        } else {
            // Only the syntax is checked here; the number is passed on as 64 bits without
            // comparing it to the field's width.
            auto number = ParseInt(value);
            if (!number)
                return SimResult::Fail(key + " needs a number, not " + value);
            out->emplace_back(key, *number);
        }
    }
    return SimResult::Ok();
}

// Puts the separator between items only, so an empty list gives an empty string and a single item
// stands alone.
std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += separator;
        out += items[i];
    }
    return out;
}

// Splits at every colon and insists on four parts, so neither extension nor password can contain
// one. The password may be empty, the extension may not. "101:pw:3:1" gives extension 101,
// password pw, line id 3 and user type 1.
std::optional<Account> ParseAccount(const std::string& text) {
    // ext:password:lineid:usertype
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        // For the last part colon is npos; the count is then far beyond the end, and substr cuts
        // it to the rest of the text.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() != 4 || parts[0].empty())
        return std::nullopt;
    auto line = ParseInt(parts[2]);
    auto type = ParseByte(parts[3]);
    // The range is that of int16_t, so the cast below cannot change the value; 40000 would
    // otherwise turn negative.
    if (!line || !type || *line < -32768 || *line > 32767)
        return std::nullopt;
    return Account{parts[0], parts[1], static_cast<int16_t>(*line), *type};
}

using Handler = std::string (*)(CtiServer&, const Args&);

// Lists only connections whose message-level login was accepted, as extension/line id, for example
// logins=101/3,102/4. With none logged in the list after logins= is empty.
std::string CmdStatus(CtiServer& s, const Args&) {
    std::vector<std::string> logins;
    for (const auto& c : s.Connections())
        if (c.loggedIn)
            logins.push_back(c.extension + "/" + std::to_string(c.lineId));
    return "ok port=" + std::to_string(s.Port()) + " connections=" + std::to_string(s.ConnectionCount()) +
           " accepted=" + std::to_string(s.AcceptedCount()) + " logins=" + Join(logins, ",");
}

std::string CmdAccount(CtiServer& s, const Args& a) {
    auto account = a.words.size() == 2 ? ParseAccount(a.words[1]) : std::nullopt;
    if (!account)
        return "error usage: account ext:password:lineid:usertype";
    s.AddAccount(*account);
    return "ok";
}

// Checks the on/off word itself because OnOff reads the second word, which is the user name here.
std::string CmdFrameRefuse(CtiServer& s, const Args& a) {
    if (a.words.size() != 3 || (a.words[2] != "on" && a.words[2] != "off"))
        return "error usage: framerefuse user on|off";
    s.SetFrameRefuse(a.words[1], a.words[2] == "on");
    return "ok";
}

// The caller= option wins over a number given as a plain word, so "offer 123" and "offer
// caller=123" do the same. Missing called and to options reach the server as empty strings.
std::string CmdOffer(CtiServer& s, const Args& a) {
    std::string caller = Key(a, "caller", a.words.size() > 1 ? a.words[1] : "");
    if (caller.empty())
        return "error usage: offer caller=NUMBER [called=NUMBER] [to=EXT]";
    return Reply(s.OfferCall(caller, Key(a, "called"), Key(a, "to")));
}

std::string CmdAnswer(CtiServer& s, const Args& a) {
    return Reply(s.AnswerCall(Key(a, "to")));
}

// Without a word the agent's own side ends the call; far makes EndCall act as if the other party
// had hung up. The colleague case goes to a different server method because only the consulted leg
// is dropped.
std::string CmdHangup(CtiServer& s, const Args& a) {
    const std::string who = a.words.size() > 1 ? a.words[1] : "";
    if (a.words.size() > 2 || (!who.empty() && who != "far" && who != "colleague"))
        return "error usage: hangup [far|colleague] [to=EXT]";
    if (who == "colleague")
        return Reply(s.HangUpColleague(Key(a, "to")));
    return Reply(s.EndCall(who == "far", Key(a, "to")));
}

// The message may be given by name or decimal id. SendEvent and the reply both use the catalogue
// name, so a sender of an id sees which message it stood for.
std::string CmdSend(CtiServer& s, const Args& a) {
    if (a.words.size() != 2)
        return "error usage: send NAME|ID [to=EXT] field=value ...";
    const MessageSpec* spec = FindEvent(a.words[1]);
    if (!spec)
        return "error unknown message " + a.words[1];
    // All fields are parsed before anything is sent, so one bad value means that no message goes
    // out.
    FieldValues fields;
    SimResult parsed = Fields(*spec, a, {"to"}, &fields);
    if (!parsed)
        return Reply(parsed);
    return Reply(s.SendEvent(spec->name, fields, Key(a, "to")), spec->name);
}

// Hex from the words after the first `skip` ones, so "FA FC 00" and "FAFC00" are the same.
std::optional<std::vector<uint8_t>> HexWords(const Args& a, size_t skip) {
    // Words are joined before they are paired into bytes, so "F A" counts as the single byte FA.
    // With no words after skip the result is an empty vector.
    std::string joined;
    for (size_t i = skip; i < a.words.size(); ++i)
        joined += a.words[i];
    return ParseHex(joined);
}

// Options such as to= are not positional words and therefore never end up in the payload.
std::string CmdData(CtiServer& s, const Args& a) {
    auto bytes = a.words.size() >= 2 ? HexWords(a, 1) : std::nullopt;
    if (!bytes)
        return "error usage: data HEX [to=EXT]";
    return Reply(s.SendData(*bytes, Key(a, "to")));
}

// The hex part is optional: with only a type, HexWords finds no words and the frame goes out with
// an empty payload.
std::string CmdFrame(CtiServer& s, const Args& a) {
    auto type = a.words.size() >= 2 ? ParseByte(a.words[1]) : std::nullopt;
    auto bytes = HexWords(a, 2);
    if (!type || !bytes)
        return "error usage: frame TYPE [HEX] [to=EXT]";
    return Reply(s.SendFrame(*type, *bytes, Key(a, "to")));
}

std::string CmdGarbage(CtiServer& s, const Args& a) {
    auto bytes = HexWords(a, 1);
    // Unlike frame, an empty byte list is a usage error, since there would be nothing to send.
    if (!bytes || bytes->empty())
        return "error usage: garbage HEX [to=EXT]";
    return Reply(s.SendGarbage(*bytes, Key(a, "to")));
}

std::string CmdDisconnectPbx(CtiServer& s, const Args& a) {
    return Reply(s.DisconnectPbx(Key(a, "to")));
}
std::string CmdReconnectPbx(CtiServer& s, const Args& a) {
    return Reply(s.ReconnectPbx(Key(a, "to")));
}

std::string CmdSilent(CtiServer& s, const Args& a) {
    auto on = OnOff(a);
    if (!on)
        return "error usage: silent on|off";
    s.SetSilent(*on);
    return "ok";
}

std::string CmdHoldPermit(CtiServer& s, const Args& a) {
    auto on = OnOff(a);
    if (!on)
        return "error usage: holdpermit on|off";
    s.SetHoldPermitted(*on);
    return "ok";
}

std::string CmdColleague(CtiServer& s, const Args& a) {
    static const std::map<std::string, Colleague> modes = {
        {"answer", Colleague::Answers}, {"noanswer", Colleague::Rings}, {"busy", Colleague::Busy}};
    // A wrong word count is mapped to end(), so it shares the usage reply with an unknown mode.
    const auto mode = a.words.size() == 2 ? modes.find(a.words[1]) : modes.end();
    if (mode == modes.end())
        return "error usage: colleague answer|noanswer|busy";
    s.SetColleague(mode->second);
    return "ok";
}

// late needs exactly one more word, a delay of zero or more; the other replies take none.
// "holdreply late 500" is accepted, while "holdreply late" and "holdreply silent 500" get the
// usage line.
std::string CmdHoldReply(CtiServer& s, const Args& a) {
    static const std::map<std::string, HoldReply> replies = {{"normal", HoldReply::Normal},
                                                             {"silent", HoldReply::Silent},
                                                             {"error", HoldReply::Error},
                                                             {"late", HoldReply::Late}};
    const auto reply = a.words.size() >= 2 ? replies.find(a.words[1]) : replies.end();
    const bool late = reply != replies.end() && reply->second == HoldReply::Late;
    const auto ms = late && a.words.size() == 3 ? ParseInt(a.words[2]) : std::nullopt;
    if (reply == replies.end() || a.words.size() != (late ? 3u : 2u) || (late && (!ms || *ms < 0)))
        return "error usage: holdreply normal|silent|error|late MS";
    s.SetHoldReply(reply->second, late ? static_cast<int>(*ms) : 0);
    return "ok";
}

std::string CmdRefuse(CtiServer& s, const Args& a) {
    auto on = OnOff(a);
    if (!on)
        return "error usage: refuse on|off";
    return Reply(s.SetRefuse(*on));
}

// A plain close is orderly, and the word reset asks for RST. Any other word is refused rather than
// taken as a plain close.
std::string CmdClose(CtiServer& s, const Args& a) {
    bool reset = a.words.size() == 2 && a.words[1] == "reset";
    if (a.words.size() > 2 || (a.words.size() == 2 && !reset))
        return "error usage: close [reset]";
    s.CloseAll(reset);
    return "ok";
}

std::string CmdSplit(CtiServer& s, const Args& a) {
    if (a.words.size() != 2)
        return "error usage: split on|off|N[,N...] [gap=MS]";
    auto gap = ParseInt(Key(a, "gap", "1"));
    if (!gap || *gap < 0)
        return "error gap needs milliseconds";
    // Stays empty for off, which SetSplit takes as whole frames. "on" is short for a list holding
    // just 1, that is, byte by byte.
    std::vector<size_t> sizes;
    if (a.words[1] == "on") {
        sizes = {1};
    } else if (a.words[1] != "off") {
        std::string list = a.words[1];
        size_t start = 0;
        for (;;) {
            size_t comma = list.find(',', start);
            // The last round has comma == npos, and substr then takes the rest. A trailing comma
            // as in "3," leaves an empty last item, which ParseInt rejects. For "3,5" the sizes
            // are 3 and 5, and 5 repeats for the rest of a frame.
            auto size = ParseInt(list.substr(start, comma - start));
            if (!size || *size <= 0)
                return "error chunk sizes must be positive numbers";
            sizes.push_back(static_cast<size_t>(*size));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    s.SetSplit(sizes, static_cast<int>(*gap));
    return "ok";
}

// delay / connectdelay / answerdelay take one number of milliseconds.
std::optional<int> Millis(const Args& a, int64_t min) {
    auto ms = a.words.size() == 2 ? ParseInt(a.words[1]) : std::nullopt;
    // The upper limit is one day, 86,400,000 ms, which fits an int. Each handler gives its own
    // minimum.
    if (!ms || *ms < min || *ms > 24 * 3600 * 1000)
        return std::nullopt;
    return static_cast<int>(*ms);
}

std::string CmdDelay(CtiServer& s, const Args& a) {
    auto ms = Millis(a, 0);
    if (!ms)
        return "error usage: delay MS";
    s.SetDelay(*ms);
    return "ok";
}

std::string CmdConnectDelay(CtiServer& s, const Args& a) {
    auto ms = Millis(a, 0);
    if (!ms)
        return "error usage: connectdelay MS";
    s.SetConnectDelay(*ms);
    return "ok";
}

std::string CmdAnswerDelay(CtiServer& s, const Args& a) {
    // -1 is the lowest value let through and means that the call waits for an explicit answer.
    auto ms = Millis(a, -1);
    if (!ms)
        return "error usage: answerdelay MS (-1: wait for an answer)";
    s.SetAnswerDelay(*ms);
    return "ok";
}

std::string CmdScript(CtiServer& s, const Args& a) {
    auto on = OnOff(a);
    if (!on)
        return "error usage: script on|off [first=MS] [answer=MS] [end=MS] [repeat=MS] [caller=NUMBER]";
    // Starts from the ScriptDay defaults, so an option left out gets its default again and not the
    // value of an earlier script command.
    ScriptDay day;
    day.enabled = *on;
    // Pairs each option name with the field it fills, so all four times share one range check.
    // Writing through the pointers changes the local day only; the server sees it after every
    // check has passed.
    for (auto [key, target] :
         {std::pair{"first", &day.firstCallAfterMs}, std::pair{"answer", &day.answerAfterMs},
          std::pair{"end", &day.endAfterMs}, std::pair{"repeat", &day.repeatEveryMs}}) {
        if (!a.keys.count(key))
            continue;
        auto ms = ParseInt(Key(a, key));
        if (!ms || *ms < 0 || *ms > 24 * 3600 * 1000)
            return std::string("error ") + key + " needs milliseconds";
        *target = static_cast<int>(*ms);
    }
    // The loop above accepts 0, which is fine for the other times but not for the repeat interval.
    if (day.repeatEveryMs <= 0)
        return "error repeat must be positive";
    day.caller = Key(a, "caller", day.caller);
    s.SetScriptDay(day);
    return "ok";
}

std::string CmdFlood(CtiServer& s, const Args& a) {
    auto count = a.words.size() >= 2 ? ParseInt(a.words[1]) : std::nullopt;
    if (!count || *count < 0 || *count > 10'000'000 || a.words.size() > 3)
        return "error usage: flood N [NAME] [to=EXT] [counter=f1,f2] [field=value ...]";
    // A third positional word names the message. Options do not count as words, so "flood 5
    // to=101" still uses the default message.
    std::string name = a.words.size() == 3 ? a.words[2] : "SVR_MT_CALLOFFERING";
    const MessageSpec* spec = FindEvent(name);
    if (!spec)
        return "error unknown message " + name;
    std::vector<std::string> counters;
    // By default mixData and assPhone count up if the message has a mixData field; otherwise
    // nothing does. An explicit counter= with an empty value switches counting off.
    std::string list = Key(a, "counter", FindField(*spec, "mixData") ? "mixData,assPhone" : "");
    for (size_t start = 0; !list.empty();) {
        size_t comma = list.find(',', start);
        counters.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    FieldValues base;
    // to and counter steer the command and are skipped here; every other option must be a field of
    // the message and serves as its base value.
    SimResult parsed = Fields(*spec, a, {"to", "counter"}, &base);
    if (!parsed)
        return Reply(parsed);
    return Reply(s.Flood(static_cast<int>(*count), spec->name, counters, base, Key(a, "to")),
                 std::to_string(*count));
}

// An optional word keeps only requests of that name. The number after ok counts the entries that
// passed the filter, not all recorded requests.
std::string CmdRequests(CtiServer& s, const Args& a) {
    std::vector<std::string> lines;
    for (const auto& r : s.Requests()) {
        if (a.words.size() > 1 && r.request.name != a.words[1])
            continue;
        std::string text = r.request.ToString();
        // Decoding problems are appended inside quotes and split by semicolons, so they stay apart
        // from the " | " between requests.
        if (!r.request.Ok())
            text += " problems=\"" + Join(r.request.problems, "; ") + "\"";
        lines.push_back(text);
    }
    return "ok " + std::to_string(lines.size()) + (lines.empty() ? "" : " " + Join(lines, " | "));
}

std::string CmdCount(CtiServer& s, const Args& a) {
    if (a.words.size() != 2)
        return "error usage: count NAME";
    return "ok " + std::to_string(s.CountRequests(a.words[1]));
}

// Each item is the frame's type and its payload length in bytes: type 3 with 12 bytes shows as
// 3:12.
std::string CmdFrames(CtiServer& s, const Args&) {
    std::vector<std::string> items;
    for (const auto& f : s.Frames())
        items.push_back(std::to_string(f.type) + ":" + std::to_string(f.payload.size()));
    return "ok " + std::to_string(items.size()) + (items.empty() ? "" : " " + Join(items, " "));
}

std::string CmdErrors(CtiServer& s, const Args&) {
    auto errors = s.ProtocolErrors();
    return "ok " + std::to_string(errors.size()) + (errors.empty() ? "" : " " + Join(errors, " | "));
}

std::string CmdClear(CtiServer& s, const Args&) {
    s.ClearRecords();
    return "ok";
}

// Answers without touching the server, so a reply shows only that the control port is being
// served.
std::string CmdPing(CtiServer&, const Args&) {
    return "ok pong";
}

// Built once, on first use. The keys are sorted, so help lists the commands alphabetically; a new
// handler must be entered here to be reachable.
const std::map<std::string, Handler>& Commands() {
    static const std::map<std::string, Handler> table = {
        {"account", CmdAccount},
        {"answer", CmdAnswer},
        {"answerdelay", CmdAnswerDelay},
        {"clear", CmdClear},
        {"close", CmdClose},
        {"colleague", CmdColleague},
        {"connectdelay", CmdConnectDelay},
        {"count", CmdCount},
        {"data", CmdData},
        {"delay", CmdDelay},
        {"disconnectpbx", CmdDisconnectPbx},
        {"errors", CmdErrors},
        {"flood", CmdFlood},
        {"frame", CmdFrame},
        {"framerefuse", CmdFrameRefuse},
        {"frames", CmdFrames},
        {"garbage", CmdGarbage},
        {"hangup", CmdHangup},
        {"holdpermit", CmdHoldPermit},
        {"holdreply", CmdHoldReply},
        {"offer", CmdOffer},
        {"ping", CmdPing},
        {"reconnectpbx", CmdReconnectPbx},
        {"refuse", CmdRefuse},
        {"requests", CmdRequests},
        {"script", CmdScript},
        {"send", CmdSend},
        {"silent", CmdSilent},
        {"split", CmdSplit},
        {"status", CmdStatus},
    };
    return table;
}

}  // namespace

std::string ExecuteCommand(CtiServer& server, std::string_view line) {
    Args args = Tokenize(line);
    if (!args.error.empty())
        return "error " + args.error;
    if (args.words.empty())
        return "error empty command";
    // Handled ahead of the lookup because it is not in the table, so help does not list itself.
    if (args.words[0] == "help") {
        std::vector<std::string> names;
        for (const auto& [name, handler] : Commands())
            names.push_back(name);
        return "ok " + Join(names, " ");
    }
    auto it = Commands().find(args.words[0]);
    if (it == Commands().end())
        return "error unknown command " + args.words[0];
    return it->second(server, args);
}

// State shared by the owner's thread and the polling thread. Start fills it before the thread is
// created and Stop clears it after the join, which is why it has no lock.
struct ControlPort::Impl {
    CtiServer& server;
    std::thread thread;
    int listenFd = -1;
    q5::base::WakeEvent wake;
    uint16_t port = 0;
    bool stopping = false;

    explicit Impl(CtiServer& s) : server(s) {}

    void Loop() {
        // Owned by this thread alone. An entry lives as long as its socket is open.
        std::map<int, std::string> clients;  // fd -> bytes of an unfinished line
        while (!stopping) {
            // Rebuilt every turn because clients come and go. Slots 0 and 1 are fixed, the wake
            // event and the listener, and clients follow from slot 2.
            std::vector<pollfd> fds = {{wake.Fd(), POLLIN, 0}, {listenFd, POLLIN, 0}};
            for (const auto& [fd, pending] : clients)
                fds.push_back({fd, POLLIN, 0});
            // After EINTR the revents fields are still the zeros set above, so the checks below do
            // nothing and the loop polls again.
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            // Stop has signalled; leave before serving anything else and close the clients below.
            if (fds[0].revents)
                break;
            if (fds[1].revents & POLLIN) {
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                // Indexing creates the empty line buffer. The new socket is not in fds yet, so it
                // is first served after the next poll.
                if (fd >= 0)
                    clients[fd];
            }
            // Walks fds and not the map, so erasing a client inside the loop is harmless. Any
            // event leads to Serve, so hang-ups and errors show up through recv.
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                if (!Serve(fds[i].fd, clients[fds[i].fd])) {
                    ::close(fds[i].fd);
                    clients.erase(fds[i].fd);
                }
            }
        }
        for (const auto& [fd, pending] : clients)
            ::close(fd);
    }

    // Reads what is there and answers every complete line; false when the client went away.
    bool Serve(int fd, std::string& pending) {
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        // One read may hold part of a line or several lines. After "ping\nsta" the ping is
        // answered and "sta" waits in pending for the rest.
        pending.append(chunk, static_cast<size_t>(n));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, newline);
            // The line is removed before it runs, so pending holds only unread input when the loop
            // searches again.
            pending.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!SendLine(fd, ExecuteCommand(server, line)))
                return false;
        }
        if (pending.size() > kMaxLine) {
            pending.clear();
            return SendLine(fd, "error line too long");
        }
        return true;
    }

    // Sends the whole reply, going on after partial writes. MSG_NOSIGNAL makes a vanished client
    // an error return, where the default would be a SIGPIPE that can end the process.
    static bool SendLine(int fd, std::string reply) {
        reply += '\n';
        size_t sent = 0;
        while (sent < reply.size()) {
            ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
};

ControlPort::ControlPort(CtiServer& server) : impl_(std::make_unique<Impl>(server)) {}

// Stopping first is required: destroying a std::thread that is still joinable terminates the
// program.
ControlPort::~ControlPort() {
    Stop();
}

SimResult ControlPort::Start(uint16_t port) {
    Impl& s = *impl_;
    // The thread stays joinable until Stop has joined it, even if Loop has already ended, so Stop
    // must come before another Start.
    if (s.thread.joinable())
        return SimResult::Fail("already running");
    LoopbackListener listener;
    if (SimResult opened = ListenOnLoopback(port, 0, 16, &listener); !opened)
        return opened;
    if (!s.wake.Open()) {
        ::close(listener.fd);
        return SimResult::Fail(std::string("eventfd: ") + std::strerror(errno));
    }
    // Taken from the listener and not from the argument, so Port() reports the port in use when 0
    // was asked for.
    s.port = listener.port;
    s.listenFd = listener.fd;
    s.stopping = false;
    // Started last, because Loop reads listenFd and the wake event at once. The reference stays
    // valid since the Impl lives on the heap and Stop joins before it is destroyed.
    s.thread = std::thread([&s] { s.Loop(); });
    return SimResult::Ok();
}

void ControlPort::Stop() {
    Impl& s = *impl_;
    // Makes a second Stop, or one without a Start, do nothing.
    if (!s.thread.joinable())
        return;
    s.wake.Signal();
    // The descriptors may be closed only after the join, since the thread polls them until then.
    s.thread.join();
    ::close(s.listenFd);
    s.wake.Close();
    s.listenFd = -1;
}

// 0 until the first successful Start. Stop leaves the number in place, so Start(Port()) asks for
// the same port again.
uint16_t ControlPort::Port() const {
    return impl_->port;
}

}  // namespace q5::sim
