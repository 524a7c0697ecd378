// The network thread, the only one that touches sockets and the server's state:
//
//   poll(listener, wake-up event, connections) ──▶ accept / read ──▶ FrameReader ──▶ OnFrame ──▶ play
//        ▲                                                                              │
//        └── timeout = next timer or next delayed write ◀── timers (dial, answer, script day)
//
// Public methods post a task and wait until the network thread has run it, so a method returns after its
// effect (e.g. CloseAll returns with the sockets closed). With the thread stopped they run in place.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/cti/Loopback.h"
#include "sim/cti/ServerImpl.h"

namespace q5::sim {

// Takes only changeMu, and the callers here release `mu` first. The generation count lets a waiter
// see that something happened since it last looked.
void CtiServer::Impl::Notify() {
    {
        std::lock_guard<std::mutex> lock(changeMu);
        ++generation;
    }
    changed.notify_all();
}

void CtiServer::Impl::Run(const Task& fn) {
    std::unique_lock<std::mutex> lock(mu);
    // Without a network thread nobody would empty the queue, so fn runs here, still under `mu`.
    if (!running) {
        fn();
        lock.unlock();
        Notify();
        return;
    }
    // Lives on this stack while the queue holds its address, so this method must not return before
    // the task has run.
    bool done = false;
    tasks.emplace_back(fn, &done);
    wake.Signal();
    // Waiting releases `mu`, which the network thread needs to run the task. The flag is this
    // caller's own, so a wake-up meant for another caller's task sends it back to waiting.
    tasksDone.wait(lock, [&] { return done; });
}

// Capturing `result` by reference works because Run returns only after fn has run.
SimResult CtiServer::Impl::RunResult(const std::function<SimResult()>& fn) {
    SimResult result;
    Run([&] { result = fn(); });
    return result;
}

void CtiServer::Impl::RunTasks() {
    while (!tasks.empty()) {
        // Moved out and popped before it runs, so the queue no longer holds the task while fn
        // works on the server.
        auto [fn, done] = std::move(tasks.front());
        tasks.pop_front();
        fn();
        *done = true;
    }
    tasksDone.notify_all();
}

void CtiServer::Impl::After(int ms, Task fn) {
    // Negative delays count as 0. The timer does not run here but in a pass of RunDueTimers, and
    // timers for the same moment keep their order of entry.
    timers.emplace(SimClock::now() + std::chrono::milliseconds(std::max(ms, 0)), std::move(fn));
}

SimResult CtiServer::Impl::OpenListener(uint16_t wanted) {
    LoopbackListener listener;
    if (SimResult opened = ListenOnLoopback(wanted, SOCK_NONBLOCK, 64, &listener); !opened)
        return opened;
    // Stores the port really bound, which matters when `wanted` is 0.
    port = listener.port;
    listenFd = listener.fd;
    return SimResult::Ok();
}

void CtiServer::Impl::CloseListener() {
    if (listenFd >= 0)
        ::close(listenFd);
    listenFd = -1;
}

// Destroys the Connection, so references to it are dead afterwards; callers look the id up again
// or stop using it. An unknown id is ignored.
void CtiServer::Impl::CloseConnection(int id, bool reset) {
    auto it = connections.find(id);
    if (it == connections.end())
        return;
    KeepHeldCall(it->second);
    if (reset) {
        // Lingering for zero seconds makes close() abort the connection with a TCP reset instead
        // of an orderly end.
        linger hard{1, 0};
        ::setsockopt(it->second.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(it->second.fd);
    connections.erase(it);
}

void CtiServer::Impl::CloseAllConnections(bool reset) {
    // Takes the first entry each time because CloseConnection erases it, which would invalidate a
    // running iterator.
    while (!connections.empty())
        CloseConnection(connections.begin()->first, reset);
}

void CtiServer::Impl::AcceptAll() {
    while (listenFd >= 0) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Normally means that no more connections are pending; any other error also ends this
        // round, and poll reports the listener again if needed.
        if (fd < 0)
            return;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Connection c;
        // Ids count up from 1, so they stay clear of the 0 and -1 that Loop uses for the wake-up
        // event and the listener.
        c.id = ++accepted;
        c.fd = fd;
        connections.emplace(c.id, std::move(c));
    }
}

void CtiServer::Impl::ReadFrom(Connection& c) {
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            c.reader.Feed(chunk, static_cast<size_t>(n));
            // Copied first, because playing a frame may close the connection and leave `c`
            // dangling.
            int id = c.id;
            CutFrames(id);
            if (!connections.count(id))
                return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        CloseConnection(c.id);  // orderly close by the peer or a hard error
        return;
    }
}

void CtiServer::Impl::CutFrames(int id) {
    for (;;) {
        // Looked up anew for each frame, since OnFrame may have closed the connection on the one
        // before.
        auto it = connections.find(id);
        if (it == connections.end())
            return;
        std::string error;
        std::optional<Frame> frame = it->second.reader.Next(&error);
        if (!error.empty())
            ProtocolError(id, error);
        if (!frame)
            return;
        OnFrame(it->second, std::move(*frame));
    }
}

// After false, `c` no longer exists. True does not mean that all was sent: delayed or blocked
// bytes stay queued.
bool CtiServer::Impl::Flush(Connection& c) {
    auto now = SimClock::now();
    while (!c.out.empty()) {
        Outgoing& front = c.out.front();
        if (now < front.notBefore || now < c.nextSendAt)
            return true;
        ssize_t n =
            ::send(c.fd, front.bytes.data() + front.sent, front.bytes.size() - front.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return true;
            CloseConnection(c.id);
            return false;
        }
        // Keeps the position after a partial send: if 4 of 10 bytes went out, the next attempt
        // starts at byte 4.
        front.sent += static_cast<size_t>(n);
        if (front.sent < front.bytes.size())
            return true;
        // The gap counts only once the whole piece is out, and holds back whatever is queued next
        // on this connection.
        if (front.gapAfterMs > 0)
            c.nextSendAt = now + std::chrono::milliseconds(front.gapAfterMs);
        c.out.pop_front();
    }
    return true;
}

// Asks for POLLOUT only when the front piece is due; a socket is nearly always writable, so asking
// earlier would make poll return at once.
bool CtiServer::Impl::WantsWrite(const Connection& c, SimClock::time_point now) const {
    return !c.out.empty() && c.out.front().notBefore <= now && c.nextSendAt <= now;
}

void CtiServer::Impl::RunDueTimers() {
    auto now = SimClock::now();
    while (!timers.empty() && timers.begin()->first <= now) {
        Task fn = std::move(timers.begin()->second);
        // Erased before fn runs, because fn may add an earlier timer and begin() would then name a
        // different entry.
        timers.erase(timers.begin());
        fn();
    }
}

void CtiServer::Impl::FlushAll() {
    // Ids are collected first because Flush can erase a connection, which would break a loop over
    // the map.
    std::vector<int> ids;
    for (auto& [id, c] : connections)
        ids.push_back(id);
    for (int id : ids) {
        auto it = connections.find(id);
        if (it != connections.end())
            Flush(it->second);
    }
}

int CtiServer::Impl::PollTimeoutMs(SimClock::time_point now) const {
    // Sleeps at most 500 ms. With a timer due in 120 ms and a delayed write in 40 ms, the result
    // is 40.
    SimClock::time_point next = now + std::chrono::milliseconds(500);
    if (!timers.empty())
        next = std::min(next, timers.begin()->first);
    for (const auto& [id, c] : connections) {
        if (c.out.empty())
            continue;
        // Writes already due wait for POLLOUT; counting them here would spin on a peer that does not
        // read.
        auto due = std::max(c.out.front().notBefore, c.nextSendAt);
        if (due > now)
            next = std::min(next, due);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    // A wait of 0.4 ms is cut to 0, which would make the loop spin until the time comes, so it
    // becomes 1.
    if (next > now && ms == 0)
        ms = 1;
    return static_cast<int>(std::max<int64_t>(ms, 0));
}

void CtiServer::Impl::Loop() {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    // `mu` is held for the whole pass except around Notify and poll, which is when other threads
    // can post tasks or read snapshots.
    std::unique_lock<std::mutex> lock(mu);
    while (!stopping) {
        RunTasks();
        RunDueTimers();
        FlushAll();
        auto now = SimClock::now();
        fds.assign(1, pollfd{wake.Fd(), POLLIN, 0});
        // ids runs parallel to fds, so both must be filled in the same order.
        ids.assign(1, 0);
        if (listenFd >= 0) {
            fds.push_back({listenFd, POLLIN, 0});
            ids.push_back(-1);
        }
        for (const auto& [id, c] : connections) {
            fds.push_back({c.fd, static_cast<short>(POLLIN | (WantsWrite(c, now) ? POLLOUT : 0)), 0});
            ids.push_back(id);
        }
        int timeout = PollTimeoutMs(now);
        lock.unlock();
        Notify();
        ::poll(fds.data(), fds.size(), timeout);
        lock.lock();
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            if (ids[i] == 0) {
                // The event stays readable until cleared, and poll would return at once each time.
                wake.Clear();
            } else if (ids[i] == -1) {
                AcceptAll();
            } else {
                // Tasks never run between poll and here, so the id still names the polled socket.
                auto it = connections.find(ids[i]);
                if (it == connections.end())
                    continue;
                // Writes come first; when Flush has closed the connection, the read must be
                // skipped because `it` is no longer valid.
                if ((fds[i].revents & POLLOUT) && !Flush(it->second))
                    continue;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    ReadFrom(it->second);
            }
        }
    }
    // Setting `stopping` can end the loop before its next RunTasks, so tasks already queued run
    // here and their callers stop waiting.
    RunTasks();
}

CtiServer::CtiServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

CtiServer::~CtiServer() {
    Stop();
}

SimResult CtiServer::Start(uint16_t port) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    Impl& s = *impl_;
    if (s.running)
        return SimResult::Fail("already running");
    s.refuse = false;
    SimResult opened = s.OpenListener(port);
    if (!opened)
        return opened;
    if (!s.wake.Open()) {
        s.CloseListener();
        return SimResult::Fail(std::string("eventfd: ") + std::strerror(errno));
    }
    s.stopping = false;
    // Set under `mu`, which the new thread also needs first, so Loop begins only after this method
    // has let go.
    s.running = true;
    s.thread = std::thread([&s] { s.Loop(); });
    return SimResult::Ok();
}

void CtiServer::Stop() {
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        if (!s.running)
            return;
        s.stopping = true;
        s.wake.Signal();
    }
    // Joined without holding `mu`, since Loop must take the lock again to leave.
    s.thread.join();
    {
        std::lock_guard<std::mutex> lock(s.mu);
        // Goes through CloseConnection, so held callers are kept for a login after a restart.
        s.CloseAllConnections(false);
        s.CloseListener();
        s.wake.Close();
        // Timers left from this run would otherwise fire after the next Start.
        s.timers.clear();
        s.running = false;
    }
    s.Notify();
}

// Stop leaves the number in place, so it still names the last port bound; it is 0 before the first
// successful Start.
uint16_t CtiServer::Port() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->port;
}

}  // namespace q5::sim
