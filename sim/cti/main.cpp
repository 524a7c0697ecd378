// cti-sim: the stand-in CTI server as a program, for the demo and for manual runs.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "sim/StandInOptions.h"
#include "sim/cti/ControlPort.h"
#include "sim/cti/CtiServer.h"

namespace {

using q5::sim::Account;
using q5::sim::ScriptDay;
using q5::sim::ServerOptions;

const char kUsage[] =
    "usage: cti-sim [--port N] [--control-port N] [--account ext:password:lineid:usertype]...\n"
    "               [--frame-refuse user]... [--connect-delay-ms N] [--answer-delay-ms N]\n"
    "               [--script-day] [--script-first-ms N] [--script-answer-ms N] [--script-end-ms N]\n"
    "               [--script-repeat-ms N] [--script-caller NUMBER]\n"
    "Listens on 127.0.0.1 only. Port 0 (the default) picks a free port; both ports are printed.\n";

// Accepts only a decimal integer that fills the whole text and lies in min..max. from_chars takes
// no leading space or plus sign, so "12x", " 12", "+12", an empty text and a value too big for int
// all give nullopt.
std::optional<int> Number(const char* text, int min, int max) {
    int value = 0;
    std::string_view view(text);
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (ec != std::errc() || end != view.data() + view.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<Account> ParseAccount(const std::string& text) {
    size_t a = text.find(':');
    // A missing colon passes npos on to b and c, so the single test of c below covers all three.
    // The test of a refuses an empty extension.
    size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    size_t c = b == std::string::npos ? b : text.find(':', b + 1);
    if (c == std::string::npos || a == 0)
        return std::nullopt;
    // The bounds are those of int16_t here and uint8_t below, so the casts in the result lose
    // nothing.
    auto line = Number(text.substr(b + 1, c - b - 1).c_str(), -32768, 32767);
    auto type = Number(text.substr(c + 1).c_str(), 0, 255);
    if (!line || !type)
        return std::nullopt;
    return Account{text.substr(0, a), text.substr(a + 1, b - a - 1), static_cast<int16_t>(*line),
                   static_cast<uint8_t>(*type)};
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "cti-sim: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Long options only; the value is the option's number in the table.
enum Option : int {
    // The numbers run from 1 to 13, well below 'h' (104), so a long option can't be mistaken for
    // the short -h in main.
    kPort = 1,
    kControlPort,
    kAccount,
    kFrameRefuse,
    kConnectDelay,
    kAnswerDelay,
    kScriptDay,
    kScriptFirst,
    kScriptAnswer,
    kScriptEnd,
    kScriptRepeat,
    kScriptCaller,
    kHelp,
};

// In getopt_long's layout a null third field makes the call return the fourth, the Option number.
// The all-zero row marks the end of the table and must stay last.
const option kOptions[] = {
    {"port", required_argument, nullptr, kPort},
    {"control-port", required_argument, nullptr, kControlPort},
    {"account", required_argument, nullptr, kAccount},
    {"frame-refuse", required_argument, nullptr, kFrameRefuse},
    {"connect-delay-ms", required_argument, nullptr, kConnectDelay},
    {"answer-delay-ms", required_argument, nullptr, kAnswerDelay},
    {"script-day", no_argument, nullptr, kScriptDay},
    {"script-first-ms", required_argument, nullptr, kScriptFirst},
    {"script-answer-ms", required_argument, nullptr, kScriptAnswer},
    {"script-end-ms", required_argument, nullptr, kScriptEnd},
    {"script-repeat-ms", required_argument, nullptr, kScriptRepeat},
    {"script-caller", required_argument, nullptr, kScriptCaller},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

// Ports stay int so that Apply can range-check them before main narrows them to uint16_t.
struct Settings {
    ServerOptions options;
    int port = 0;
    int controlPort = 0;
};

// Applies one option with its value; false for a value out of its range.
bool Apply(int option, const char* value, Settings* s) {
    constexpr int kDay = 86400000;
    // Writes through out only on success, so a refused value leaves the earlier setting in place.
    auto number = [value](int min, int max, int* out) {
        auto n = Number(value, min, max);
        if (n)
            *out = *n;
        return n.has_value();
    };
    ScriptDay& day = s->options.scriptDay;
    switch (option) {
        case kPort:
            return number(0, 65535, &s->port);
        case kControlPort:
            return number(0, 65535, &s->controlPort);
        // Each --account adds one entry, so the option can be repeated; --frame-refuse works the
        // same way.
        case kAccount: {
            auto account = ParseAccount(value);
            if (account)
                s->options.accounts.push_back(*account);
            return account.has_value();
        }
        case kFrameRefuse:
            s->options.frameRefuseUsers.push_back(value);
            return true;
        case kConnectDelay:
            return number(0, kDay, &s->options.connectDelayMs);
        case kAnswerDelay:
            return number(-1, kDay, &s->options.answerDelayMs);
        // This is the only case that sets enabled; the other script options just store their
        // values.
        case kScriptDay:
            day.enabled = true;
            return true;
        case kScriptFirst:
            return number(0, kDay, &day.firstCallAfterMs);
        case kScriptAnswer:
            return number(0, kDay, &day.answerAfterMs);
        case kScriptEnd:
            return number(0, kDay, &day.endAfterMs);
        // The minimum is 1 here, so a repeat interval of zero is refused.
        case kScriptRepeat:
            return number(1, kDay, &day.repeatEveryMs);
        case kScriptCaller:
            day.caller = value;
            return true;
        default:
            return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    bool help = false;
    const auto refused = q5::sim::ReadOptions(
        argc, argv, kOptions,
        [&](int option, const char* value, const std::string& typed) -> std::optional<std::string> {
            // Help is only noted here; main acts on it after checking for a refusal, so a bad
            // value wins over --help.
            if (option == 'h' || option == kHelp) {
                help = true;
                return std::nullopt;
            }
            if (Apply(option, value, &settings))
                return std::nullopt;
            // A null value can't reach this line: options without an argument are --help, handled
            // above, and --script-day, which Apply always accepts.
            return "bad value for " + typed + ": " + value;
        },
        "h");
    if (refused)
        return Fail(*refused);
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // Block the stop signals before any thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, and a stop signal that comes during startup stays pending
    // until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared before control, which is built on it, so it is also destroyed after it.
    q5::sim::CtiServer server(settings.options);
    if (auto started = server.Start(static_cast<uint16_t>(settings.port)); !started)
        return Fail("cannot listen on port " + std::to_string(settings.port) + ": " + started.error);
    q5::sim::ControlPort control(server);
    if (auto started = control.Start(static_cast<uint16_t>(settings.controlPort)); !started)
        return Fail("cannot open the control port " + std::to_string(settings.controlPort) + ": " +
                    started.error);

    // Asks the objects for their ports instead of printing the settings, because a requested port
    // 0 has been replaced by a real one.
    std::printf("cti-sim listening on 127.0.0.1:%u\ncontrol port 127.0.0.1:%u\n", server.Port(),
                control.Port());
    // Output to a pipe is buffered, and sigwait blocks next, so without the flush a program that
    // started this one could wait for the port numbers forever.
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Stops in the reverse order of starting, so the control port is closed before the server it
    // drives.
    control.Stop();
    server.Stop();
    return 0;
}
