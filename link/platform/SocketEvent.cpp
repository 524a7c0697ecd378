#include "link/platform/SocketEvent.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "base/platform/WinsockErrors.h"

namespace q5::link {

namespace {
int PendingSocketError(int socket) {
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    return base::WsaErrorFromErrno(error);
}
}  // namespace

SocketEvent::~SocketEvent() {
    Close();
}

bool SocketEvent::Create() {
    return wake_.Open();
}

void SocketEvent::Close() {
    wake_.Close();
    Select(-1);
}

void SocketEvent::Select(int socket) {
    socket_ = socket;
    connectPending_ = socket >= 0;
    readArmed_ = socket >= 0;
    closeArmed_ = socket >= 0;
    writeArmed_ = false;
    failed_ = false;
    revents_ = 0;
}

void SocketEvent::Signal() {
    // Only the first signal since the last wait costs a system call.
    if (!wake_.Valid() || wakePending_.exchange(true))
        return;
    wake_.Signal();
}

bool SocketEvent::Wait(int timeoutMs) {
    pollfd fds[2] = {{wake_.Fd(), POLLIN, 0}, {-1, 0, 0}};
    // A connect under way is watched even while reading is held.
    if (socket_ >= 0 && !failed_ && (connectPending_ || !readHeld_)) {
        short wanted = 0;
        if (connectPending_) {
            wanted = POLLOUT;
        } else {
            if (readArmed_)
                wanted |= POLLIN;
            if (closeArmed_)
                wanted |= POLLRDHUP;
            if (writeArmed_)
                wanted |= POLLOUT;
        }
        // With nothing armed, poll would still report hang-ups over and over.
        if (wanted != 0)
            fds[1] = {socket_, wanted, 0};
    }
    int n = poll(fds, 2, timeoutMs);
    revents_ = n > 0 ? fds[1].revents : 0;
    if (n > 0 && (fds[0].revents & POLLIN)) {
        // Drain, then clear. A signal that lands in between skips its write, which costs nothing: this
        // thread is awake and looks at the queue, the reconnect request and the stop request before it
        // waits again. Clearing first instead could leave the flag set with nothing to read, and every
        // later signal would be skipped.
        wake_.Clear();
        wakePending_.store(false);
    }
    return n > 0;
}

NetworkEvents SocketEvent::Enumerate() {
    NetworkEvents out;
    short rev = revents_;
    revents_ = 0;
    if (rev == 0 || socket_ < 0)
        return out;
    if (connectPending_) {
        connectPending_ = false;
        out.events |= FD_CONNECT;
        out.connectError = PendingSocketError(socket_);
        if (out.connectError == 0) {
            out.events |= FD_WRITE;
        } else {
            failed_ = true;
        }
        return out;
    }
    if ((rev & POLLIN) && readArmed_) {
        out.events |= FD_READ;
        readArmed_ = false;
    }
    if ((rev & (POLLRDHUP | POLLHUP | POLLERR)) && closeArmed_) {
        out.events |= FD_CLOSE;
        closeArmed_ = false;
        // Reading SO_ERROR clears it. With a read reported too, the read goes first and must see the
        // error itself (a reset is then the recv failure with its code, not a zero-length read).
        if ((rev & POLLERR) && !(out.events & FD_READ))
            out.closeError = PendingSocketError(socket_);
    }
    // A dead socket with nothing left to read would make every poll return at once.
    if ((rev & (POLLHUP | POLLERR)) && !(out.events & FD_READ))
        failed_ = true;
    if ((rev & POLLOUT) && writeArmed_) {
        out.events |= FD_WRITE;
        writeArmed_ = false;
    }
    return out;
}

void SocketEvent::NoteRecv(bool rearm) {
    if (rearm)
        readArmed_ = true;
}

void SocketEvent::NoteSendWouldBlock() {
    writeArmed_ = true;
}

}  // namespace q5::link
