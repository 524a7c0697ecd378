// crm-sim: the stand-in CRM web server as a program, for the demo and manual checks.
//   crm-sim [--port N] [--https CERT KEY] [--account user:password[:state]]...
//           [--newest-version V7.8.1] [--request-key KEY] [--tel-key KEY] [--other-dtm TEXT]
//           [--slow-ms N] [--wrong-limit N] [--upgrade-file PATH] [--demo-notices SECONDS]
//           [--figures TEXT] [--legacy-answers] [--endless PATH]... [--trickle PATH]...
//           [--gzip-bomb PATH]... [--help]
// Prints "port N" once it listens on 127.0.0.1, then serves until stdin closes or it is signalled.
// Commands on stdin, one a line, each answered by "ok" or "error: ...":
//   silent on|off        accept requests but hold every answer
//   slow MS              delay every answer
//   newest VERSION       answer of upgrade/q5.php
//   state ACCOUNT STATE  what a correct login of ACCOUNT answers (ok, verify, disabled, ip, ...)
//   requests             prints "requests N" (requests so far)
//   legacy on|off        text answers in GBK without a charset, as older PHP servers give them
//   stream PATH MODE     answers to PATH: endless, trickle, gzip-bomb or normal
//   streamed             prints "streamed N" (body bytes the streaming answers have sent)
//   redirect PATH URL    answers PATH with a redirect to URL + the request's path and query
//   redirect PATH off    answers PATH normally again
// See README.md beside this file.

#include <signal.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CrmServer.h"
#include "WorkspacePages.h"
#include "sim/StandInOptions.h"

namespace {

const char kUsage[] =
    "usage: crm-sim [--port N] [--https CERT KEY] [--account user:password[:state]]...\n"
    "               [--newest-version V] [--request-key K] [--tel-key K] [--other-dtm TEXT]\n"
    "               [--slow-ms N] [--wrong-limit N] [--upgrade-file PATH]\n"
    "               [--demo-notices SECONDS] [--figures TEXT] [--legacy-answers]\n"
    "               [--endless PATH]... [--trickle PATH]... [--gzip-bomb PATH]...\n"
    "The stand-in CRM web server, on 127.0.0.1 only. Port 0 (the default) picks a free port; it\n"
    "prints \"port N\", then takes one command a line on stdin until stdin closes (see\n"
    "sim/crm/README.md).\n";

int Usage(const char* why) {
    std::cerr << "crm-sim: " << why << "\n" << kUsage;
    return 2;
}

bool ParseAccount(const std::string& text, crm::Account* a) {
    const size_t first = text.find(':');
    if (first == std::string::npos || first == 0)
        return false;
    const size_t second = text.find(':', first + 1);
    a->account = text.substr(0, first);
    a->password =
        text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos)
        a->state = text.substr(second + 1);
    return !a->password.empty();
}

// A whole decimal number from min to 65535000 (a port, milliseconds, seconds, a count).
bool ParseInt(std::string_view text, int min, int* out) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > 65535 * 1000)
        return false;
    *out = value;
    return true;
}

bool ParseStreaming(const std::string& text, crm::Streaming* mode) {
    static const std::pair<const char*, crm::Streaming> names[] = {{"normal", crm::Streaming::Normal},
                                                                   {"endless", crm::Streaming::Endless},
                                                                   {"trickle", crm::Streaming::Trickle},
                                                                   {"gzip-bomb", crm::Streaming::GzipBomb}};
    for (const auto& [name, value] : names) {
        if (text == name) {
            *mode = value;
            return true;
        }
    }
    return false;
}

std::string Command(crm::CrmServer& server, const std::string& line) {
    std::istringstream in(line);
    std::string verb, a, b;
    in >> verb >> a;
    std::getline(in >> std::ws, b);
    int ms = 0;
    crm::Streaming mode = crm::Streaming::Normal;
    if (verb == "legacy" && (a == "on" || a == "off")) {
        server.SetLegacyAnswers(a == "on");
    } else if (verb == "stream" && !a.empty() && a[0] == '/' && ParseStreaming(b, &mode)) {
        server.SetStreaming(a, mode);
    } else if (verb == "redirect" && !a.empty() && a[0] == '/' && !b.empty()) {
        server.SetRedirect(a, b == "off" ? std::string() : b);
    } else if (verb == "streamed") {
        return "streamed " + std::to_string(server.BytesStreamed());
    } else if (verb == "silent" && (a == "on" || a == "off")) {
        server.SetSilent(a == "on");
    } else if (verb == "slow" && ParseInt(a, 0, &ms)) {
        server.SetSlowMs(ms);
    } else if (verb == "newest" && !a.empty()) {
        server.SetNewestVersion(a);
    } else if (verb == "state" && !a.empty()) {
        if (!server.FindAccount(a))
            return "error: no account " + a;
        server.SetAccountState(a, b);
    } else if (verb == "requests") {
        return "requests " + std::to_string(server.Requests().size());
    } else {
        return "error: unknown command: " + line;
    }
    return "ok";
}

// Long options only; the value is the option's number in the table.
enum Option : int {
    kPort = 1,
    kHttps,
    kAccount,
    kNewestVersion,
    kRequestKey,
    kTelKey,
    kOtherDtm,
    kSlowMs,
    kWrongLimit,
    kUpgradeFile,
    kDemoNotices,
    kFigures,
    kLegacyAnswers,
    kEndless,
    kTrickle,
    kGzipBomb,
    kHelp,
};

