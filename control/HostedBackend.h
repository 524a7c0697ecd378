#pragma once
// The seam for PBX type 0: the hosting dialog that embeds the outside back-end control. The
// control constructs one with itself and routes login, logout and the gated methods to it; the
// bridge that drives a real hosted control implements this interface.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "component/ControlSite.h"
#include "component/Variant.h"
#include "contract/HostedInterface.h"
#include "contract/TelvaneInterface.h"

namespace telvane {

// What the hosting dialog may do to the control: re-raise events of the hosted control.
class HostedEventTarget {
  public:
    // Fires the control's event `dispid`; `loginOk`/`errorEvent` effects are the control's.
    virtual void RaiseHostedEvent(std::int32_t dispid, std::span<const com::Variant> args) = 0;
    // The control's client site, nullptr when it has none. Host thread.
    virtual com::IOleClientSite* HostSite() = 0;

  protected:
    ~HostedEventTarget() = default;
};

// A property put at login: its hosted row and the value of the control's property of that name.
struct HostedPut {
    const hostedapi::HostedPropertyRow* row;
    com::Variant value;
};

class HostedBackend {
  public:
    virtual ~HostedBackend() = default;
    // The control's window is created with PBX type 0: create the dialog and the hosted control.
    virtual void CreateWindow() = 0;
    virtual void DestroyWindow() = 0;
    // The puts in their order, then the login call with the user name and password.
    virtual void Login(std::span<const HostedPut> puts, const std::string& userName,
                       const std::string& password) = 0;
    virtual void Logout() = 0;
    // A gated method with its checked arguments.
    virtual void Call(const MethodRow& method, std::span<const com::Variant> args) = 0;
};

// The dialog as it stands without a hosted control: nothing to create, calls reach no one.
std::unique_ptr<HostedBackend> MakeHostingDialog(HostedEventTarget& control);

}  // namespace telvane
