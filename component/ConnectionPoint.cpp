/*
 * Keeps the sinks advised on one event interface and calls them when the source fires. Advise
 * hands out a cookie that identifies the connection until Unadvise, and Fire works on a copy of
 * the list taken under the mutex, so sinks run unlocked. EventConnection is the host's end: it
 * finds the point through the container, advises, and remembers point and cookie for Disconnect.
 */
#include "component/ConnectionPoint.h"

#include <algorithm>
#include <array>

namespace com {

ConnectionPoint::ConnectionPoint(const IID& eventInterface) : iid_(eventInterface) {}

ConnectionPoint::~ConnectionPoint() = default;

ComPtr<ConnectionPoint> ConnectionPoint::Create(const IID& eventInterface) {
    return MakeObject<ConnectionPoint>(eventInterface);
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IDispatch* sink, uint32_t* cookie) {
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    // The counter starts at 1 and wraps to 0 after 4294967295 is handed out; it then stays at 0,
    // so a cookie is never reused and Fire can match connections by cookie alone.
    if (nextCookie_ == 0)
        return CONNECT_E_ADVISELIMIT;  // the cookies ran out
    *cookie = nextCookie_++;
    connections_.push_back({*cookie, ComPtr<IDispatch>(sink)});
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie) {
    ComPtr<IDispatch> released;  // released outside the lock: a sink's destructor may call back
    // Must stay declared after `released`: locals are destroyed in reverse order, so the mutex is
    // free again before the sink's reference goes.
    std::lock_guard lock(mutex_);
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [cookie](const Connection& c) { return c.cookie == cookie; });
    if (it == connections_.end())
        return CONNECT_E_NOCONNECTION;
    released = std::move(it->sink);
    connections_.erase(it);
    return S_OK;
}

void ConnectionPoint::Fire(DISPID id, std::span<const Variant> args) {
    // A source has a sink or two: their snapshot stays on the stack, so an event allocates nothing.
    constexpr size_t kFewSinks = 4;
    std::array<Connection, kFewSinks> few{};
    std::vector<Connection> many;
    std::span<const Connection> snapshot;
    {
        std::lock_guard lock(mutex_);
        if (connections_.size() <= kFewSinks) {
            std::copy(connections_.begin(), connections_.end(), few.begin());
            // The span covers only the filled slots: with 2 sinks it has 2 entries of the 4.
            snapshot = std::span<const Connection>(few.data(), connections_.size());
        } else {
            many = connections_;
            snapshot = many;
        }
    }
    for (const Connection& c : snapshot) {
        // Skip a sink that an earlier one unadvised during this event (the first was advised just now).
        if (&c != &snapshot.front()) {
            std::lock_guard lock(mutex_);
            // Compares cookies, not sinks, since one sink may be advised twice and lose only one
            // of its connections.
            bool stillAdvised = std::any_of(connections_.begin(), connections_.end(),
                                            [&c](const Connection& x) { return x.cookie == c.cookie; });
            if (!stillAdvised)
                continue;
        }
        try {
            c.sink->Invoke(id, DISPATCH_METHOD, args, nullptr);
        } catch (...) {
            // A sink's failure, thrown or returned, stops neither the event nor the source.
        }
    }
}

size_t ConnectionPoint::SinkCount() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

void ConnectionPoint::UnadviseAll() {
    std::vector<Connection> released;
    std::lock_guard lock(mutex_);
    released.swap(connections_);
}

HRESULT ConnectionPoint::Find(std::initializer_list<ConnectionPoint*> points, const IID& iid,
                              IConnectionPoint** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (ConnectionPoint* p : points) {
        if (p && p->iid_ == iid) {
            // The caller receives its own reference and must release it.
            p->AddRef();
            *out = p;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EventConnection::Connect(IUnknown* source, const IID& eventInterface, IDispatch* sink) {
    // An earlier connection ends first, so a failed Connect leaves this object unconnected.
    Disconnect();
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = QueryInterface(source, &container);
    if (FAILED(hr))
        return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(eventInterface, point.Put());
    if (FAILED(hr))
        return hr;
    uint32_t cookie = 0;
    hr = point->Advise(sink, &cookie);
    if (FAILED(hr))
        return hr;
    // Stored only once Advise has succeeded, so a non-null point_ comes with a cookie to unadvise.
    point_ = std::move(point);
    cookie_ = cookie;
    return S_OK;
}

void EventConnection::Disconnect() {
    if (!point_)
        return;
    point_->Unadvise(cookie_);
    point_.Reset();
    cookie_ = 0;
}

}  // namespace com