const option kOptions[] = {
    {"port", required_argument, nullptr, kPort},
    {"https", required_argument, nullptr, kHttps},
    {"account", required_argument, nullptr, kAccount},
    {"newest-version", required_argument, nullptr, kNewestVersion},
    {"request-key", required_argument, nullptr, kRequestKey},
    {"tel-key", required_argument, nullptr, kTelKey},
    {"other-dtm", required_argument, nullptr, kOtherDtm},
    {"slow-ms", required_argument, nullptr, kSlowMs},
    {"wrong-limit", required_argument, nullptr, kWrongLimit},
    {"upgrade-file", required_argument, nullptr, kUpgradeFile},
    {"demo-notices", required_argument, nullptr, kDemoNotices},
    {"figures", required_argument, nullptr, kFigures},
    {"legacy-answers", no_argument, nullptr, kLegacyAnswers},
    {"endless", required_argument, nullptr, kEndless},
    {"trickle", required_argument, nullptr, kTrickle},
    {"gzip-bomb", required_argument, nullptr, kGzipBomb},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

struct Settings {
    crm::CrmOptions options;
    std::vector<crm::Account> accounts;
    int port = 0;
    int demoNoticeSeconds = -1;
    std::string figures;
};

// Applies one option; the reason when its value is refused. --https takes its second value (the
// key) from the next argument.
std::optional<std::string> Apply(int option, const char* value, Settings* s, int argc, char** argv) {
    crm::CrmOptions& o = s->options;
    switch (option) {
        case kPort:
            if (!ParseInt(value, 0, &s->port) || s->port > 65535)
                return "bad --port";
            return std::nullopt;
        case kHttps:
            if (optind >= argc)
                return "--https needs CERT and KEY";
            o.https = true;
            o.certFile = value;
            o.keyFile = argv[optind++];
            return std::nullopt;
        case kAccount: {
            crm::Account a;
            if (!ParseAccount(value, &a))
                return "bad --account";
            s->accounts.push_back(a);
            return std::nullopt;
        }
        case kNewestVersion:
            o.newestVersion = value;
            return std::nullopt;
        case kRequestKey:
        case kTelKey:
            if (std::strlen(value) != 6)
                return option == kRequestKey ? "--request-key needs 6 characters"
                                             : "--tel-key needs 6 characters";
            (option == kRequestKey ? o.requestKey : o.telKey) = value;
            return std::nullopt;
        case kOtherDtm:
            o.otherDtm = value;
            return std::nullopt;
        case kSlowMs:
            if (!ParseInt(value, 0, &o.slowMs))
                return "bad --slow-ms";
            return std::nullopt;
        case kWrongLimit:
            if (!ParseInt(value, 1, &o.wrongPasswordLimit))
                return "bad --wrong-limit";
            return std::nullopt;
        case kUpgradeFile:
            if (!std::ifstream(value, std::ios::binary))
                return "--upgrade-file cannot be read";
            o.upgradeFile = value;
            return std::nullopt;
        case kDemoNotices:
            if (!ParseInt(value, 0, &s->demoNoticeSeconds))
                return "bad --demo-notices";
            return std::nullopt;
        case kFigures:
            s->figures = value;
            return std::nullopt;
        case kLegacyAnswers:
            o.legacyAnswers = true;
            return std::nullopt;
        case kEndless:
        case kTrickle:
        case kGzipBomb: {
            const char* const name = option == kEndless   ? "endless"
                                     : option == kTrickle ? "trickle"
                                                          : "gzip-bomb";
            if (value[0] != '/')
                return "--" + std::string(name) + " needs a path starting with /";
            ParseStreaming(name, &o.streaming[value]);
            return std::nullopt;
        }
        default:
            return "unknown option";
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    bool help = false;
    const auto refused = q5::sim::ReadOptions(
        argc, argv, kOptions,
        [&](int option, const char* value, const std::string&) -> std::optional<std::string> {
            if (option == 'h' || option == kHelp) {
                help = true;
                return std::nullopt;
            }
            return Apply(option, value, &settings, argc, argv);
        },
        "h");
    if (refused)
        return Usage(refused->c_str());
    if (help) {
        std::cout << kUsage;
        return 0;
    }
    const crm::CrmOptions& options = settings.options;
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    crm::CrmServer server(options);
    for (auto& a : settings.accounts)
        server.AddAccount(a);
    if (settings.demoNoticeSeconds >= 0)
        crm::SetDemoNotices(server, settings.demoNoticeSeconds * 1000);
    if (!settings.figures.empty())
        crm::SetFiguresReply(server, settings.figures);
    if (!server.Start(settings.port)) {
        std::cerr << "crm-sim: cannot listen on 127.0.0.1:" << settings.port
                  << (options.https ? " (check the certificate and key)" : "") << "\n";
        return 1;
    }
    std::cout << "port " << server.port() << std::endl;
    // The signals are blocked in every thread (set before the server's threads started) and taken
    // here by one thread, so a signal ends the program even while stdin stays open.
    std::thread([&server, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.Stop();
        std::cout.flush();
        std::_Exit(0);
    }).detach();
    // Ends on a signal or when stdin closes, so a parent that goes away takes the server with it.
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << Command(server, line) << std::endl;
    server.Stop();
    return 0;
}
