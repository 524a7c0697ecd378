// Console host of the CTI link: logs in to a CTI server and prints every record it delivers.
//
//   cti-link-console <address> <port> <user> [login-type]
//
// The password is read from the environment (Q5_CTI_PASSWORD) or from the first line of standard input,
// so it never shows up in the process list. Ends on Ctrl-C or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <atomic>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <address> <port> <user> [login-type]\n", argv[0]);
        return 2;
    }
    const long port = std::strtol(argv[2], nullptr, 10);
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "bad port: %s\n", argv[2]);
        return 2;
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
    client.SetServerAddress(argv[1]);
    client.SetServerPort(static_cast<uint16_t>(port));
    client.SetLoginType(argc > 4 ? static_cast<uint8_t>(std::atoi(argv[4])) : 0);
    client.SetUserName(argv[3]);
    client.SetPassword(password.c_str());
    if (client.Start(&PrintRecord, nullptr) < 0) {
        std::fprintf(stderr, "the link could not be started\n");
        return 1;
    }
    std::printf("link started to %s:%ld as %s\n", argv[1], port, argv[3]);
    std::fflush(stdout);
    while (!g_stop)
        pause();
    client.Stop();
    return 0;
}
