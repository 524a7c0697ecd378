#pragma once
// Sockets of the stand-ins and of the raw peers in tests and benchmarks: on 127.0.0.1 only, so nothing
// outside the machine is reached or reaches in.

#include <cstdint>

#include "sim/cti/CtiServer.h"

namespace q5::sim {

struct LoopbackListener {
    int fd = -1;
    uint16_t port = 0;  // the port bound, also when any free one was asked for
};

// Listens on 127.0.0.1:`wanted` (0: any free port). `socketFlags` go with SOCK_STREAM | SOCK_CLOEXEC
// (e.g. SOCK_NONBLOCK).
SimResult ListenOnLoopback(uint16_t wanted, int socketFlags, int backlog, LoopbackListener* out);

// A socket connecting to 127.0.0.1:`port`, with `socketFlags` as above; under SOCK_NONBLOCK the connect
// is only started. Returns the socket (-1 when none was made); *error (when given) is 0 once connected,
// else the errno of the socket or the connect (EINPROGRESS while a non-blocking one is under way).
int ConnectToLoopback(uint16_t port, int socketFlags, int* error = nullptr);

}  // namespace q5::sim
