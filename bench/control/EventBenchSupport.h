#pragma once
// What the control's benchmarks share: the control's identifiers and the order check of a flood.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "component/Dispatch.h"
#include "component/Guid.h"
#include "component/HostLoop.h"
#include "component/TypeInfo.h"
#include "sim/host/EmbeddedControl.h"

namespace q5::bench {

inline constexpr com::CLSID kTelvane = com::MakeGuid("{3D261195-B778-428E-93AF-BF724D32F53B}");
inline constexpr com::IID kTelvaneEvents = com::MakeGuid("{B3D13F5F-0808-4CCF-9F6C-61260C05D620}");
inline constexpr com::DISPID kLoginOk = 1;
inline constexpr com::DISPID kCalledRing = 6;

using EventHandler = std::function<void(com::DISPID id, std::span<const com::Variant> args)>;

// Runs the host loop until `done()` holds or `timeout` passes; returns done().
using PumpUntil = std::function<bool(const std::function<bool()>& done, std::chrono::milliseconds timeout)>;

// Creates the control on `loop` with `site`, gives `onEvent` its events and logs in to 127.0.0.1:port
// as 8001; nullptr once `loggedIn()` holds, else what failed first.
inline const char* EmbedAndLogIn(q5::sim::EmbeddedControl& control, com::IHostLoop& loop,
                                 const PumpUntil& pumpUntil, com::ComPtr<q5::sim::LoopSite>& site,
                                 uint16_t port, EventHandler onEvent, const std::function<bool()>& loggedIn) {
    if (com::FAILED(control.Create(kTelvane)))
        return "cannot create the control";
    site = com::MakeObject<q5::sim::LoopSite>(&loop);
    control.Embed(site.Get());
    const auto sink = [onEvent](com::DISPID id, const com::MemberInfo*, std::span<const com::Variant> args) {
        onEvent(id, args);
        return com::S_OK;
    };
    if (com::FAILED(control.Listen(nullptr, kTelvaneEvents, sink)))
        return "no event connection";
    com::IDispatch* object = control.control().Get();
    com::PutProperty(object, 3, com::Variant("127.0.0.1"));
    com::PutProperty(object, 4, com::Variant(static_cast<std::int32_t>(port)));
    com::CallMethod(object, 13, {com::Variant("8001"), com::Variant("pw")});
    if (!pumpUntil(loggedIn, std::chrono::seconds(5)))
        return "no loginOK";
    return nullptr;
}

// The order of a stand-in's flood as the host sees it: assID carries the batch, assPhone the running
// number inside it (1, 2, ...). Anything else counts as out of order.
class FloodOrder {
  public:
    void Restart() {
        batch_ = 0;
        index_ = 1;
    }
    void See(int batch, long index) {
        if (batch == batch_ && index == index_) {
            ++index_;
        } else if (batch == batch_ + 1 && index == 1) {
            batch_ = batch;
            index_ = 2;
        } else {
            ++outOfOrder_;
        }
        ++received_;
    }
    // A calledRing's arguments: assID is the third, assPhone the fifth.
    void SeeCall(std::span<const com::Variant> args) { See(args[2].I2(), std::stol(args[4].Bstr())); }
    long Received() const { return received_; }
    long OutOfOrder() const { return outOfOrder_; }

  private:
    int batch_ = 0;
    long index_ = 1;
    long outOfOrder_ = 0;
    long received_ = 0;
};

}  // namespace q5::bench
