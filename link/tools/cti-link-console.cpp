// Console host of the CTI link: logs in to a CTI server and prints every record it delivers.
//
//   cti-link-console --address A --port P --user U [--login-type T]
//   cti-link-console A P U [T]                      (the same, by position)
//
// The password is read from the environment (Q5_CTI_PASSWORD) or from the first line of standard input,
// so it never shows up in the process list. Ends on Ctrl-C or SIGTERM.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "link/CtiClient.h"
#include "link/CtiRecords.h"

using namespace q5::link;

namespace {

std::atomic<bool> g_stop{false};
std::mutex g_printLock;

void OnSignal(int) {
    g_stop = true;
}

void PrintRecord(const uint8_t* record, void* /*user*/) {
    std::lock_guard<std::mutex> guard(g_printLock);
    const uint8_t type = record[0];
    if (type == DMT_SOCKERROR) {
        std::printf("record DMT_SOCKERROR code=%d desc=\"%.126s\"\n",
                    RecordValue<int32_t>(record, kSockErrorCodeOffset),
                    reinterpret_cast<const char*>(record + kSockErrorDescOffset));
    } else if (type == SVR_MT_LOGIN_SUCC) {
        std::printf("record SVR_MT_LOGIN_SUCC lineId=%d userType=%u\n", RecordValue<int32_t>(record, 1),
                    record[5]);
    } else if (type == SVR_MT_LOGIN_FAIL) {
        std::printf("record SVR_MT_LOGIN_FAIL reason=%u (%s)\n", record[5],
                    CCtiClient::LoginFailReasonName(record[5]));
    } else {
        std::printf("record type=%u bytes:", type);
        size_t last = kRecordSize;
        while (last > 1 && record[last - 1] == 0)
            --last;
        for (size_t i = 0; i < last && i < 96; ++i)
            std::printf(" %02X", record[i]);
        std::printf("%s\n", last > 96 ? " ..." : "");
    }
    std::fflush(stdout);
}

struct Options {
    std::string address;
    uint16_t port = 0;
    std::string user;
    uint8_t loginType = 0;
};

// A whole decimal number in [low, high].
bool ParseNumber(const char* text, long low, long high, long* out) {
    const char* end = text + std::strlen(text);
    long value = 0;
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end || at == text || value < low || value > high)
        return false;
    *out = value;
    return true;
}

void Usage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s --address A --port P --user U [--login-type T]\n"
                 "       %s A P U [T]\n",
                 program, program);
}

enum class Parsed { Run, Help, Bad };

// Bad (after a message) for a command line that is not complete and sound.
Parsed ParseOptions(int argc, char** argv, Options* options) {
    static const option kLong[] = {
        {"address", required_argument, nullptr, 'a'}, {"port", required_argument, nullptr, 'p'},
        {"user", required_argument, nullptr, 'u'},    {"login-type", required_argument, nullptr, 't'},
        {"help", no_argument, nullptr, 'h'},          {nullptr, 0, nullptr, 0}};
    const char* port = nullptr;
    const char* loginType = nullptr;
    for (int c; (c = getopt_long(argc, argv, "a:p:u:t:h", kLong, nullptr)) != -1;) {
        switch (c) {
            case 'a':
                options->address = optarg;
                break;
            case 'p':
                port = optarg;
                break;
            case 'u':
                options->user = optarg;
                break;
            case 't':
                loginType = optarg;
                break;
            case 'h':
                return Parsed::Help;
            default:
                return Parsed::Bad;
        }
    }
    // What the options left open is taken by position, in the order address, port, user, login type.
    for (int i = optind; i < argc; ++i) {
        if (options->address.empty()) {
            options->address = argv[i];
        } else if (port == nullptr) {
            port = argv[i];
        } else if (options->user.empty()) {
            options->user = argv[i];
        } else if (loginType == nullptr) {
            loginType = argv[i];
        } else {
            std::fprintf(stderr, "unexpected argument: %s\n", argv[i]);
            return Parsed::Bad;
        }
    }
    if (options->address.empty() || port == nullptr || options->user.empty())
        return Parsed::Bad;
    long value = 0;
    if (!ParseNumber(port, 1, 65535, &value)) {
        std::fprintf(stderr, "bad port: %s\n", port);
        return Parsed::Bad;
    }
    options->port = static_cast<uint16_t>(value);
    if (loginType != nullptr) {
        if (!ParseNumber(loginType, 0, 255, &value)) {
            std::fprintf(stderr, "bad login type: %s\n", loginType);
            return Parsed::Bad;
        }
        options->loginType = static_cast<uint8_t>(value);
    }
    return Parsed::Run;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    switch (ParseOptions(argc, argv, &options)) {
        case Parsed::Help:
            Usage(stdout, argv[0]);
            std::printf(
                "Logs in to a CTI server and prints every record the link delivers, until Ctrl-C.\n"
                "The password comes from Q5_CTI_PASSWORD, else from the first line of standard input.\n");
            return 0;
        case Parsed::Bad:
            Usage(stderr, argv[0]);
            return 2;
        case Parsed::Run:
            break;
    }
    std::string password;
    if (const char* env = std::getenv("Q5_CTI_PASSWORD")) {
        password = env;
    } else {
        std::getline(std::cin, password);
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    CCtiClient client;
    client.SetAutoReconnect(1);
    client.SetServerAddress(options.address.c_str());
    client.SetServerPort(options.port);
    client.SetLoginType(options.loginType);
    client.SetUserName(options.user.c_str());
    client.SetPassword(password.c_str());
    if (client.Start(&PrintRecord, nullptr) == LinkResult::Failed) {
        std::fprintf(stderr, "the link could not be started\n");
        return 1;
    }
    std::printf("link started to %s:%u as %s\n", options.address.c_str(), options.port, options.user.c_str());
    std::fflush(stdout);
    while (!g_stop)
        pause();
    client.Stop();
    return 0;
}
