// The stand-in hosted back-end control: an outside-vendor control as the Telvane control embeds
// it for PBX type 0. Its identities, the members it adds for tests and demos, and the probe
// through which a test reads what it was called with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "component/Dispatch.h"
#include "component/Unknown.h"
#include "component/Variant.h"

namespace hostedsim {

inline constexpr com::CLSID kClsid = com::MakeGuid("{ADE6AE54-9966-47DC-BB32-7D5BCBD37ED9}");
inline constexpr com::GUID kLibId = com::MakeGuid("{4CB90CC3-C5EB-4CDF-8054-AACFD766F347}");
inline constexpr com::IID kDispatchIid = com::MakeGuid("{81D92697-4E67-4351-9F31-E61C601A0636}");
inline constexpr com::IID kEventsIid = com::MakeGuid("{E5ABC706-4D83-4162-A6AA-8599BFF9FA7F}");
inline constexpr const char* kProgId = "HostedSim.CTISrv.1";

// Members beyond the back-end's own, for whoever drives the stand-in.
// RaiseEvent(id, args...): fires event `id` with the remaining arguments exactly as given (any
// count, any types), so malformed events can be raised too.
inline constexpr com::DISPID kRaiseEvent = 0x60031000;
// BOOL, default true: answer login, dial, on-hook ... with the events a back-end would raise,
// posted to the host loop of the site.
inline constexpr com::DISPID kAutoAnswer = 0x68031001;

// One call into the back-end's interface as it arrived, before any coercion.
struct SimCall {
    com::DISPID id = 0;
    std::uint16_t flags = 0;          // DISPATCH_METHOD, DISPATCH_PROPERTYPUT ...
    std::vector<com::VarType> types;  // the argument types as passed
    std::vector<com::Variant> args;   // the values; a text by reference is copied as a text
    com::HRESULT status = com::S_OK;  // what Invoke answered
};

// On every instance.
struct IHostedSimProbe : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{417BCFD5-4103-418D-823B-3714DC56A801}");
    using Base = com::IUnknown;

    virtual std::vector<SimCall> Calls() = 0;
    virtual void ClearCalls() = 0;
    // The initial state its container loaded into it, in the order read.
    virtual std::vector<std::pair<std::string, com::Variant>> LoadedState() = 0;
    // Between IOleObject::CreateControlWindow and DestroyControlWindow/Close.
    virtual bool IsActive() = 0;
};

// On the class factory: the instances alive in this process, oldest first.
struct IHostedSimDirectory : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{5465B20E-4AD3-4071-A0CE-C142E4E091BB}");
    using Base = com::IUnknown;

    virtual std::vector<com::ComPtr<com::IDispatch>> Instances() = 0;
};

}  // namespace hostedsim
