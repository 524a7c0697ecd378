#pragma once
// A control as a host embeds it: created by class id and started fresh, given a site and its
// window, with a sink on its events; closed and released in the host's order.

#include "component/ConnectionPoint.h"
#include "component/ControlSite.h"
#include "component/Dispatch.h"
#include "component/EventSink.h"

namespace q5::sim {

// A site that offers the host loop and no message boxes.
class LoopSite final : public com::Object<com::IOleClientSite> {
  public:
    explicit LoopSite(com::IHostLoop* loop) : loop_(loop) {}
    com::IHostLoop* GetHostLoop() override { return loop_; }
    com::IMessageBoxService* GetMessageBoxService() override { return nullptr; }

  private:
    com::IHostLoop* loop_;
};

class EmbeddedControl {
  public:
    EmbeddedControl() = default;
    EmbeddedControl(const EmbeddedControl&) = delete;
    EmbeddedControl& operator=(const EmbeddedControl&) = delete;
    ~EmbeddedControl() { Close(); }

    // CoCreateInstance, then InitNew; the first failure.
    com::HRESULT Create(const com::CLSID& clsid);
    // SetClientSite, then CreateControlWindow.
    com::HRESULT Embed(com::IOleClientSite* site);
    // Connects a sink on the event interface `iid`; `events` (may be null) names its members.
    com::HRESULT Listen(const com::InterfaceInfo* events, const com::IID& iid, com::EventHandler handler);
    // Disconnects the sink, closes the control and releases it.
    void Close();

    const com::ComPtr<com::IDispatch>& control() const { return control_; }

  private:
    com::ComPtr<com::IDispatch> control_;
    com::ComPtr<com::IDispatch> sink_;
    com::EventConnection connection_;
};

}  // namespace q5::sim
