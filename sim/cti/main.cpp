// cti-sim: the stand-in CTI server as a program, for the demo and for manual runs.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "sim/cti/ControlPort.h"
#include "sim/cti/CtiServer.h"

namespace {

using q5::sim::Account;
using q5::sim::ServerOptions;

const char kUsage[] =
    "usage: cti-sim [--port N] [--control-port N] [--account ext:password:lineid:usertype]...\n"
    "               [--frame-refuse user]... [--connect-delay-ms N] [--answer-delay-ms N]\n"
    "               [--script-day] [--script-first-ms N] [--script-answer-ms N] [--script-end-ms N]\n"
    "               [--script-repeat-ms N] [--script-caller NUMBER]\n"
    "Listens on 127.0.0.1 only. Port 0 (the default) picks a free port; both ports are printed.\n";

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
    size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    size_t c = b == std::string::npos ? b : text.find(':', b + 1);
    if (c == std::string::npos || a == 0)
        return std::nullopt;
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

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    int port = 0;
    int controlPort = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--script-day") {
            options.scriptDay.enabled = true;
            continue;
        }
        if (i + 1 >= argc)
            return Fail("missing value after " + arg);
        const char* value = argv[++i];
        auto number = [&](int min, int max, int* out) {
            auto n = Number(value, min, max);
            if (n)
                *out = *n;
            return n.has_value();
        };
        bool ok = true;
        if (arg == "--port") {
            ok = number(0, 65535, &port);
        } else if (arg == "--control-port") {
            ok = number(0, 65535, &controlPort);
        } else if (arg == "--account") {
            auto account = ParseAccount(value);
            if (account)
                options.accounts.push_back(*account);
            ok = account.has_value();
        } else if (arg == "--frame-refuse") {
            options.frameRefuseUsers.push_back(value);
        } else if (arg == "--connect-delay-ms") {
            ok = number(0, 86400000, &options.connectDelayMs);
        } else if (arg == "--answer-delay-ms") {
            ok = number(-1, 86400000, &options.answerDelayMs);
        } else if (arg == "--script-first-ms") {
            ok = number(0, 86400000, &options.scriptDay.firstCallAfterMs);
        } else if (arg == "--script-answer-ms") {
            ok = number(0, 86400000, &options.scriptDay.answerAfterMs);
        } else if (arg == "--script-end-ms") {
            ok = number(0, 86400000, &options.scriptDay.endAfterMs);
        } else if (arg == "--script-repeat-ms") {
            ok = number(1, 86400000, &options.scriptDay.repeatEveryMs);
        } else if (arg == "--script-caller") {
            options.scriptDay.caller = value;
        } else {
            return Fail("unknown option " + arg);
        }
        if (!ok)
            return Fail("bad value for " + arg + ": " + value);
    }

    // Block the stop signals before any thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    q5::sim::CtiServer server(options);
    if (auto started = server.Start(static_cast<uint16_t>(port)); !started)
        return Fail("cannot listen on port " + std::to_string(port) + ": " + started.error);
    q5::sim::ControlPort control(server);
    if (auto started = control.Start(static_cast<uint16_t>(controlPort)); !started)
        return Fail("cannot open the control port " + std::to_string(controlPort) + ": " + started.error);

    std::printf("cti-sim listening on 127.0.0.1:%u\ncontrol port 127.0.0.1:%u\n", server.Port(),
                control.Port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    control.Stop();
    server.Stop();
    return 0;
}
