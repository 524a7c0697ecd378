// Events: a class calls out on its source interface through connection points, one per
// event interface; hosts advise a sink (an IDispatch that receives the events) on them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

#include "component/Dispatch.h"
#include "component/Unknown.h"

namespace com {

struct IConnectionPoint : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    // Holds a reference to `sink` until Unadvise; the cookie is never 0.
    virtual HRESULT Advise(IDispatch* sink, uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for an unknown cookie.
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    // CONNECT_E_NOCONNECTION when the object raises no events of `iid`.
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;
};

// The ready connection point a class embeds (as a ComPtr) for each event interface.
// Advise, Unadvise and Fire may be called from any thread; sinks are called on the thread
// that fires, with no lock held, so a sink may advise or unadvise while being called.
class ConnectionPoint final : public Object<IConnectionPoint> {
  public:
    static ComPtr<ConnectionPoint> Create(const IID& eventInterface);

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT Advise(IDispatch* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Calls event `id` (DISPATCH_METHOD) on every advised sink with natural-order args.
    // A sink unadvised while the event is going round is not called after that; one advised
    // meanwhile first hears the next event. Sinks' failures (statuses or exceptions) are ignored:
    // events go to all.
    void Fire(DISPID id, std::span<const Variant> args);
    void Fire(DISPID id, std::initializer_list<Variant> args) {
        Fire(id, std::span<const Variant>(args.begin(), args.size()));
    }

    size_t SinkCount() const;
    // Drops every sink, for the class's shutdown.
    void UnadviseAll();

    // FindConnectionPoint for a class with these points: the one whose interface is `iid`.
    static HRESULT Find(std::initializer_list<ConnectionPoint*> points, const IID& iid,
                        IConnectionPoint** out);

    explicit ConnectionPoint(const IID& eventInterface);

  private:
    ~ConnectionPoint() override;

    struct Connection {
        uint32_t cookie;
        ComPtr<IDispatch> sink;
    };

    const IID iid_;
    mutable std::mutex mutex_;
    std::vector<Connection> connections_;
    uint32_t nextCookie_ = 1;
};

// A host's end of one event connection: advises on construction via Connect, unadvises on
// Disconnect or destruction.
class EventConnection {
  public:
    EventConnection() = default;
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;
    ~EventConnection() { Disconnect(); }

    // Finds the connection point of `eventInterface` on `source` and advises `sink`.
    HRESULT Connect(IUnknown* source, const IID& eventInterface, IDispatch* sink);
    void Disconnect();
    bool IsConnected() const { return point_ != nullptr; }

  private:
    ComPtr<IConnectionPoint> point_;
    uint32_t cookie_ = 0;
};

}  // namespace com
