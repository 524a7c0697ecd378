// crm-sim: the stand-in CRM web server as a program, for the demo and manual checks.
//   crm-sim [--port N] [--https CERT KEY] [--account user:password[:state]]...
//           [--newest-version V7.8.1] [--request-key KEY] [--tel-key KEY] [--other-dtm TEXT]
//           [--slow-ms N] [--wrong-limit N] [--upgrade-file PATH] [--demo-notices SECONDS]
//           [--figures TEXT] [--legacy-answers] [--endless PATH]... [--trickle PATH]...
// Prints "port N" once it listens on 127.0.0.1, then serves until stdin closes or it is signalled.
// Commands on stdin, one a line, each answered by "ok" or "error: ...":
//   silent on|off        accept requests but hold every answer
//   slow MS              delay every answer
//   newest VERSION       answer of upgrade/q5.php
//   state ACCOUNT STATE  what a correct login of ACCOUNT answers (ok, verify, disabled, ip, ...)
//   requests             prints "requests N" (requests so far)
//   legacy on|off        text answers in GBK without a charset, as older PHP servers give them
//   stream PATH MODE     answers to PATH: endless, trickle or normal
//   streamed             prints "streamed N" (body bytes the streaming answers have sent)
// See README.md beside this file.

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "CrmServer.h"
#include "WorkspacePages.h"

namespace {

int Usage(const char* why) {
    std::cerr << "crm-sim: " << why << "\n"
              << "usage: crm-sim [--port N] [--https CERT KEY] [--account user:password[:state]]...\n"
                 "               [--newest-version V] [--request-key K] [--tel-key K] [--other-dtm TEXT]\n"
                 "               [--slow-ms N] [--wrong-limit N] [--upgrade-file PATH]\n"
                 "               [--demo-notices SECONDS] [--figures TEXT] [--legacy-answers]\n"
                 "               [--endless PATH]... [--trickle PATH]...\n";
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

bool ParseInt(const char* text, int min, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < min || v > 65535 * 1000L)
        return false;
    *out = static_cast<int>(v);
    return true;
}
bool ParseStreaming(const std::string& text, crm::Streaming* mode) {
    static const std::pair<const char*, crm::Streaming> names[] = {{"normal", crm::Streaming::Normal},
                                                                   {"endless", crm::Streaming::Endless},
                                                                   {"trickle", crm::Streaming::Trickle}};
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
    } else if (verb == "streamed") {
        return "streamed " + std::to_string(server.BytesStreamed());
    } else if (verb == "silent" && (a == "on" || a == "off")) {
        server.SetSilent(a == "on");
    } else if (verb == "slow" && ParseInt(a.c_str(), 0, &ms)) {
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
}  // namespace

int main(int argc, char** argv) {
    crm::CrmOptions options;
    std::vector<crm::Account> accounts;
    int port = 0;
    int demoNoticeSeconds = -1;
    std::string figures;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)name;
            return argv[++i];
        };
        const char* v = nullptr;
        if (arg == "--port") {
            if (!(v = value("--port")) || !ParseInt(v, 0, &port) || port > 65535)
                return Usage("bad --port");
        } else if (arg == "--https") {
            if (i + 2 >= argc)
                return Usage("--https needs CERT and KEY");
            options.https = true;
            options.certFile = argv[++i];
            options.keyFile = argv[++i];
        } else if (arg == "--account") {
            crm::Account a;
            if (!(v = value("--account")) || !ParseAccount(v, &a))
                return Usage("bad --account");
            accounts.push_back(a);
        } else if (arg == "--newest-version") {
            if (!(v = value("")))
                return Usage("missing version");
            options.newestVersion = v;
        } else if (arg == "--request-key") {
            if (!(v = value("")) || std::strlen(v) != 6)
                return Usage("--request-key needs 6 characters");
            options.requestKey = v;
        } else if (arg == "--tel-key") {
            if (!(v = value("")) || std::strlen(v) != 6)
                return Usage("--tel-key needs 6 characters");
            options.telKey = v;
        } else if (arg == "--other-dtm") {
            if (!(v = value("")))
                return Usage("missing text");
            options.otherDtm = v;
        } else if (arg == "--slow-ms") {
            if (!(v = value("")) || !ParseInt(v, 0, &options.slowMs))
                return Usage("bad --slow-ms");
        } else if (arg == "--wrong-limit") {
            if (!(v = value("")) || !ParseInt(v, 1, &options.wrongPasswordLimit))
                return Usage("bad --wrong-limit");
        } else if (arg == "--upgrade-file") {
            if (!(v = value("")))
                return Usage("missing file");
            if (!std::ifstream(v, std::ios::binary))
                return Usage("--upgrade-file cannot be read");
            options.upgradeFile = v;
        } else if (arg == "--demo-notices") {
            if (!(v = value("")) || !ParseInt(v, 0, &demoNoticeSeconds))
                return Usage("bad --demo-notices");
        } else if (arg == "--legacy-answers") {
            options.legacyAnswers = true;
        } else if (arg == "--endless" || arg == "--trickle") {
            if (!(v = value("")) || v[0] != '/')
                return Usage((arg + " needs a path starting with /").c_str());
            options.streaming[v] = arg == "--endless" ? crm::Streaming::Endless : crm::Streaming::Trickle;
        } else if (arg == "--figures") {
            if (!(v = value("")))
                return Usage("missing text");
            figures = v;
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    crm::CrmServer server(options);
    for (auto& a : accounts)
        server.AddAccount(a);
    if (demoNoticeSeconds >= 0)
        crm::SetDemoNotices(server, demoNoticeSeconds * 1000);
    if (!figures.empty())
        crm::SetFiguresReply(server, figures);
    if (!server.Start(port)) {
        std::cerr << "crm-sim: cannot listen on 127.0.0.1:" << port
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
