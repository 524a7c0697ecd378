#pragma once
// Writing a whole message to a blocking socket, for tests and benchmarks that play a peer.

#include <sys/socket.h>

#include <cstdint>
#include <vector>

namespace q5::sim {

// false when the peer went away before everything was written.
inline bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace q5::sim
