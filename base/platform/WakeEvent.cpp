#include "base/platform/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace q5::base {

WakeEvent::~WakeEvent() {
    Close();
}

bool WakeEvent::Open() {
    if (fd_ < 0)
        fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd_ >= 0;
}

void WakeEvent::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void WakeEvent::Signal() const {
    if (fd_ < 0)
        return;
    uint64_t one = 1;
    // Fails only when the counter is full, and then the descriptor is readable anyway.
    [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

void WakeEvent::Clear() const {
    if (fd_ < 0)
        return;
    uint64_t count = 0;
    // Non-blocking: with nothing signalled this returns at once.
    [[maybe_unused]] ssize_t n = read(fd_, &count, sizeof count);
}

}  // namespace q5::base
