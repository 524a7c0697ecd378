// The server's records and the waits on them: snapshots taken under the server's lock.
#include "sim/cti/CtiServer.h"

#include <algorithm>

#include "sim/cti/ServerImpl.h"

namespace q5::sim {

// Returns a copy made under the lock, so the caller can walk the list while new frames are being
// recorded.
std::vector<ReceivedFrame> CtiServer::Frames() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->frames;
}

std::vector<ReceivedRequest> CtiServer::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->requests;
}

size_t CtiServer::CountFrames(FrameType type) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return std::count_if(impl_->frames.begin(), impl_->frames.end(),
                         [&](const ReceivedFrame& f) { return f.type == static_cast<uint8_t>(type); });
}

size_t CtiServer::CountRequests(const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return std::count_if(impl_->requests.begin(), impl_->requests.end(),
                         [&](const ReceivedRequest& r) { return r.request.name == name; });
}

std::vector<std::string> CtiServer::ProtocolErrors() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->protocolErrors;
}

// A connection without a message-level login reports an empty extension and line id 0, whatever
// its account member holds. The user and login type of its login frame are reported either way.
std::vector<ConnectionInfo> CtiServer::Connections() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    std::vector<ConnectionInfo> out;
    for (const auto& [id, c] : impl_->connections)
        out.push_back({id, c.frameUser, c.loggedIn, c.loggedIn ? c.account.extension : std::string(),
                       c.loggedIn ? c.account.lineId : int16_t{0}, c.loginType});
    return out;
}

size_t CtiServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->connections.size();
}

int CtiServer::AcceptedCount() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->accepted;
}

// Clears the three lists in one step of the server's own queue instead of taking the lock here.
// The accepted count and the open connections stay as they are, so AcceptedCount keeps rising
// across a clear.
void CtiServer::ClearRecords() {
    impl_->Run([&] {
        impl_->frames.clear();
        impl_->requests.clear();
        impl_->protocolErrors.clear();
    });
}

bool CtiServer::WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const {
    auto deadline = SimClock::now() + timeout;
    std::unique_lock<std::mutex> lock(impl_->changeMu);
    for (;;) {
        // The generation is read before the predicate runs. A change that lands during the check
        // makes the two numbers differ, so the wait below returns at once instead of missing it.
        uint64_t seen = impl_->generation;
        // The observers a predicate calls take the server's lock, so changeMu is not held while it
        // runs.
        lock.unlock();
        if (predicate())
            return true;
        lock.lock();
        // Tested after the predicate, so a zero timeout still gets one check, and a wait that ends
        // at the deadline gets a last one.
        if (SimClock::now() >= deadline)
            return false;
        // The short cap covers changes that do not pass through the loop (none today, but cheap).
        auto until = std::min(deadline, SimClock::now() + std::chrono::milliseconds(50));
        impl_->changed.wait_until(lock, until, [&] { return impl_->generation != seen; });
    }
}

// Counts everything recorded since the last ClearRecords, not just what arrives after the call.
bool CtiServer::WaitForRequests(const std::string& name, size_t count,
                                std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return CountRequests(name) >= count; }, timeout);
}

bool CtiServer::WaitForFrames(FrameType type, size_t count, std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return CountFrames(type) >= count; }, timeout);
}

// Needs the exact number, so 0 waits until all connections are gone. A count that is reached and
// left again between two checks goes unnoticed.
bool CtiServer::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return ConnectionCount() == count; }, timeout);
}

bool CtiServer::WaitForLogin(const std::string& extension, std::chrono::milliseconds timeout) const {
    return WaitFor(
        [&] {
            for (const auto& c : Connections())
                if (c.loggedIn && (extension.empty() || c.extension == extension))
                    return true;
            return false;
        },
        timeout);
}

}  // namespace q5::sim
