// Intervals of the link; the defaults are the production values, tests shorten them.
#pragma once

#include <cstdint>

namespace q5::link {

struct LinkTimings {
    uint32_t heartbeatMs = 10000;       // keep-alive check and heartbeat
    uint32_t reconnectMs = 5000;        // from a break to the next attempt
    uint32_t connectTimeoutMs = 10000;  // a connect attempt unanswered this long fails with 10060
    int netWaitMs = 3;        // longest wait of a network turn while reading is held and frames are queued
    int stopWaitMs = 100;     // Stop waits this long for the network thread before logging
    int logoutFlushMs = 200;  // Stop gives the logout frame this long to leave
};

}  // namespace q5::link
